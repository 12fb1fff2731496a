// Large SDO uploads through the dispatcher: in memory below the threshold, in segment files
// above it (written under a partial name until complete, bounded by the upload limit, never
// through a planted link), restarts, overruns, stray segments, files in use, and the segment
// file name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "platform/os/os.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// Each case runs in a fresh folder: segment files go to the current directory.
class InScratchFolder : public ::testing::Test {
  protected:
    // The process id and the case name go into the folder name, so that two runs of the test
    // program at the same time do not share files. The old directory has to be saved before the
    // change, as TearDown goes back to it.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("canopen_dispatch_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // Step out before deleting: a process whose current directory has been removed gets an
        // error from current_path(), which the next SetUp calls first.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path previous_, folder_;
};

// Builds a segment as 11 header bytes followed by the data. Index and total go in low byte first:
// 0x1008 becomes 08 10, and a total of 1500 (0x5DC) becomes DC 05 00 00. The total is the
// announced size of the whole value and is not checked against the data, so cases can announce a
// size that does not match what they send.
Bytes Segment(uint8_t kind, uint32_t total, const Bytes& data, uint8_t node = 5,
              uint16_t index = 0x1008, uint8_t sub = 0) {
    Bytes p{0x10,
            node,
            0x00,
            kind,
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(index >> 8),
            sub,
            static_cast<uint8_t>(total),
            static_cast<uint8_t>(total >> 8),
            static_cast<uint8_t>(total >> 16),
            static_cast<uint8_t>(total >> 24)};
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// Each byte depends on its absolute position from + i, so pieces made separately join up:
// Pattern(244, 244) continues Pattern(244), and Pattern(2, 1) is 10, 17. The values repeat after
// 256 bytes; pieces of 244 bytes do not line up with that, so a lost or repeated piece shows in a
// comparison.
Bytes Pattern(size_t n, size_t from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((from + i) * 7 + 3);
    return b;
}

// An interface that answers next-segment requests from a value, in segments of `chunk` bytes.
struct SegmentingInterface {
    SegmentingInterface(CoreWorld& world, Bytes value, size_t chunk)
        : world(world), value(std::move(value)), chunk(chunk) {
        // The handler captures this, so the object must stay where it is for as long as the world
        // may send. It takes the place of a handler set earlier; a case that needs other behaviour
        // sets its own after constructing this object.
        world.transport.onSend = [this](uint8_t, const Bytes& p) {
            // The check on sent lets the upload start once: after the first segment has gone out,
            // the same message gets no answer.
            if (p == Bytes{0x60, 0x10, 0x05} && sent == 0) SendNext(0x41);
            if (p == Bytes{0x22, 0x05}) {
                ++nextRequests;
                SendNext(0x00);
            }
        };
    }
    void SendNext(uint8_t kind) {
        // The last part is whatever remains: 1500 bytes in chunks of 244 give six full segments
        // and one of 36.
        size_t n = std::min(chunk, value.size() - sent);
        Bytes part(value.begin() + static_cast<long>(sent),
                   value.begin() + static_cast<long>(sent + n));
        // Must be advanced before the reply goes out. Handling the reply can send the next-segment
        // request from inside world.Reply, which comes back into SendNext; with the old position
        // it would send the same part again.
        sent += n;
        world.Reply(Segment(kind, static_cast<uint32_t>(value.size()), part));
    }
    CoreWorld& world;
    Bytes value;
    size_t chunk;
    size_t sent = 0;
    unsigned nextRequests = 0;
};

using SegmentedUpload = InScratchFolder;

TEST_F(SegmentedUpload, SmallValueInOneSegmentStaysInMemoryWithItsHeader) {
    CoreWorld world;
    // The key holds the interface index, 0, which is also the first part of the segment file name.
    // The SDO calls in the other cases take the interface number, 1, for the same interface.
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.Reply(Segment(0x41, 100, Pattern(100)));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, 0);
    // 4 header bytes and 100 data bytes: a reply collected straight from the slot counts its
    // header in the length.
    EXPECT_EQ(reply.length, 104u);
    ASSERT_TRUE(reply.InMemory());
    // The header kept is the kind, the index with its low byte first, and the sub-index. The four
    // size bytes of the segment are left out.
    EXPECT_EQ(Bytes(reply.data.get(), reply.data.get() + 4), (Bytes{0x41, 0x08, 0x10, 0x00}));
    EXPECT_FALSE(std::filesystem::exists("0_5_1008_00.seg"));
}

