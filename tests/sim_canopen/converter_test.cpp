// The converter on its pseudo-terminal, through raw frames as a host writes and reads them:
// publication at the COM-port path, the example exchange, reassembly of requests that arrive
// in pieces, segmented uploads, event replies, busy answers and every line fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/os/os.h"
#include "platform/serial/serial_port.h"
#include "sim/canopen/pty_converter.h"
#include "tests/sim_canopen/raw_port.h"

namespace fieldbus::sim::canopen {
namespace {

using testing::RawPort;

constexpr unsigned kPort = 3;

// The converter gets a pointer to the test's clock, so its command times pass only when a test
// advances that clock. The clock has to outlive the converter.
ConverterOptions ManualOptions(ManualClock* clock) {
    ConverterOptions o;
    o.portNumber = kPort;
    o.clock = clock;
    return o;
}

// Starts a converter on COM3 in a folder of its own and opens the host's end of it. The member
// order matters: the port is destroyed first, then the converter, and only then the clock it
// points to and the folder that holds its link.
class Converter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        std::string error;
        ASSERT_TRUE(converter.Start(&error)) << error;
        port = std::make_unique<RawPort>(converter.PortPath());
        ASSERT_TRUE(port->Ok());
    }
    // Polls until the answer is not busy, moving virtual time on by 1 ms per busy answer.
    Bytes Finish(const Bytes& poll) {
        auto reply = port->Poll(poll, 1000, [this] { clock.Advance(1); });
        // A missing answer is recorded as a failure and returned as empty bytes, so the caller's
        // comparison fails too and nothing is dereferenced.
        if (!reply) ADD_FAILURE() << "no final answer";
        return reply.value_or(Bytes{});
    }
    // Sends a request and polls for its result. The poll repeats the request's first two bytes, so
    // a request needs at least two: {0x02, 0x7F, 3} is polled with {0x60, 0x02, 0x7F}.
    Bytes Call(const Bytes& request) {
        EXPECT_TRUE(port->Send(request));
        return Finish(Bytes{0x60, request[0], request[1]});
    }
    void Init() { EXPECT_EQ(Call(Bytes{0x02, 0x7F, 3}), (Bytes{0x82, 0x7F, 0, 0})); }
    // Sends one frame and checks one reply, without repeating the poll or moving the clock, so a
    // busy answer counts as a mismatch. A failed send leaves only this helper, not the test that
    // called it.
    void Expect(const Bytes& poll, const Bytes& reply) {
        ASSERT_TRUE(port->Send(poll));
        EXPECT_EQ(poll[0] == 0x40 ? port->Next() : port->NextAnswer(), reply);
    }

    ComPatternFolder folder;
    ManualClock clock;
    PtyConverter converter{ManualOptions(&clock)};
    std::unique_ptr<RawPort> port;
};

