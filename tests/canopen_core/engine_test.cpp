// The request/response engine: the command template in blocking and non-blocking use, time-outs,
// busy answers, late replies, write failures, and the time arithmetic across the tick wrap.
#include "canopen/core/engine.h"

#include <gtest/gtest.h>

#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// Multi-byte fields go low byte first: index 0x1018 is sent as 0x18, 0x10, after the command code
// 0x10 and node 5, with the subindex last.
const Bytes kReadRequest{0x10, 0x05, 0x18, 0x10, 0x01};
// A result poll is 0x60, then the code of the command asked about, then the key of its slot, here
// node 5.
const Bytes kReadPoll{0x60, 0x10, 0x05};
// Bit 7 of the first byte marks a reply that carries just a status: 0x10 becomes 0x90, and byte 3
// holds the status, here 0x28 for busy.
const Bytes kBusyReply{0x90, 0x05, 0x00, 0x28};
// The data starts at byte 7, so this reply of 11 bytes gives a read length of 4.
const Bytes kReadReply{0x10, 0x05, 0x00, 0x43, 0x18, 0x10, 0x01, 0xD0, 0xD1, 0xD2, 0xD3};

unsigned CountSent(const CoreWorld& w, const Bytes& payload) {
    unsigned n = 0;
    for (const Bytes& p : w.transport.sent) n += p == payload ? 1 : 0;
    return n;
}

TEST(CommandTemplate, ExchangeExampleBusyThenDataCompletesABlockingRead) {
    CoreWorld world;
    unsigned polls = 0;
    // The fake answers from inside the send, so the reply is already there when the engine looks
    // for it. The request itself gets no answer; the first poll gets busy and the second the data.
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p != kReadPoll) return;
        world.Reply(++polls == 1 ? kBusyReply : kReadReply);
    };
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 1), kOk);
    EXPECT_EQ(world.transport.sent, (std::vector<Bytes>{kReadRequest, kReadPoll, kReadPoll}));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xD0, 0xD1, 0xD2, 0xD3}));
}

TEST(CommandTemplate, NonBlockingCallSeesSentThenPendingThenTheResultThenSendsAfresh) {
    CoreWorld world;
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kSent);
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kPending);
    EXPECT_EQ(CountSent(world, kReadRequest), 1u);
    world.Reply(kReadReply);
    // Collecting the result frees the slot, which is why the same call below starts a second
    // exchange instead of returning the old data again.
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kOk);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(data[3], 0xD3);
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kSent);
    EXPECT_EQ(CountSent(world, kReadRequest), 2u);
}

TEST(CommandTemplate, NonBlockingBusyAnswerIsPolledAgainAndReportsPending) {
    CoreWorld world;
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kSent);
    world.Reply(kBusyReply);
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kPending);
    // One poll went out with the request, the other when the call above read the busy answer.
    EXPECT_EQ(CountSent(world, kReadPoll), 2u);
}

TEST(CommandTemplate, UnansweredNonBlockingCallTimesOutOnceTheTimeOutHasPassed) {
    CoreWorld world;
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kSent);
    // The time-out test is strict: with the default of 1000 ms, a call at exactly 1000 ms still
    // waits and one at 1001 ms gives up.
    world.clock.now += 1000;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kPending);  // not yet past
    world.clock.now += 1;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kTimeout);
    // This command is filed under the master's own node ID, 0x7F. Giving up frees the slot, so the
    // next call sends a new request.
    EXPECT_FALSE(IsPending(*world.state, SlotKey{0, cmd::GetMasterMode, 0x7F}));
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kSent);
}

TEST(CommandTemplate, BlockingCallKeepsPollingOnBusyAnswersUntilTheTimeOut) {
    CoreWorld world;
    // Every poll draws another busy answer, so the call could not end if a busy answer restarted
    // the time-out.
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p == kReadPoll) world.Reply(kBusyReply);
    };
    uint32_t length = 0;
    uint8_t data[1024] = {};
    const uint32_t start = world.clock.now;
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 1), kTimeout);
    EXPECT_GT(world.clock.now - start, 1000u);
    // One poll after the request, then one after each busy answer, with 1 ms between them.
    EXPECT_GE(CountSent(world, kReadPoll), 900u);
    EXPECT_EQ(CountSent(world, kReadRequest), 1u);
}