TEST_F(SegmentedUpload, LargeValueGoesToItsSegmentFileAndReadsBackInChunks) {
    CoreWorld world;
    // More than the 1024 bytes of the caller's buffer: the call still succeeds and reports the
    // full length, and the value is then fetched with SDOReadFile.
    const Bytes value = Pattern(1500);
    SegmentingInterface iface(world, value, 244);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kOk);
    EXPECT_EQ(length, 1500u);
    // Seven segments carry the value; the first answers the read itself, so six are asked for.
    EXPECT_EQ(iface.nextRequests, 6u);
    EXPECT_EQ(std::filesystem::file_size("0_5_1008_00.seg"), 1500u);

    Bytes back;
    uint8_t chunk[512];
    uint32_t offset = 0, got = 0;
    Result r;
    // Reads 512, 512 and 476 bytes. The fourth call starts at offset 1500, the end of the value,
    // and its kOutOfRange ends the loop. The offset moves on by got, as the last chunk is shorter
    // than the buffer.
    while ((r = SDOReadFile(*world.state, 1, 5, 0x1008, 0, offset, sizeof chunk, &got, chunk)) ==
           kOk) {
        back.insert(back.end(), chunk, chunk + got);
        offset += got;
    }
    EXPECT_EQ(r, kOutOfRange);
    EXPECT_EQ(back, value);
}

TEST_F(SegmentedUpload, ValueOfJustUnderTheThresholdComesBackWhole) {
    CoreWorld world;
    // With the 4 header bytes this comes to 1024, the size of the caller's buffer. The length and
    // the data handed out by SDOReadData are without the header.
    const Bytes value = Pattern(1020);
    SegmentingInterface iface(world, value, 244);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kOk);
    EXPECT_EQ(length, 1020u);
    EXPECT_EQ(Bytes(data, data + 1020), value);
}

TEST_F(SegmentedUpload, PciBuildKeepsTheHeaderInTheFileAndStillCountsDataBytes) {
    CoreWorld world(kPciTraits);
    const Bytes value = Pattern(1200);
    SegmentingInterface iface(world, value, 244);
    // Replaces the handler that the constructor of iface has just set, so it has to come after it.
    // Here the upload starts at the message whose first byte is 0x10, and nextRequests is not
    // counted.
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x10) iface.SendNext(0x41);
        if (p == Bytes{0x22, 0x05}) iface.SendNext(0x00);
    };
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kOk);
    EXPECT_EQ(length, 1200u);
    // 1200 data bytes behind a 4-byte header, while the length reported above counts the data
    // alone.
    EXPECT_EQ(std::filesystem::file_size("0_5_1008_00.seg"), 1204u);
    uint8_t chunk[16];
    uint32_t got = 0;
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 0, sizeof chunk, &got, chunk), kOk);
    EXPECT_EQ(Bytes(chunk, chunk + got), Bytes(value.begin(), value.begin() + 16));
    // Offsets count data bytes too: 1200 is the end of the value although the file is 1204 bytes
    // long, and offset 0 above gave the first data byte, not the header.
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 1200, 16, &got, chunk), kOutOfRange);
}

TEST_F(SegmentedUpload, SecondFirstSegmentRestartsTheUpload) {
    CoreWorld world;
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    // The first two segments bring the partial file to 488 bytes. The restart takes it back to 244
    // and sets a new total, which 244 + 856 = 1100 then completes. The second value is the pattern
    // from position 1000 on, so bytes left over from the first attempt would fail the comparison
    // at the end.
    world.Reply(Segment(0x41, 2000, Pattern(244)));
    world.Reply(Segment(0x00, 2000, Pattern(244, 244)));
    world.Reply(Segment(0x41, 1100, Pattern(244, 1000)));  // restart: file emptied
    EXPECT_EQ(std::filesystem::file_size("0_5_1008_00.seg.part"), 244u);
    world.Reply(Segment(0x00, 1100, Pattern(856, 1244)));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.length, 1100u);
    std::ifstream in("0_5_1008_00.seg", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(file, Pattern(1100, 1000));
}

