// Requests through the board: pacing, busy answers, failed sends, segmented uploads into the
// build's segment files, the GetMultiPDOData limit, the non-blocking template.
#include <fstream>
#include <iterator>
#include <string>

#include "tests/pellam/pellam_world.h"

namespace pellam_test {
namespace {

constexpr uint16_t kRxPdo = 0x205;

// The gap before each message with `code`, to whatever message the board took before it.
std::vector<double> GapsBeforeMs(uint8_t code) {
    const auto sent = kestrel::SentMessages(kBoard);
    std::vector<double> gaps;
    for (size_t i = 1; i < sent.size(); ++i)
        if (sent[i].bytes[0] == code)
            gaps.push_back(static_cast<double>(sent[i].timeNs - sent[i - 1].timeNs) / 1e6);
    return gaps;
}

TEST_F(PellamWorld, RequestsOfABlockingCallerLeaveAtLeastOneMillisecondApart) {
    StartMaster();
    kestrel::ClearJournal(kBoard);
    const uint8_t data[1] = {1};
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Pellam_PDOWrite(kBoard, kRxPdo, 0, 1, data, 1), 106);  // no such PDO: fine
    const auto gaps = GapsBeforeMs(0x30);
    ASSERT_GE(gaps.size(), 9u);
    for (double gap : gaps) EXPECT_GE(gap, 1.0);
}

TEST_F(PellamWorld, RequestsOfANonBlockingCallerLeaveAtLeastPointFourMillisecondsApart) {
    StartMaster();
    kestrel::ClearJournal(kBoard);
    const uint8_t data[1] = {1};
    for (uint16_t i = 0; i < 10; ++i)
        ASSERT_EQ(Pellam_PDOWrite(kBoard, static_cast<uint16_t>(0x300 + i), 0, 1, data, 0),
                  RES_SENT);
    const auto gaps = GapsBeforeMs(0x30);
    ASSERT_GE(gaps.size(), 9u);
    for (double gap : gaps) EXPECT_GE(gap, 0.4);
}

// The event thread polls without blocking, but its polls are paced as blocking sends: one that
// follows a request of the non-blocking burst below leaves at least 1 ms after it, where the
// burst's own requests may follow each other after 0.4 ms.
TEST_F(PellamWorld, EventPollsArePacedAsBlockingSends) {
    StartMaster();
    kestrel::ClearJournal(kBoard);
    const uint8_t data[1] = {1};
    for (uint16_t i = 0; i < 150; ++i)
        ASSERT_EQ(Pellam_PDOWrite(kBoard, static_cast<uint16_t>(0x300 + i), 0, 1, data, 0),
                  RES_SENT);
    // The burst may keep the event thread from the send lock until it ends: wait for a poll
    // after the burst's last request.
    std::vector<kestrel::SentMessage> sent;
    ASSERT_TRUE(WaitFor([&] {
        sent = kestrel::SentMessages(kBoard);
        for (size_t i = sent.size(); i-- > 0;) {
            if (sent[i].bytes[0] == 0x30) return false;
            if (sent[i].bytes[0] == 0x40 && i > 0 && sent[i - 1].bytes[0] == 0x30) return true;
        }
        return false;
    }));
    unsigned pollsAfterRequests = 0;
    for (size_t i = 1; i < sent.size(); ++i) {
        if (sent[i].bytes[0] != 0x40 || sent[i - 1].bytes[0] != 0x30) continue;
        ++pollsAfterRequests;
        EXPECT_GE(static_cast<double>(sent[i].timeNs - sent[i - 1].timeNs) / 1e6, 1.0);
    }
    EXPECT_GT(pollsAfterRequests, 0u);
}

// A busy answer (status 40) is waited on: the blocking call sees only the final reply, the
// non-blocking one 41, then 40, then the result; no further request goes out, no result poll.
TEST_F(PellamWorld, BusyAnswersAreWaitedOnWithoutNewRequests) {
    {
        auto world = board_->Firmware();
        world->Config().pushBusyAnswer = true;
        world->SetCommandDuration(0x10, 100);
    }
    StartMaster();
    kestrel::ClearJournal(kBoard);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(Pellam_SDOReadData(kBoard, kNode, 0x1000, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(RequestsWithCode(0x10), 1u);

    ASSERT_EQ(Pellam_SDOReadData(kBoard, kNode, 0x1000, 0, &length, data, 0), RES_SENT);
    uint16_t last = RES_SENT;
    unsigned pendings = 0;
    ASSERT_TRUE(WaitFor([&] {
        last = Pellam_SDOReadData(kBoard, kNode, 0x1000, 0, &length, data, 0);
        if (last == RES_PENDING) ++pendings;
        return last != RES_PENDING;
    }));
    EXPECT_EQ(last, RES_OK);
    EXPECT_GT(pendings, 0u);
    EXPECT_EQ(RequestsWithCode(0x10), 2u);
    EXPECT_EQ(RequestsWithCode(0x60), 0u);
}

TEST_F(PellamWorld, AFailedSendIsMappedAndWritesTheDebuggerLine) {
    StartMaster();
    setenv("FIELDBUS_DEBUG_OUTPUT", "1", 1);
    Pellam_SetFunctionTimeout(kBoard, 50);
    kestrel::FailMessages(kBoard, 0x30, 23, 1);
    const uint8_t data[2] = {1, 2};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Pellam_PDOWrite(kBoard, kRxPdo, 0, 2, data, 1), RES_TIMEOUT);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SendCmd Err = 23, 30\n"), std::string::npos) << err;

    // The request stays outstanding: the next call waits for it (nothing new is sent) and times
    // out; the call after that sends afresh.
    EXPECT_EQ(Pellam_PDOWrite(kBoard, kRxPdo, 0, 2, data, 1), RES_TIMEOUT);
    EXPECT_EQ(RequestsWithCode(0x30), 1u);
    EXPECT_EQ(Pellam_PDOWrite(kBoard, kRxPdo, 0, 2, data, 1), 106);
    EXPECT_EQ(RequestsWithCode(0x30), 2u);
}

TEST_F(PellamWorld, GetMultiPDODataWith60CobIdsRequests50) {
    StartMaster();
    std::vector<uint16_t> cobIds;
    for (uint16_t i = 0; i < 60; ++i) cobIds.push_back(static_cast<uint16_t>(0x181 + i));
    std::vector<uint8_t> isNew(60, 0xEE), lengths(60, 0xEE), all(480, 0);
    kestrel::ClearJournal(kBoard);
    ASSERT_EQ(Pellam_GetMultiPDOData(kBoard, 60, cobIds.data(), isNew.data(), lengths.data(),
                                     all.data(), 1),
              RES_OK);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Bytes& r = requests[0].bytes;
    ASSERT_EQ(r.size(), 2u + 2 * 50);
    EXPECT_EQ(r[0], 0x24);
    EXPECT_EQ(r[1], 50);
    EXPECT_EQ(r[2 + 2 * 49], (0x181 + 49) & 0xFF);
    // The board answers for the 50 it was asked about: none has data yet.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(isNew[i], 0xFF) << i;
    EXPECT_EQ(isNew[50], 0xEE);
}

class SegmentedUpload : public PellamWorld {
  protected:
    static constexpr uint16_t kObject = 0x2000;
    static constexpr uint32_t kSize = 2000;
    void SetUp() override {
        PellamWorld::SetUp();
        for (uint32_t i = 0; i < kSize; ++i) value_.push_back(static_cast<uint8_t>(i * 7 + 3));
        board_->Firmware()->Node(kNode)->Dictionary().Define(kObject, 0, sim::datatype::kDomain,
                                                             sim::AccessType::ReadOnly, value_);
        StartMaster();
    }
    Bytes value_;
};

// The segment file holds the 4 header bytes of the upload before the value; SDOReadFile's
// offsets count the value's bytes.
TEST_F(SegmentedUpload, A2000ByteUploadLeavesA2004ByteFileReadBackFromItsFirstDataByte) {
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(Pellam_SDOReadData(kBoard, kNode, kObject, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(length, kSize);

    std::ifstream file("0_5_2000_00.seg", std::ios::binary);
    ASSERT_TRUE(file.good());
    const Bytes contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(contents.size(), kSize + 4);
    EXPECT_EQ(Bytes(contents.begin(), contents.begin() + 4), (Bytes{0x41, 0x00, 0x20, 0x00}));
    EXPECT_EQ(Bytes(contents.begin() + 4, contents.end()), value_);

    uint32_t readLen = 0;
    uint8_t chunk[512] = {};
    ASSERT_EQ(Pellam_SDOReadFile(kBoard, kNode, kObject, 0, 0, 512, &readLen, chunk), RES_OK);
    EXPECT_EQ(readLen, 512u);
    EXPECT_EQ(Bytes(chunk, chunk + 512), Bytes(value_.begin(), value_.begin() + 512));
    ASSERT_EQ(Pellam_SDOReadFile(kBoard, kNode, kObject, 0, 1900, 512, &readLen, chunk), RES_OK);
    EXPECT_EQ(readLen, 100u);
    EXPECT_EQ(Bytes(chunk, chunk + 100), Bytes(value_.begin() + 1900, value_.end()));
    EXPECT_EQ(Pellam_SDOReadFile(kBoard, kNode, kObject, 0, 2000, 512, &readLen, chunk),
              RES_OUT_OF_RANGE);
    EXPECT_EQ(Pellam_SDOReadFile(kBoard, kNode, kObject, 0, 1999, 512, &readLen, chunk), RES_OK);
    EXPECT_EQ(readLen, 1u);
}

// A failed next-segment request ends the upload with the driver's own code, unmapped.
TEST_F(SegmentedUpload, AFailedNextSegmentRequestEndsWithTheDriversCode) {
    kestrel::FailMessages(kBoard, 0x22, 99, 1);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(Pellam_SDOReadData(kBoard, kNode, kObject, 0, &length, data, 1), 99);
    // The board is fine afterwards.
    EXPECT_EQ(Pellam_SDOReadData(kBoard, kNode, kObject, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(length, kSize);
}

TEST_F(PellamWorld, NonBlockingInitMasterSendsThenCollects) {
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0), RES_SENT);
    uint16_t r = RES_SENT;
    ASSERT_TRUE(WaitFor([&] {
        r = Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    EXPECT_EQ(RequestsWithCode(0x02), 1u);
    uint16_t version = 0;
    EXPECT_EQ(Pellam_GetFirmwareVersion(kBoard, &version, 1), RES_OK);
    EXPECT_EQ(version, 0x0105);
}

// The function time-out can be set before the master is initialised, and the first
// InitMaster waits by it: with a silent firmware and a long time-out, a non-blocking
// InitMaster is still pending well after the default 1000 ms.
TEST_F(PellamWorld, SetFunctionTimeoutWorksBeforeInitMaster) {
    Pellam_SetFunctionTimeout(kBoard, 60000);
    kestrel::SetFirmwareSilent(kBoard, true);
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0), RES_SENT);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
        ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0), RES_PENDING);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Pellam_SetFunctionTimeout(kBoard, 0);
    ASSERT_TRUE(WaitFor(
        [] { return Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0) == RES_TIMEOUT; }));
}

}  // namespace
}  // namespace pellam_test
