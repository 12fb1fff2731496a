// Marlow against the simulated converter: a converter that misbehaves on the line or goes away.
#include <atomic>
#include <thread>

#include "tests/marlow/marlow_world.h"
#include "tests/support/wait_for.h"

namespace marlow_test {
namespace {

using LineFaults = MarlowWorld;

TEST_F(LineFaults, FramesSplitAcrossReadsAndGarbageBetweenThemAreReassembled) {
    StartMaster();
    converter.Firmware()->Node(kNode)->Dictionary().SetNumber(0x1018, 1, 0xA1B2C3D4);
    // Each row is one way to split the reply, the last with three cuts in a single frame.
    const std::vector<std::vector<size_t>> cuts = {{1}, {2}, {6}, {1, 2, 9}};
    for (const auto& cut : cuts) {
        sim::FaultPlan plan;
        // Limits the faults to the SDO read, so other traffic on the line stays intact.
        plan.onlyCode = 0x10;
        plan.splitAt = cut;
        plan.garbageBefore = {0x00, 0x55, 0xFF};
        converter.SetFaults(plan);
        uint32_t length = 0;
        uint8_t data[1024] = {};
        ASSERT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 1, &length, data, 1), RES_OK);
        // The number comes back low byte first: 0xA1B2C3D4 is read as D4, C3, B2, A1.
        EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    }
}

TEST_F(LineFaults, TwoFramesInOneReadAreBothDispatched) {
    StartMaster();
    Marlow_SetFunctionTimeout(kPort, 2000);
    sim::FaultPlan plan;
    plan.silent = true;  // the converter answers nothing: the two replies come from the test
    converter.SetFaults(plan);
    uint8_t mode = 0;
    uint16_t version = 0;
    ASSERT_EQ(Marlow_GetMasterMode(kPort, &mode, 0), RES_SENT);
    ASSERT_EQ(Marlow_GetFirmwareVersion(kPort, &version, 0), RES_SENT);
    // Both answers in one write.
    converter.InjectFrames(
        {{0x07, kMasterNode, 0x00, 0x01}, {0x05, kMasterNode, 0x00, 0x09, 0x02}});
    uint16_t modeResult = RES_PENDING;
    ASSERT_TRUE(fieldbus::test::WaitFor([&] {
        modeResult = Marlow_GetMasterMode(kPort, &mode, 0);
        return modeResult != RES_PENDING;
    }));
    EXPECT_EQ(modeResult, RES_OK);
    EXPECT_EQ(Marlow_GetFirmwareVersion(kPort, &version, 0), RES_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(version, 0x0209);
}

TEST_F(LineFaults, UnpluggedConverterEndsBlockedCallsInATimeOutAndShutdownReturns) {
    StartMaster();
    // The converter takes both requests and their result polls in and holds the replies back;
    // the plug is pulled only once both calls have written everything they write before they
    // wait, whichever thread the scheduler runs first. From then on each call only waits: no
    // reply comes, so each ends in its time-out (a write failure would mean the plug was pulled
    // while a call still had something to send).
    sim::FaultPlan plan;
    plan.delayMs = 60000;
    converter.SetFaults(plan);
    converter.TakeLog();
    std::atomic<uint16_t> other{0xFFFF};
    std::atomic<uint16_t> sdo{0xFFFF};
    const auto start = std::chrono::steady_clock::now();
    std::thread first([&] {
        uint32_t length = 0;
        uint8_t data[1024] = {};
        sdo = Marlow_SDOReadData(kPort, kNode, 0x1018, 1, &length, data, 1);
    });
    std::thread second([&] {
        uint8_t list[252];
        other = Marlow_GetNodeList(kPort, list, 1);
    });
    constexpr uint8_t kSdoRead = 0x10, kGetNodeList = 0x09, kResultPoll = 0x60;
    bool sdoPolled = false;
    bool listPolled = false;
    const bool bothWaiting = fieldbus::test::WaitFor([&] {
        for (const auto& record : converter.TakeLog()) {
            const Bytes& p = record.payload;
            if (!record.fromHost || p.size() < 2 || p[0] != kResultPoll) continue;
            sdoPolled = sdoPolled || p[1] == kSdoRead;
            listPolled = listPolled || p[1] == kGetNodeList;
        }
        return sdoPolled && listPolled;
    });
    converter.Unplug();
    first.join();
    second.join();
    ASSERT_TRUE(bothWaiting);
    EXPECT_EQ(sdo.load(), RES_TIMEOUT);
    EXPECT_EQ(other.load(), RES_TIMEOUT);
    EXPECT_LT(SecondsSince(start), 3.0);  // the default function time-out is 1 s
    EXPECT_TRUE(converter.Unplugged());
    // The shutdown request cannot be written any more (the line is gone, not one byte goes);
    // the call still returns, and the interface stays initialised (nothing was shut down).
    EXPECT_EQ(Marlow_ShutdownMaster(kPort), RES_WRITE_FAILED);
    uint8_t mode = 0;
    EXPECT_NE(Marlow_GetMasterMode(kPort, &mode, 0), RES_NOT_INITIALISED);
}

}  // namespace
}  // namespace marlow_test