TEST_F(SegmentedUpload, MoreDataThanAnnouncedEndsInOutOfRange) {
    // The first case overruns in memory with 60 + 60 = 120 bytes of 100. The second does so in a
    // file: four segments make 976 bytes, and the fifth would make 1220 of 1100. In the third, 60
    // + 200 bytes would fit the 900 of the second segment but not the 100 of the first, which is
    // the size that counts.
    struct Case {
        uint32_t total;
        std::vector<Bytes> segments;
    } cases[] = {
        {100, {Segment(0x41, 100, Pattern(60)), Segment(0x00, 100, Pattern(60))}},
        {1100,
         {Segment(0x41, 1100, Pattern(244)), Segment(0x00, 1100, Pattern(244)),
          Segment(0x00, 1100, Pattern(244)), Segment(0x00, 1100, Pattern(244)),
          Segment(0x00, 1100, Pattern(244))}},
        // A following segment that claims a larger size than the first cannot grow the buffer.
        {100, {Segment(0x41, 100, Pattern(60)), Segment(0x00, 900, Pattern(200))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        CoreWorld world;
        const SlotKey key{0, cmd::SDOReadData, 5};
        ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
        for (const Bytes& s : c.segments) world.Reply(s);
        Reply reply;
        // WaitResult returns kOk because the request has ended and there is something to collect;
        // how the upload itself went is in reply.status.
        ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
        EXPECT_EQ(reply.status, kOutOfRange);
    }
}

// A following segment must not append to the buffer of an ordinary reply that sits in the
// slot (found by fuzzing: the buffer is smaller than the size the segment announces).
TEST_F(SegmentedUpload, FollowingSegmentAfterAPlainReplyIsRefused) {
    CoreWorld world;
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.Reply({0x10, 0x05, 0x00, 0x43, 0x08, 0x10, 0x00, 1, 2, 3, 4});
    world.Reply(Segment(0x00, 900, Pattern(200)));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, kOutOfRange);

    // The same with a file-sized segment while an old segment file of that object exists.
    std::ofstream("0_5_1008_00.seg") << "old";
    // The key can be used again because the first result has been collected. Sending the request
    // does not remove the old segment file, which must still have its 3 bytes at the end.
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.Reply({0x10, 0x05, 0x00, 0x43, 0x08, 0x10, 0x00, 1, 2, 3, 4});
    world.Reply(Segment(0x00, 5000, Pattern(200)));
    Reply second;
    ASSERT_EQ(WaitResult(*world.state, key, second), kOk);
    // An announced size of 5000 leads to the segment file instead of the buffer, so the refusal is
    // kNoMemory here and kOutOfRange above.
    EXPECT_EQ(second.status, kNoMemory);
    EXPECT_EQ(std::filesystem::file_size("0_5_1008_00.seg"), 3u);
}

// A segment of another object is not part of this upload (a late segment of an earlier one): it
// is dropped, touches no file of that object, and the upload goes on.
TEST_F(SegmentedUpload, FollowingSegmentOfAnotherObjectIsDropped) {
    // One total that stays in memory and one that goes to a file, as both paths have to tell the
    // objects apart.
    for (uint32_t total : {100u, 2000u}) {
        SCOPED_TRACE(total);
        CoreWorld world;
        std::ofstream("0_5_2000_00.seg") << "old";
        const SlotKey key{0, cmd::SDOReadData, 5};
        ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
        world.Reply(Segment(0x41, total, Pattern(50)));
        world.Reply(Segment(0x00, total, Pattern(50), 5, 0x2000, 0));
        Reply reply;
        EXPECT_EQ(WaitResult(*world.state, key, reply), kPending);
        EXPECT_EQ(std::filesystem::file_size("0_5_2000_00.seg"), 3u);
        // Supplies exactly what is missing after the first 50 bytes. Had the dropped segment been
        // counted, this one would run 50 bytes over the total and end in kOutOfRange.
        world.Reply(Segment(0x00, total, Pattern(total - 50, 50)));
        ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
        EXPECT_EQ(reply.status, kOk);
    }
}

TEST_F(SegmentedUpload, FollowingSegmentWithoutAFirstHasNoBufferOrFile) {
    CoreWorld world;
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.Reply(Segment(0x00, 2000, Pattern(244)));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, kNoMemory);
}

// The upload writes its file under a partial name until the value is complete.
TEST_F(SegmentedUpload, SegmentFileInUseElsewhereFailsTheUpload) {
    CoreWorld world;
    // The holder has to live until the result is collected, since it keeps the partial file open
    // exclusively. The upload then fails at its first segment, where it needs that file.
    auto holder = os::File::OpenExclusive("0_5_1008_00.seg.part", os::FileMode::CreateTruncate);
    ASSERT_TRUE(holder);
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.Reply(Segment(0x41, 2000, Pattern(244)));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, kNoMemory);
}