TEST(CommandTemplate, LateReplyAfterATimeOutChangesNothing) {
    CoreWorld world;
    uint8_t mode = 0;
    // The time-out frees the slot, so the reply that follows finds nobody waiting. The output is
    // written by a call that collects a reply, not by the reply's arrival.
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
    world.Reply({0x07, 0x7F, 0x00, 0x09});
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0),
              kSent);  // a new request, not the stale reply
}

TEST(CommandTemplate, FunctionTimeoutIsReadOnEveryLook) {
    CoreWorld world;
    SetFunctionTimeout(*world.state, 1, 50);
    uint8_t mode = 0;
    const uint32_t start = world.clock.now;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
    EXPECT_LT(world.clock.now - start, 60u);
    // A wait already running picks up a new value.
    world.clock.onSleep = [&] {
        if (world.clock.sleeps == 10) SetFunctionTimeout(*world.state, 1, 5000);
    };
    const uint32_t second = world.clock.now;
    // The first wait has already counted sleeps, so the counter restarts here for the hook to fire
    // on the tenth sleep of the second wait.
    world.clock.sleeps = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
    // Raised from 50 to 5000 ms in mid-wait, the limit applies to the whole time since the call
    // began.
    EXPECT_GT(world.clock.now - second, 5000u);
}

TEST(CommandTemplate, SetFunctionTimeoutNeedsAnInitialisedMasterInTheSerialBuild) {
    CoreWorld world;
    world.state->MasterNodeId(0).store(kNoMasterNode);
    SetFunctionTimeout(*world.state, 1, 5);
    // Calls number interfaces from 1 and the state from 0, so this is the value of interface 1. It
    // keeps the default: without a master node ID the new value 5 is dropped.
    EXPECT_EQ(world.state->FunctionTimeout(0).load(), kDefaultFunctionTimeoutMs);

    CoreWorld pci(kPciTraits);
    pci.state->MasterNodeId(0).store(kNoMasterNode);
    SetFunctionTimeout(*pci.state, 1, 5);
    EXPECT_EQ(pci.state->FunctionTimeout(0).load(), 5u);
}

TEST(CommandTemplate, TimeOutsAreMeasuredAcrossTheTickWrap) {
    // The tick wraps to 0 at offset + 1 ms after the start. A time-out at 1001 ms therefore falls
    // past the wrap for offsets up to 1000, and on the last tick before it, 0xFFFFFFFF, for offset
    // 1001.
    for (uint32_t startOffset : {1u, 500u, 999u, 1000u, 1001u}) {
        SCOPED_TRACE(startOffset);
        CoreWorld world;
        world.clock.now = 0xFFFFFFFFu - startOffset;
        uint8_t mode = 0;
        // A reply 600 ms later, across the wrap for most offsets, still completes the call.
        world.clock.onSleep = [&] {
            if (world.clock.sleeps == 600) world.Reply({0x07, 0x7F, 0x00, 0x02});
        };
        EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kOk);
        EXPECT_EQ(mode, 2);

        // No reply: exactly one time-out after 1000 ms, not at once and not never.
        world.clock.onSleep = nullptr;
        // The first call moved the clock, so it is set back to begin the second wait at the same
        // distance from the wrap.
        world.clock.now = 0xFFFFFFFFu - startOffset;
        const uint32_t start = world.clock.now;
        EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
        // Unsigned subtraction gives the elapsed time even across the wrap: from 0xFFFFFFFE to
        // 0x3E7 is 1001.
        EXPECT_EQ(world.clock.now - start, 1001u);
    }
}

TEST(CommandTemplate, BusyAnswerNearTheWrapStillTimesOut) {
    CoreWorld world;
    world.clock.now = 0xFFFFFF00u;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x60) world.Reply({0x87, 0x7F, 0x00, 0x28});
    };
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
}

TEST(CommandTemplate, FailedWriteLeavesTheSlotPendingAndTheNextCallResumes) {
    CoreWorld world;
    world.transport.failures = {kWriteFailed};
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kWriteFailed);
    EXPECT_TRUE(IsPending(*world.state, SlotKey{0, cmd::GetMasterMode, 0x7F}));
    // The resumed call sends nothing new and ends in a time-out.
    const size_t sentBefore = world.transport.sent.size();
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
    EXPECT_EQ(world.transport.sent.size(), sentBefore);
}