TEST_F(Converter, PublishesItsPtyAtTheComPortPath) {
    EXPECT_EQ(converter.PortPath(), os::ComPortPath(kPort));
    EXPECT_EQ(converter.PortPath(), folder.Folder() + "/COM3");
    char target[256];
    ssize_t n = readlink(converter.PortPath().c_str(), target, sizeof target - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the string is built from the length it returned.
    EXPECT_EQ(std::string(target, static_cast<size_t>(n)), converter.DevicePath());
    converter.Stop();
    struct stat st {};
    // lstat looks at the link itself. stat would also fail on a link left behind whose target is
    // gone, and so would miss it.
    EXPECT_NE(lstat(converter.PortPath().c_str(), &st), 0);
    converter.Stop();  // twice is harmless
}

TEST_F(Converter, AnswersTheExampleExchange) {
    converter.Firmware()->AttachNode(5).Dictionary().DefineNumber(0x1018, 1, datatype::kUnsigned32,
                                                                  AccessType::ReadOnly, 0x44332211);
    Init();
    // A frame is 0x3A, the payload length and the payload. Here 5 bytes follow: the request code,
    // node 5, index 0x1018 with its low byte first, and subindex 1.
    ASSERT_TRUE(port->WriteBytes(Bytes{0x3A, 0x05, 0x10, 0x05, 0x18, 0x10, 0x01}));
    ASSERT_TRUE(port->WriteBytes(Bytes{0x3A, 0x03, 0x60, 0x10, 0x05}));
    EXPECT_EQ(port->NextAnswer(), (Bytes{0x90, 0x05, 0x00, 0x28}));
    // The first poll came before any virtual time had passed and was answered as busy; 2 ms later
    // the same poll fetches the value, 0x44332211 with its low byte first.
    clock.Advance(2);
    ASSERT_TRUE(port->WriteBytes(Bytes{0x3A, 0x03, 0x60, 0x10, 0x05}));
    EXPECT_EQ(port->NextAnswer(),
              (Bytes{0x10, 0x05, 0x00, 0x43, 0x18, 0x10, 0x01, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Call(Bytes{0x0A, 0x05, 0x00, 0, 0, 0, 0}), (Bytes{0x8A, 0x05, 0x00, 0x00}));
    auto log = converter.TakeLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(log[log.size() - 4].fromHost);
    EXPECT_EQ(log.back().payload, (Bytes{0x8A, 0x05, 0x00, 0x00}));
}

TEST_F(Converter, ReassemblesRequestsThatArriveInPieces) {
    Init();
    // Byte by byte, with garbage before it, then two frames in one write.
    for (uint8_t b : Bytes{0x00, 0xFF, 0x3A, 0x01, 0x09}) {
        ASSERT_TRUE(port->WriteBytes(Bytes{b}));
        // Long enough for each byte to arrive on its own, yet far below the 100 ms after which a
        // part frame is dropped.
        usleep(2000);
    }
    Expect({0x60, 0x09, 0x00}, Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes two = EncodeFrame(Bytes{0x07});
    Bytes poll = EncodeFrame(Bytes{0x60, 0x07, 0x7F});
    // The request and the poll for its result share one write, so the converter has to go on with
    // the bytes left over after the first frame.
    two.insert(two.end(), poll.begin(), poll.end());
    ASSERT_TRUE(port->WriteBytes(two));
    EXPECT_EQ(port->NextAnswer(), (Bytes{0x07, 0x7F, 0, 0}));
}

TEST_F(Converter, DropsAPartFrameAfterSilence) {
    Init();
    // Announces five payload bytes but sends one. If it were kept, the next frame's 0x3A, 0x03,
    // 0x60, 0x07 would complete it and the poll would be lost.
    ASSERT_TRUE(port->WriteBytes(Bytes{0x3A, 0x05, 0x10}));
    // A real sleep: the virtual clock stands still in this test, so the inter-byte time-out runs
    // on real time.
    usleep(300 * 1000);  // well past the 100 ms inter-byte time-out
    Expect({0x60, 0x07, 0x7F}, {0x87, 0x7F, 0, status::kNoResult});
}

// The wire log is a ring: a converter that serves a long session keeps the newest
// kWireLogRecords requests and replies, and its memory stays flat.
TEST_F(Converter, WireLogKeepsTheNewestRecordsAtAFixedCapacity) {
    Init();
    // Empties the log of Init's exchange, so the loop below fills the ring exactly: half its
    // capacity in exchanges, two records each.
    converter.TakeLog();
    const Bytes poll{0x60, 0x07, 0x7F};  // a poll without a result: one request, one reply
    for (size_t i = 0; i < kWireLogRecords / 2; ++i) {
        ASSERT_TRUE(port->Send(poll));
        ASSERT_TRUE(port->NextAnswer());
    }
    // One exchange more takes the places of the two oldest records.
    Expect({0x60, 0x07, 0x7E}, {0x87, 0x7E, 0, status::kNoResult});
    const std::vector<WireRecord> log = converter.TakeLog();
    ASSERT_EQ(log.size(), kWireLogRecords);
    // The front is still a request because whole exchanges were pushed out; a ring that lost only
    // one record would begin with a reply.
    EXPECT_TRUE(log.front().fromHost);
    EXPECT_EQ(log.front().payload, poll);
    EXPECT_EQ(log[log.size() - 2].payload, (Bytes{0x60, 0x07, 0x7E}));
    EXPECT_EQ(log.back().payload, (Bytes{0x87, 0x7E, 0, status::kNoResult}));
}

TEST_F(Converter, UploadsA2000ByteObjectInSegments) {
    Bytes value(2000);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i);
    converter.Firmware()->AttachNode(5).Dictionary().Define(0x1008, 0, datatype::kVisibleString,
                                                            AccessType::Const, value);
    // With no command duration the results are ready at the first poll, so the transfer needs no
    // step of the clock.
    converter.Firmware()->SetCommandDuration(0x10, 0);
    Init();
    auto first = port->Call(Bytes{0x10, 5, 0x08, 0x10, 0});
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ((*first)[3], 0x41);
    // The total size stands in bytes 7 to 10, low byte first, and the data starts at byte 11.
    EXPECT_EQ(Le32(*first, 7), 2000u);
    Bytes received(first->begin() + 11, first->end());
    while (received.size() < value.size()) {
        ASSERT_TRUE(port->Send(Bytes{0x22, 5}));
        auto seg = port->NextAnswer();
        ASSERT_TRUE(seg.has_value());
        ASSERT_EQ((*seg)[0], 0x10);
        ASSERT_EQ((*seg)[3], 0x00);
        // The frame's length is a single byte, so a reply holds at most 255 bytes, 244 of them
        // data after the 11-byte head. 2000 bytes therefore take at least nine replies.
        ASSERT_LE(seg->size(), 255u);
        received.insert(received.end(), seg->begin() + 11, seg->end());
    }
    EXPECT_EQ(received, value);
}

TEST_F(Converter, AnswersEventPolls) {
    Init();
    Expect({0x40}, {0x40, 0, 0, 0});
    {
        // The handle to the firmware goes out of scope at the end of this block, before the next
        // poll is sent.
        auto world = converter.Firmware();
        world->AttachNode(9);
        world->RequestMasterRemotePdo(0x1FF);
    }
    // The reply ends with 0x1FF, low byte first. The poll after it finds the queue empty again, so
    // an event is handed out once.
    Expect({0x40}, {0x40, 0, 0, 0x42, 9, 0xFF, 0x01});
    Expect({0x40}, {0x40, 0, 0, 0});
    auto log = converter.TakeLog();
    for (const WireRecord& r : log)
        EXPECT_FALSE(r.payload == Bytes{0x40});  // event polls are not logged
}

TEST_F(Converter, DropsDelaysAndSplitsReplies) {
    Init();
    FaultPlan drop;
    drop.onlyCode = 0x07;
    drop.dropReplies = 1;
    converter.SetFaults(drop);
    ASSERT_TRUE(port->Send(Bytes{0x07}));
    ASSERT_TRUE(port->Send(Bytes{0x60, 0x07, 0x7F}));
    // Quiet waits in real time. It proves only that nothing is sent now, so the poll after it
    // shows whether the result was used up or still waits.
    EXPECT_TRUE(port->Quiet(100));
    // The firmware gave its reply away; the next poll finds nothing left to report.
    Expect({0x60, 0x07, 0x7F}, {0x87, 0x7F, 0, status::kNoResult});

    FaultPlan delay;
    delay.delayMs = 500;
    converter.SetFaults(delay);
    ASSERT_TRUE(port->Send(Bytes{0x07}));
    ASSERT_TRUE(port->Send(Bytes{0x60, 0x07, 0x7F}));
    Expect({0x40}, {0x40, 0, 0, 0});  // event replies are not delayed
    EXPECT_TRUE(port->Quiet(100));
    // The delay counts on the virtual clock: the 100 ms of quiet above did not shorten it, and
    // this step releases the reply at once.
    clock.Advance(500);
    EXPECT_EQ(port->NextAnswer(), (Bytes{0x07, 0x7F, 0, 0}));

    FaultPlan split;
    split.splitAt = {1, 2, 5};
    split.splitPauseMs = 50;
    converter.SetFaults(split);
    const int readsBefore = port->Reads();
    ASSERT_TRUE(port->Send(Bytes{0x05}));
    ASSERT_TRUE(port->Send(Bytes{0x60, 0x05, 0x7F}));
    EXPECT_EQ(port->NextAnswer(), (Bytes{0x05, 0x7F, 0, 0x05, 0x01}));
    // Only a lower bound, since one read can pick up several pieces that have already arrived. The
    // reply has to come out whole however the reads fall.
    EXPECT_GE(port->Reads() - readsBefore, 2);
}

TEST_F(Converter, WritesGarbageBeforeFrames) {
    Init();
    FaultPlan garbage;
    garbage.garbageBefore = {0x00, 0xFF, 0x12};
    converter.SetFaults(garbage);
    ASSERT_TRUE(port->Send(Bytes{0x60, 0x09, 0x00}));
    Bytes raw;
    // Reads the descriptor directly, so the garbage stays visible: 3 bytes of it, then a 6-byte
    // frame of 0x3A, the length 4 and four payload bytes. A read may return only a part, hence the
    // loop.
    while (raw.size() < 3 + 6) {
        pollfd p{port->Fd(), POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 3000), 0);
        uint8_t buf[64];
        ssize_t n = read(port->Fd(), buf, sizeof buf);
        ASSERT_GT(n, 0);
        raw.insert(raw.end(), buf, buf + n);
    }
    EXPECT_EQ(raw, (Bytes{0x00, 0xFF, 0x12, 0x3A, 0x04, 0x89, 0x00, 0x00, status::kNoResult}));
}

TEST_F(Converter, SilentConverterTakesInNothing) {
    Init();
    FaultPlan silent;
    silent.silent = true;
    converter.SetFaults(silent);
    ASSERT_TRUE(port->Send(Bytes{0x07}));
    ASSERT_TRUE(port->Send(Bytes{0x60, 0x07, 0x7F}));
    ASSERT_TRUE(port->Send(Bytes{0x40}));
    EXPECT_TRUE(port->Quiet(150));
    converter.SetFaults({});
    // No result for 0x07 shows that the request sent during the silence never reached the
    // firmware; had it been kept, this poll would return {0x07, 0x7F, 0, 0}.
    Expect({0x60, 0x07, 0x7F}, {0x87, 0x7F, 0, status::kNoResult});
}

TEST_F(Converter, UnpluggedInTheMiddleOfACall) {
    converter.Firmware()->AttachNode(5);
    Init();
    FaultPlan unplug;
    unplug.unplugOnRequest = 0x10;
    converter.SetFaults(unplug);
    ASSERT_TRUE(port->Send(Bytes{0x10, 5, 0x00, 0x10, 0}));
    EXPECT_FALSE(port->NextAnswer().has_value());  // the line is gone, not just quiet
    EXPECT_TRUE(converter.Unplugged());
    struct stat st {};
    EXPECT_NE(lstat(converter.PortPath().c_str(), &st), 0);
    // Writing to an unplugged line fails soon (once the tty buffer would fill, at the latest).
    bool writeFailed = false;
    // Early writes may still succeed while the tty buffer has room, so the test repeats them until
    // one fails. The limit keeps it from running forever if none does.
    for (int i = 0; i < 10000 && !writeFailed; ++i) writeFailed = !port->Send(Bytes{0x40});
    EXPECT_TRUE(writeFailed);
    converter.Stop();
}

TEST_F(Converter, UnplugByTheTest) {
    Init();
    converter.Unplug();
    EXPECT_FALSE(port->NextAnswer(500).has_value());
    // A second unplug has to be harmless, as does the fixture's teardown after it.
    converter.Unplug();
}

TEST_F(Converter, InjectsFramesInOneWrite) {
    converter.InjectFrames({{0x8A, 5, 0, 0}, {0xB1, 0x81, 0x01, 0, 0}});
    EXPECT_EQ(port->Next(), (Bytes{0x8A, 5, 0, 0}));
    EXPECT_EQ(port->Next(), (Bytes{0xB1, 0x81, 0x01, 0, 0}));
    // Injected bytes are sent as they are, without framing: the two calls together make one frame,
    // 0x3A, length 1 and payload 0x40.
    converter.InjectBytes(Bytes{0x3A, 0x01});
    converter.InjectBytes(Bytes{0x40});
    EXPECT_EQ(port->Next(), (Bytes{0x40}));
}

TEST_F(Converter, ServesANodeReadFromAnEdsFile) {
    std::string error;
    ASSERT_NE(converter.Firmware()->AttachNodeFromEds(5, FIELDBUS_EDS_DIR "/e35_large.eds", &error),
              nullptr)
        << error;
    EXPECT_EQ(converter.Firmware()->AttachNodeFromEds(6, FIELDBUS_EDS_DIR "/missing.eds"), nullptr);
    Init();
    // The value is 0x85, low byte first: 0x80 plus node number 5, the usual CANopen default for
    // object 0x1014.
    EXPECT_EQ(Call(Bytes{0x10, 5, 0x14, 0x10, 0}),
              (Bytes{0x10, 5, 0, 0x43, 0x14, 0x10, 0, 0x85, 0, 0, 0}));
}

// The platform's serial port (what the library opens COM ports with) takes the converter for a
// real port: exclusive opening, line settings, reads and writes.
TEST_F(Converter, OpensLikeARealPortThroughThePlatformSerialPort) {
    // The fixture's port is closed first, because the platform port opens exclusively. For the
    // same reason the second Open below returns null while the first is held.
    port.reset();
    serial::Timeouts timeouts;
    auto serialPort =
        serial::SerialPort::Open(os::ComPortPath(kPort), serial::LineSettings{}, timeouts);
    ASSERT_NE(serialPort, nullptr);
    EXPECT_EQ(serial::SerialPort::Open(os::ComPortPath(kPort), serial::LineSettings{}, timeouts),
              nullptr);
    Bytes frame = EncodeFrame(Bytes{0x60, 0x09, 0x00});
    ASSERT_EQ(serialPort->Write(frame.data(), frame.size()), static_cast<long>(frame.size()));
    // Reads return at once (possibly with nothing), so wait for the reply with poll().
    uint8_t buf[16];
    long n = 0;
    // Up to 3000 tries with a pause of 1 ms give the reply about three seconds. A result of 0 or
    // less means nothing has come yet.
    for (int i = 0; i < 3000 && n <= 0; ++i) {
        n = serialPort->Read(buf, sizeof buf);
        if (n <= 0) usleep(1000);
    }
    ASSERT_GT(n, 0);
    EXPECT_EQ(Bytes(buf, buf + n), EncodeFrame(Bytes{0x89, 0, 0, status::kNoResult}));
    converter.Unplug();
    EXPECT_EQ(serialPort->Write(frame.data(), frame.size()), -1);
}

TEST(ConverterStart, RefusesWithoutAComPattern) {
    const char* old = std::getenv("FIELDBUS_COM_PATTERN");
    // Copied before the variable is removed, since the pointer from getenv may not stay valid. The
    // checks use EXPECT, so a failed one still reaches the line that restores the setting.
    std::string saved = old != nullptr ? old : "";
    unsetenv("FIELDBUS_COM_PATTERN");
    PtyConverter converter;
    std::string error;
    EXPECT_FALSE(converter.Start(&error));
    EXPECT_NE(error.find("FIELDBUS_COM_PATTERN"), std::string::npos);
    if (old != nullptr) setenv("FIELDBUS_COM_PATTERN", saved.c_str(), 1);
}

TEST(ConverterStart, ReplacesAStaleSymlinkButNothingElse) {
    ComPatternFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string link = folder.Folder() + "/COM4";
    // A dangling link, such as a converter that ended without cleaning up would leave. Start may
    // replace it because it is a symlink.
    ASSERT_EQ(symlink("/dev/pts/nonexistent", link.c_str()), 0);
    ConverterOptions options;
    options.portNumber = 4;
    {
        PtyConverter converter(options);
        ASSERT_TRUE(converter.Start());
        RawPort port(converter.PortPath());
        ASSERT_TRUE(port.Ok());
        // Real time: the busy answers of InitMaster end by themselves.
        auto reply = port.Call(Bytes{0x02, 1, 3});
        EXPECT_EQ(reply, (Bytes{0x82, 1, 0, 0}));
    }
    const std::string file = folder.Folder() + "/COM5";
    // The temporary stream closes at the end of this statement, so an ordinary file stands at the
    // port's path before Start looks there.
    std::ofstream(file) << "not a port";
    options.portNumber = 5;
    PtyConverter blocked(options);
    std::string error;
    EXPECT_FALSE(blocked.Start(&error));
    EXPECT_NE(error.find("not a symlink"), std::string::npos);
    unlink(file.c_str());
}

}  // namespace
}  // namespace fieldbus::sim::canopen