TEST_F(SegmentedUpload, ReadFileAnswersPendingWhileTheUploadRunsAndNoDataWithoutAFile) {
    CoreWorld world;
    uint8_t chunk[8];
    uint32_t got = 0;
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 0, 8, &got, chunk), kNoData);
    uint32_t length = 0;
    uint8_t data[1024];
    // With the last argument 0 the call sends and returns at once. Nothing answers in this world,
    // so the request stays open and the file read that follows reports kPending instead of
    // kNoData.
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 0), kSent);
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 0, 8, &got, chunk), kPending);
}

// An interface that sends the first `segments` segments of a value and then falls silent.
struct StallingInterface {
    StallingInterface(CoreWorld& world, uint32_t total, unsigned segments)
        : inner(world, Pattern(total), 244), segments(segments) {
        // Set after inner has been constructed, so it replaces inner's own handler and routes the
        // answers through Next. The counter nextRequests of inner therefore stays at 0.
        world.transport.onSend = [this](uint8_t, const Bytes& p) {
            if (p == Bytes{0x60, 0x10, 0x05} && inner.sent == 0) Next(0x41);
            if (p == Bytes{0x22, 0x05}) Next(0x00);
        };
    }
    void Next(uint8_t kind) {
        // Counts segments, while inner.sent counts bytes. With segments = 2 the read gets 488
        // bytes, and the request for a third segment goes unanswered.
        if (sent++ < segments) inner.SendNext(kind);
    }
    SegmentingInterface inner;
    unsigned segments;
    unsigned sent = 0;
};

using SegmentFiles = InScratchFolder;

TEST_F(SegmentFiles, AnUploadThatDidNotCompleteLeavesNothingToRead) {
    // An earlier complete value of the object goes when the new upload starts.
    {
        // The world ends with this block, but its segment file stays in the folder for the next
        // one to find.
        CoreWorld world;
        SegmentingInterface iface(world, Pattern(1500), 244);
        uint32_t length = 0;
        uint8_t data[1024] = {};
        ASSERT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kOk);
    }
    CoreWorld world;
    SetFunctionTimeout(*world.state, 1, 50);
    StallingInterface iface(world, 1500, 2);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kTimeout);
    uint8_t chunk[64];
    uint32_t got = 0;
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 0, sizeof chunk, &got, chunk), kNoData);
    EXPECT_FALSE(std::filesystem::exists("0_5_1008_00.seg"));
}

TEST_F(SegmentFiles, SizesAboveTheLimitAreRefusedBeforeAnythingIsWritten) {
    CoreWorld world;
    world.state->SetUploadLimit(4096);
    const SlotKey key{0, cmd::SDOReadData, 5};
    // 4097 is the first size over the limit. 0xFFFFFFFF is the largest that can be announced,
    // where adding even 1 in 32 bits would wrap to 0 and slip under it.
    for (uint32_t total : {4097u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(total);
        ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
        // Drops the read request from the record, so that whatever is in it afterwards was caused
        // by the segment.
        world.transport.sent.clear();
        world.Reply(Segment(0x41, total, Pattern(244)));
        Reply reply;
        ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
        EXPECT_EQ(reply.status, kNoMemory);
        EXPECT_TRUE(world.transport.sent.empty());  // no next-segment request
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
    }
}

TEST_F(SegmentFiles, AnAnnouncedSizeOfAllOnesIsAnOrdinaryUploadWithinTheLimit) {
    CoreWorld world;
    // A size equal to the limit is accepted. The file holds just the 2 * 244 = 488 bytes received,
    // so it grows with the data and is not laid out at the announced size.
    world.state->SetUploadLimit(0xFFFFFFFFu);
    const SlotKey key{0, cmd::SDOReadData, 5};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
    world.transport.sent.clear();
    world.Reply(Segment(0x41, 0xFFFFFFFFu, Pattern(244)));
    world.Reply(Segment(0x00, 0xFFFFFFFFu, Pattern(244, 244)));
    Reply reply;
    EXPECT_EQ(WaitResult(*world.state, key, reply), kPending);
    EXPECT_EQ(world.transport.sent, (std::vector<Bytes>{{0x22, 0x05}, {0x22, 0x05}}));
    EXPECT_EQ(std::filesystem::file_size("0_5_1008_00.seg.part"), 488u);
}

TEST_F(SegmentFiles, TheLimitIsReadFromTheEnvironmentWhenTheStateIsCreated) {
    ::setenv(kUploadLimitVariable, "123456", 1);
    // Each world is created while its own setting is in force, and the limits are compared after
    // the variable is gone, so a state must keep the value it read at its creation. A malformed
    // value counts as none.
    CoreWorld set;
    ::setenv(kUploadLimitVariable, "lots", 1);
    CoreWorld malformed;
    ::unsetenv(kUploadLimitVariable);
    CoreWorld unset;
    EXPECT_EQ(set.state->UploadLimit(), 123456u);
    EXPECT_EQ(malformed.state->UploadLimit(), kDefaultUploadLimit);
    EXPECT_EQ(unset.state->UploadLimit(), kDefaultUploadLimit);
}

// Links planted under the names of segment files, symbolic or hard, are never written through.
TEST_F(SegmentFiles, PlantedLinksAreNeitherFollowedNorOverwritten) {
    std::ofstream("victim") << "precious";
    struct Planted {
        const char* name;
        bool hard;
    };
    for (const Planted& planted :
         {Planted{"0_5_1008_00.seg", false}, Planted{"0_5_1008_00.seg.part", false},
          Planted{"0_5_1008_00.seg", true}, Planted{"0_5_1008_00.seg.part", true}}) {
        SCOPED_TRACE(std::string(planted.name) + (planted.hard ? ", hard link" : ""));
        // Clears what the round before left under this name. Removing a symbolic or hard link
        // takes away the name alone and leaves victim in place.
        std::filesystem::remove(planted.name);
        if (planted.hard) {
            std::filesystem::create_hard_link("victim", planted.name);
        } else {
            std::filesystem::create_symlink("victim", planted.name);
        }
        CoreWorld world;
        SegmentingInterface iface(world, Pattern(1500), 244);
        uint32_t length = 0;
        uint8_t data[1024] = {};
        // The result is left open on purpose: the upload may refuse the link or replace it, as
        // long as the content of victim stays the same.
        SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1);
        std::ifstream in("victim");
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious");
    }
    // A link in place of a finished segment file is not read through either.
    std::filesystem::remove("0_5_1008_00.seg");
    std::filesystem::create_symlink("victim", "0_5_1008_00.seg");
    CoreWorld world;
    uint8_t chunk[16];
    uint32_t got = 0;
    EXPECT_EQ(SDOReadFile(*world.state, 1, 5, 0x1008, 0, 0, sizeof chunk, &got, chunk), kNoData);
}

