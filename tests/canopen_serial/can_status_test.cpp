// GetCANStatus of the serial build: the request 0x27 0x00, the reply keyed by the master's node
// id and copied unchanged, and the rules of an operation without a Block argument.
#include "canopen/serial/can_status.h"

#include <gtest/gtest.h>

#include "canopen/core/engine.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// The poll names the command and then the key 0x7F, the master's node id. The fakes below reply to
// this message and not to the request itself, so a reply always follows the poll that asks for it.
const Bytes kCanStatusPoll{cmd::ResultPoll, cmd::GetCANStatus, 0x7F};

TEST(SerialGetCanStatus, SendsTheZeroByteAndWaitsUnderTheMasterNode) {
    CoreWorld world;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p == kCanStatusPoll) world.Reply({0x27, 0x7F, 0x00, 0x11, 0x22});
    };
    uint8_t status[8] = {};
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), kOk);
    EXPECT_EQ(world.transport.sent, (std::vector<Bytes>{{0x27, 0x00}, kCanStatusPoll}));
    // The three leading bytes 0x27 0x7F 0x00 are stripped, so 0x11 lands in status[0].
    EXPECT_EQ(Bytes(status, status + 2), (Bytes{0x11, 0x22}));
}

// The foreign reply arrives first. If the key were not compared, status[0] would be 0xAA instead
// of 0x42.
TEST(SerialGetCanStatus, ReplyUnderAnotherKeyIsIgnored) {
    CoreWorld world;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p != kCanStatusPoll) return;
        world.Reply({0x27, 0x05, 0x00, 0xAA});  // node 5's key: not this request
        world.Reply({0x27, 0x7F, 0x00, 0x42});
    };
    uint8_t status[4] = {};
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), kOk);
    EXPECT_EQ(status[0], 0x42);
}

TEST(SerialGetCanStatus, StatusReplyIsReturnedAndLeavesTheBufferAlone) {
    CoreWorld world;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        // 0xA7 is 0x27 with the top bit set, which marks a reply that carries a status. Its byte
        // 0x33 becomes the return value and is not treated as data.
        if (p == kCanStatusPoll) world.Reply({0xA7, 0x7F, 0x00, 0x33});
    };
    uint8_t status[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), 0x33);
    EXPECT_EQ(Bytes(status, status + 4), (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));
}

// Without a Block argument the operation never resumes a pending request: it sends afresh.
TEST(SerialGetCanStatus, SendsANewRequestEvenWhenOneIsPending) {
    CoreWorld world;
    ASSERT_EQ(
        SendRequest(*world.state, SlotKey{0, cmd::GetCANStatus, 0x7F}, Bytes{0x27, 0x00}, false),
        kOk);
    // Forgets the request just sent by hand. Otherwise sent[0] would hold that one, and the last
    // check would pass even if the operation sent nothing.
    world.transport.sent.clear();
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p == kCanStatusPoll) world.Reply({0x27, 0x7F, 0x00, 0x01});
    };
    uint8_t status[4] = {};
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), kOk);
    ASSERT_FALSE(world.transport.sent.empty());
    EXPECT_EQ(world.transport.sent[0], (Bytes{0x27, 0x00}));
}

TEST(SerialGetCanStatus, RefusesBeforeInitMasterAndWithoutABufferUnsent) {
    CoreWorld world;
    uint8_t status[4] = {};
    // Each call has one thing wrong. The master is still set here, so the null buffer alone causes
    // the refusal.
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, nullptr), kInvalidArgument);
    // Ports count from 1 while the state's index counts from 0: port 1 is the MasterNodeId(0)
    // cleared below, and port 0 has no index.
    EXPECT_EQ(SerialGetCANStatus(*world.state, 0, status), kInvalidPort);
    world.state->MasterNodeId(0).store(kNoMasterNode);
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), kNotInitialised);
    EXPECT_TRUE(world.transport.sent.empty());
}

TEST(SerialGetCanStatus, UnansweredRequestTimesOut) {
    CoreWorld world;
    uint8_t status[4] = {};
    // No onSend handler is set, so neither the request nor a poll gets a reply.
    EXPECT_EQ(SerialGetCANStatus(*world.state, 1, status), kTimeout);
}

}  // namespace
}  // namespace fieldbus::canopen
