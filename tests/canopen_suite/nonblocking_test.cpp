// Non-blocking use in every build: 41 on the send, 40 while the command runs, then the result.
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

TEST_P(NonBlocking, InitSeesSentThenPendingThenOk) {
    // Keeps the command running long enough for the second call to find it unfinished; an instant
    // reply could turn the expected RES_PENDING into RES_OK.
    WithFirmware([](sim::CanopenFirmware& fw) { fw.SetCommandDuration(0x02, 300); });
    EXPECT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 0), RES_SENT);
    EXPECT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 0), RES_PENDING);
    uint16_t r = RES_PENDING;
    EXPECT_TRUE(WaitFor([&] {
        // The same call serves as the poll. r keeps the value that ended the wait, so the result
        // can be checked without calling again.
        r = api.InitMaster(no, kMasterNode, kBitRate500k, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    uint8_t mode = 0xEE;
    // The master is usable once the result has been collected, not only reported as started.
    EXPECT_EQ(api.GetMasterMode(no, &mode, 1), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) { EXPECT_TRUE(fw.MasterInitialised()); });
}

TEST_P(NonBlocking, ReadCollectsTheReplyLaterAndTheNextCallSendsAfresh) {
    StartMaster();
    WithFirmware([](sim::CanopenFirmware& fw) { fw.SetCommandDuration(0x10, 200); });
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length, data, 0), RES_SENT);
    uint16_t r = RES_PENDING;
    EXPECT_TRUE(WaitFor([&] {
        r = api.SDOReadData(no, kNode, 0x1018, 4, &length, data, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    EXPECT_EQ(data[0], kNode);  // the simulated node's serial number is its id
    // Collecting the result ended the first request, so identical arguments now start a new one
    // instead of returning the old reply.
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length, data, 0), RES_SENT);
}

TEST_P(NonBlocking, RequestsOfDifferentNodesRunSideBySide) {
    WithFirmware([](sim::CanopenFirmware& fw) {
        fw.AttachNode(6);
        fw.SetCommandDuration(0x10, 100);
    });
    StartMaster();
    ASSERT_EQ(api.AddNode(no, 6, 0, 0, 0, 1), RES_OK);
    uint32_t length5 = 0, length6 = 0;
    uint8_t data5[1024] = {}, data6[1024] = {};
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length5, data5, 0), RES_SENT);
    // Node 5's read is still running, yet this one is sent at once: pending requests are told
    // apart by node, not by command alone.
    EXPECT_EQ(api.SDOReadData(no, 6, 0x1018, 4, &length6, data6, 0), RES_SENT);
    uint16_t r6 = RES_PENDING;
    EXPECT_TRUE(WaitFor([&] {
        r6 = api.SDOReadData(no, 6, 0x1018, 4, &length6, data6, 0);
        return r6 != RES_PENDING;
    }));
    // Collected after node 6 although it was sent first. Block is 1 here, so the call waits for
    // its result instead of returning RES_PENDING.
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length5, data5, 1), RES_OK);
    EXPECT_EQ(r6, RES_OK);
    // Each node's serial number is its own id, so swapped replies would show as 6 here and 5
    // below.
    EXPECT_EQ(data5[0], kNode);
    EXPECT_EQ(data6[0], 6);
}

}  // namespace
}  // namespace canopen_suite
