// The boot-up operations shared by the builds whose interfaces hold their events until asked:
// the boot-up callback, the boot-up getter and the master's own boot-up message.
#include <gtest/gtest.h>

#include "canopen/core/boot_up_operations.h"
#include "canopen/core/dispatcher.h"
#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// Every case runs over both builds that export the boot-up operations.
class BootUp : public ::testing::TestWithParam<const BuildTraits*> {
  protected:
    CoreWorld world{*GetParam()};
};

void FirstBootUpCallback() {}
void SecondBootUpCallback() {}

TEST_P(BootUp, CallbackIsKeptUntilRemovedAndNeedsAnInitialisedInterface) {
    MasterState& state = *world.state;
    EXPECT_EQ(InstallBootUpISR(state, 1, &FirstBootUpCallback), kOk);
    EXPECT_EQ(InstallBootUpISR(state, 1, &SecondBootUpCallback), kOk);
    EXPECT_EQ(state.Callback(EventKind::BootUp, 0).load(), &FirstBootUpCallback);
    EXPECT_EQ(RemoveBootUpISR(state, 1), kOk);
    EXPECT_EQ(state.Callback(EventKind::BootUp, 0).load(), nullptr);

    EXPECT_EQ(InstallBootUpISR(state, 0, &FirstBootUpCallback), kInvalidPort);
    world.transport.open[2] = true;  // open, master not initialised
    EXPECT_EQ(InstallBootUpISR(state, 3, &FirstBootUpCallback), kNotInitialised);
    EXPECT_EQ(RemoveBootUpISR(state, 3), kNotInitialised);
    EXPECT_EQ(state.Callback(EventKind::BootUp, 2).load(), nullptr);
}

TEST_P(BootUp, GetterTakesTheOldestBootUpOfAnyInterfaceThenReportsNoData) {
    world.transport.open[2] = true;
    world.transport.open[5] = true;
    FileEventRecords(*world.state, 2, EventFlag(EventKind::BootUp), Bytes{0x11});
    FileEventRecords(*world.state, 5, EventFlag(EventKind::BootUp), Bytes{0x22});
    uint8_t interfaceNo = 0, nodeId = 0;
    ASSERT_EQ(GetBootUpNodeAfterAdd(*world.state, &interfaceNo, &nodeId), kOk);
    EXPECT_EQ(interfaceNo, 3);  // the fake numbers interface index i as i+1
    EXPECT_EQ(nodeId, 0x11);
    ASSERT_EQ(GetBootUpNodeAfterAdd(*world.state, &interfaceNo, &nodeId), kOk);
    EXPECT_EQ(interfaceNo, 6);
    EXPECT_EQ(nodeId, 0x22);
    interfaceNo = nodeId = 0x55;
    EXPECT_EQ(GetBootUpNodeAfterAdd(*world.state, &interfaceNo, &nodeId), kNoData);
    EXPECT_EQ(interfaceNo, 0x55);
    EXPECT_EQ(nodeId, 0x55);
    EXPECT_EQ(GetBootUpNodeAfterAdd(*world.state, nullptr, &nodeId), kInvalidArgument);
    EXPECT_EQ(GetBootUpNodeAfterAdd(*world.state, &interfaceNo, nullptr), kInvalidArgument);
}

// The two reply forms of the boot-up message request.
struct ReplyForm {
    const char* name;
    Bytes reply;
    Result result;
};
const ReplyForm kReplyForms[] = {
    {"status reply", {0xC9, 0x7F, 0x00, 0x05}, 5},
    {"status reply of status 0", {0xC9, 0x7F, 0x00, 0x00}, kOk},
    {"data reply", {0x49, 0x7F, 0x00}, kOk},
    {"data reply with data", {0x49, 0x7F, 0x00, 0x12, 0x34}, kOk},
};

TEST_P(BootUp, BootUpMessageSendsTheCodeAloneAndReturnsEitherReplyForm) {
    for (const ReplyForm& form : kReplyForms) {
        SCOPED_TRACE(form.name);
        CoreWorld w(*GetParam());
        w.transport.onSend = [&w, &form](uint8_t, const Bytes& p) {
            if (p == Bytes{0x49}) w.Reply(form.reply);
        };
        EXPECT_EQ(MasterSendBootupMsg(*w.state, 1, 1), form.result);
        EXPECT_EQ(w.transport.sent, (std::vector<Bytes>{{0x49}}));
    }
}

TEST_P(BootUp, NonBlockingBootUpMessageIsSentThenPendingThenTheStatus) {
    MasterState& state = *world.state;
    EXPECT_EQ(MasterSendBootupMsg(state, 1, 0), kSent);
    EXPECT_EQ(MasterSendBootupMsg(state, 1, 0), kPending);
    world.Reply({0xC9, 0x7F, 0x00, 0x07});
    EXPECT_EQ(MasterSendBootupMsg(state, 1, 0), 7);
    EXPECT_EQ(world.transport.sent.size(), 1u);  // no result polls, no second request
}

TEST_P(BootUp, UnansweredBootUpMessageTimesOutAndAMisfitReplyChangesNothing) {
    world.transport.onSend = [this](uint8_t, const Bytes&) {
        world.Reply({0xC9, 0x7F, 0x00});  // a status reply must be 4 bytes long
    };
    SetFunctionTimeout(*world.state, 1, 20);
    EXPECT_EQ(MasterSendBootupMsg(*world.state, 1, 1), kTimeout);
}

TEST_P(BootUp, BootUpMessageNeedsAnInitialisedInterface) {
    world.transport.open[2] = true;
    EXPECT_EQ(MasterSendBootupMsg(*world.state, 3, 1), kNotInitialised);
    EXPECT_EQ(MasterSendBootupMsg(*world.state, 0, 1), kInvalidPort);
    EXPECT_TRUE(world.transport.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(PushBuilds, BootUp, ::testing::Values(&kPciTraits, &kSlotTraits),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(BootUpSerialBuild, BootUpRepliesHaveNoSlotInTheSerialBuild) {
    CoreWorld world;  // serial traits: 0x49 answers are not matched
    const SlotKey key{0, cmd::MasterSendBootupMsg, 0x7F};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x49}, true), kOk);
    world.Reply({0x49, 0x7F, 0x00});
    world.Reply({0xC9, 0x7F, 0x00, 0x00});
    Reply reply;
    EXPECT_EQ(WaitResult(*world.state, key, reply), kPending);
}

}  // namespace
}  // namespace fieldbus::canopen
