// Marlow against the simulated converter: callbacks on the reader thread, the master answering
// requests addressed to it, and a converter that misbehaves on the line or goes away.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/marlow/marlow_world.h"

namespace marlow_test {
namespace {

using Callbacks = MarlowWorld;
using LineFaults = MarlowWorld;

std::atomic<int> gEmcyCalls{0};
std::thread::id gCallbackThread;
std::mutex gMutex;
std::condition_variable gSignal;
bool gReadRequested = false;

void FIELDBUS_CALL OnEmcy() {
    gCallbackThread = std::this_thread::get_id();
    uint8_t ifNo = 0, node = 0, bytes[8];
    while (Marlow_GetEMCYData(&ifNo, &node, bytes) == RES_OK) ++gEmcyCalls;
}

void FIELDBUS_CALL OnMasterRead() {
    std::lock_guard<std::mutex> lock(gMutex);
    gReadRequested = true;
    gSignal.notify_all();
}

TEST_F(Callbacks, EmcyCallbackRunsOnTheReaderThreadAndDrainsTheRing) {
    StartMaster();
    ASSERT_EQ(Marlow_InstallEMCYISR(kPort, &OnEmcy), RES_OK);
    for (uint8_t i = 0; i < 3; ++i)
        ASSERT_TRUE(converter.Firmware()->RaiseEmcy(kNode, {i, 0, 0, 0, 0, 0, 0, 0}));
    const auto start = std::chrono::steady_clock::now();
    while (gEmcyCalls.load() < 3 && SecondsSince(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(gEmcyCalls.load(), 3);
    EXPECT_NE(gCallbackThread, std::this_thread::get_id());
    uint8_t isNew = 9, emcy[8];
    EXPECT_EQ(Marlow_ReadLastEMCY(kPort, kNode, &isNew, emcy, 1), RES_OK);
    EXPECT_EQ(isNew, 0);  // with a callback installed, never reported as new
}

TEST_F(Callbacks, ResponderCallbacksNeedAMasterNodeId) {
    StartMaster(0);
    EXPECT_EQ(Marlow_InstallReadSDOISR(kPort, &OnMasterRead), RES_MASTER_NODE_ZERO);
    EXPECT_EQ(Marlow_InstallEMCYISR(kPort, &OnEmcy), RES_OK);
}

TEST_F(Callbacks, MasterReadSdoIsAnsweredFromAnotherThread) {
    StartMaster();
    ASSERT_EQ(Marlow_InstallReadSDOISR(kPort, &OnMasterRead), RES_OK);
    std::atomic<uint16_t> answer{0xFFFF};
    std::thread responder([&] {
        std::unique_lock<std::mutex> lock(gMutex);
        if (!gSignal.wait_for(lock, std::chrono::seconds(5), [] { return gReadRequested; })) return;
        lock.unlock();
        uint8_t ifNo = 0, sub = 0;
        uint16_t index = 0;
        if (Marlow_GetMasterReadSDOEvent(&ifNo, &index, &sub) != RES_OK) return;
        const uint8_t value[] = {0xAB, 0xCD};
        answer = Marlow_ResponseMasterSDO(ifNo, 0, index, sub, 2, value);
    });
    ASSERT_TRUE(converter.Firmware()->RequestMasterSdoRead(0x2000, 3));
    responder.join();
    EXPECT_EQ(answer.load(), RES_OK);
    const auto answers = converter.Firmware()->TakeMasterAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, sim::MasterAnswer::Kind::SdoRead);
    EXPECT_EQ(answers[0].index, 0x2000);
    EXPECT_EQ(answers[0].subIndex, 3);
    EXPECT_EQ(answers[0].data, (Bytes{0xAB, 0xCD}));
}

TEST_F(LineFaults, FramesSplitAcrossReadsAndGarbageBetweenThemAreReassembled) {
    StartMaster();
    converter.Firmware()->Node(kNode)->Dictionary().SetNumber(0x1018, 1, 0xA1B2C3D4);
    const std::vector<std::vector<size_t>> cuts = {{1}, {2}, {6}, {1, 2, 9}};
    for (const auto& cut : cuts) {
        sim::FaultPlan plan;
        plan.onlyCode = 0x10;
        plan.splitAt = cut;
        plan.garbageBefore = {0x00, 0x55, 0xFF};
        converter.SetFaults(plan);
        uint32_t length = 0;
        uint8_t data[1024] = {};
        ASSERT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 1, &length, data, 1), RES_OK);
        EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    }
}

TEST_F(LineFaults, TwoFramesInOneReadAreBothDispatched) {
    StartMaster();
    Marlow_SetFunctionTimeout(kPort, 300);
    uint8_t mode = 0;
    uint16_t version = 0;
    ASSERT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_SENT);
    ASSERT_EQ(Marlow_GetFirmwareVersion(kPort, &version, 0), RES_SENT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    converter.TakeLog();
    // Both answers in one write; the replies the converter sent on the polls were taken already.
    converter.InjectFrames(
        {{0x07, kMasterNode, 0x00, 0x01}, {0x05, kMasterNode, 0x00, 0x09, 0x02}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_OK);
    EXPECT_EQ(Marlow_GetFirmwareVersion(kPort, &version, 0), RES_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(version, 0x0209);
}

TEST_F(LineFaults, DroppedReplyTimesOutAndTheNextCallWorks) {
    StartMaster();
    Marlow_SetFunctionTimeout(kPort, 200);
    sim::FaultPlan plan;
    plan.onlyCode = 0x10;
    plan.dropReplies = 1;
    converter.SetFaults(plan);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 4, &length, data, 1), RES_TIMEOUT);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 4, &length, data, 1), RES_OK);
}

TEST_F(LineFaults, SilentConverterEndsANonBlockingCallInATimeOut) {
    StartMaster();
    Marlow_SetFunctionTimeout(kPort, 150);
    sim::FaultPlan plan;
    plan.silent = true;
    converter.SetFaults(plan);
    uint8_t mode = 0;
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_SENT);
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_PENDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_TIMEOUT);
}

TEST_F(LineFaults, UnpluggedConverterEndsBlockedCallsInATimeOutAndShutdownReturns) {
    StartMaster();
    sim::FaultPlan plan;
    plan.unplugOnRequest = 0x10;
    converter.SetFaults(plan);
    std::atomic<uint16_t> other{0xFFFF};
    std::thread second([&] {
        uint8_t list[252];
        other = Marlow_GetNodeList(kPort, list, 1);
    });
    uint32_t length = 0;
    uint8_t data[1024] = {};
    const auto start = std::chrono::steady_clock::now();
    const uint16_t r = Marlow_SDOReadData(kPort, kNode, 0x1018, 1, &length, data, 1);
    EXPECT_TRUE(r == RES_TIMEOUT || r == RES_WRITE_FAILED || r == RES_WRITE_INCOMPLETE) << r;
    second.join();
    EXPECT_LT(SecondsSince(start), 3.0);  // the default function time-out is 1 s
    EXPECT_NE(other.load(), RES_OK);
    EXPECT_TRUE(converter.Unplugged());
    // The shutdown request cannot be written any more; the call still returns, and the
    // interface stays initialised (nothing was shut down).
    const uint16_t shutdown = Marlow_ShutdownMaster(kPort);
    EXPECT_TRUE(shutdown == RES_WRITE_FAILED || shutdown == RES_WRITE_INCOMPLETE) << shutdown;
    uint8_t mode = 0;
    EXPECT_NE(Marlow_GetMasterMode(kPort, &mode, 0), RES_NOT_INITIALISED);
}

}  // namespace
}  // namespace marlow_test