TEST(CommandTemplate, FailedResultPollClearsTheSlot) {
    CoreWorld world;
    // The request goes out and the poll after it fails. Unlike a failed request, this gives up the
    // slot, so a later call starts over.
    world.transport.failures = {kOk, kWriteIncomplete};
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kWriteIncomplete);
    EXPECT_FALSE(IsPending(*world.state, SlotKey{0, cmd::GetMasterMode, 0x7F}));
}

TEST(CommandTemplate, ResultPollOfAnUnknownCommandSendsNothing) {
    CoreWorld world;
    EXPECT_EQ(ResultPoll(*world.state, SlotKey{0, 0x2A, 0}), kInvalidCommand);
    EXPECT_TRUE(world.transport.sent.empty());
    EXPECT_EQ(ResultPoll(*world.state, SlotKey{0, cmd::PDORemote, 0x181}), kOk);
    // A PDO command is polled by COB-ID, two bytes with the low one first, where a node command
    // has a single byte. No request needs to be pending for the poll to go out.
    EXPECT_EQ(world.transport.sent.back(), (Bytes{0x60, 0x31, 0x81, 0x01}));
}

TEST(CommandTemplate, AddNodeResumedIntoABusyAnswerReturnsPendingEvenWhenBlocking) {
    CoreWorld world;
    EXPECT_EQ(AddNode(*world.state, 1, 5, 2, 0, 0, 0), kSent);
    world.Reply({0x8A, 0x05, 0x00, 0x28});
    // The blocking flag does not make this call wait: it reads the busy answer, polls once more
    // and returns, so the caller has to call again for the result.
    EXPECT_EQ(AddNode(*world.state, 1, 5, 2, 0, 0, 1), kPending);
    EXPECT_EQ(world.transport.sent.back(), (Bytes{0x60, 0x0A, 0x05}));
    world.Reply({0x8A, 0x05, 0x00, 0x00});
    EXPECT_EQ(AddNode(*world.state, 1, 5, 2, 0, 0, 1), kOk);
}

TEST(CommandTemplate, RemoveNodeForgetsEveryOutstandingRequestToThatNode) {
    CoreWorld world;
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kSent);
    EXPECT_EQ(NMTChangeState(*world.state, 1, 6, 1, 0), kSent);
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        // Status 0x00 in a reply with bit 7 set means success, so the removal completes and clears
        // the slots of node 5, while node 6 keeps its own.
        if (p == Bytes{0x60, 0x0B, 0x05}) world.Reply({0x8B, 0x05, 0x00, 0x00});
    };
    EXPECT_EQ(RemoveNode(*world.state, 1, 5, 1), kOk);
    EXPECT_FALSE(IsPending(*world.state, SlotKey{0, cmd::SDOReadData, 5}));
    EXPECT_TRUE(IsPending(*world.state, SlotKey{0, cmd::NMTChangeState, 6}));
    // The resumed read sends a new request.
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 0), kSent);
}

TEST(CommandTemplate, InterfaceResolutionComesFirst) {
    CoreWorld world;
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 0, &mode, 1), kInvalidPort);
    EXPECT_EQ(GetMasterMode(*world.state, 2, &mode, 1), kNotInitialised);
    world.state->MasterNodeId(0).store(kNoMasterNode);
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kNotInitialised);
    // The length of 500 and the null data would each be refused on their own, but the interface
    // check runs before the arguments are looked at.
    EXPECT_EQ(SDOWriteData(*world.state, 1, 5, 0, 0, 500, nullptr, nullptr, nullptr, 1),
              kNotInitialised);
    EXPECT_TRUE(world.transport.sent.empty());
}

// Builds whose interface pushes replies never poll: a busy status is just no answer yet.
TEST(CommandTemplatePushBuilds, BusyIsWaitedOnWithoutPolls) {
    for (const BuildTraits* traits : {&kPciTraits, &kSlotTraits}) {
        SCOPED_TRACE(traits->name);
        CoreWorld world(*traits);
        uint8_t mode = 0;
        EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kSent);
        world.Reply({0x87, 0x7F, 0x00, 0x28});
        EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kPending);
        world.clock.onSleep = [&] {
            if (world.clock.sleeps == 5) world.Reply({0x07, 0x7F, 0x00, 0x03});
        };
        EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kOk);
        EXPECT_EQ(mode, 3);
        for (const Bytes& p : world.transport.sent) EXPECT_NE(p[0], 0x60);
    }
}

}  // namespace
}  // namespace fieldbus::canopen
