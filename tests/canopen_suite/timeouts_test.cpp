// Time-outs in every build, with short function time-outs.
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

TEST_P(Timeouts, LostReplyTimesOutAndTheNextCallWorks) {
    StartMaster();
    api.SetFunctionTimeout(no, 200);
    world->DropReplies(0x10, 1);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length, data, 1), RES_TIMEOUT);
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 4, &length, data, 1), RES_OK);
    EXPECT_EQ(data[0], kNode);
}

TEST_P(Timeouts, SilentInterfaceEndsANonBlockingCallInATimeOut) {
    StartMaster();
    api.SetFunctionTimeout(no, 150);
    world->SetSilent(true);
    uint8_t mode = 0;
    EXPECT_EQ(api.GetMasterMode(no, &mode, 0), RES_SENT);
    uint16_t r = RES_PENDING;
    EXPECT_TRUE(WaitFor([&] {
        r = api.GetMasterMode(no, &mode, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_TIMEOUT);
}

TEST_P(Timeouts, TheFunctionTimeOutIsReadOnEveryCall) {
    StartMaster();
    world->SetSilent(true);
    api.SetFunctionTimeout(no, 100);
    const auto start = std::chrono::steady_clock::now();
    uint8_t mode = 0;
    EXPECT_EQ(api.GetMasterMode(no, &mode, 1), RES_TIMEOUT);
    api.SetFunctionTimeout(no, 600);
    EXPECT_EQ(api.GetMasterMode(no, &mode, 1), RES_TIMEOUT);
    // The second wait took the longer time-out: the two together at least 0.6 s (two waits of
    // the first time-out would be 0.2 s).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace canopen_suite