TEST_F(SegmentFiles, OnlyRegularFilesAreTakenAndNewOnesAreTheOwnersAlone) {
    ASSERT_EQ(::mkfifo("0_5_1008_00.seg.part", 0600), 0);
    {
        CoreWorld world;
        const SlotKey key{0, cmd::SDOReadData, 5};
        ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x10}, false), kOk);
        world.Reply(Segment(0x41, 2000, Pattern(244)));  // must not block on the FIFO
        Reply reply;
        ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
        EXPECT_EQ(reply.status, kNoMemory);
    }
    std::filesystem::remove("0_5_1008_00.seg.part");
    // A new file, and one an earlier run left readable by everyone: both end the owner's alone.
    for (const bool leftBehind : {false, true}) {
        SCOPED_TRACE(leftBehind ? "partial file left behind" : "new file");
        std::filesystem::remove("0_5_1008_00.seg");
        if (leftBehind) {
            std::ofstream("0_5_1008_00.seg.part") << "old";
            // Sets the mode explicitly, so the file is readable by group and others whatever the
            // umask of the test run.
            std::filesystem::permissions(
                "0_5_1008_00.seg.part",
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        }
        CoreWorld world;
        SegmentingInterface iface(world, Pattern(1500), 244);
        uint32_t length = 0;
        uint8_t data[1024] = {};
        ASSERT_EQ(SDOReadData(*world.state, 1, 5, 0x1008, 0, &length, data, 1), kOk);
        const auto perms = std::filesystem::status("0_5_1008_00.seg").permissions();
        using std::filesystem::perms;
        // The first perms is the variable, which hides the enumeration of the same name in this
        // scope; before :: only types and namespaces are looked up, so there it is the
        // enumeration.
        EXPECT_EQ(perms & (perms::group_all | perms::others_all), perms::none);
    }
}

TEST(SegmentFileName, FollowsTheInterfaceNodeIndexSubIndexFormat) {
    // Interface and node are decimal and not padded, as 7 and 127 show; index and sub-index are
    // upper-case hex, with sub-index 0 written as 00.
    EXPECT_EQ(SegmentFileName(0, 5, 0x1008, 0), "0_5_1008_00.seg");
    EXPECT_EQ(SegmentFileName(7, 127, 0x2A0F, 0xFE), "7_127_2A0F_FE.seg");
}

}  // namespace
}  // namespace fieldbus::canopen
