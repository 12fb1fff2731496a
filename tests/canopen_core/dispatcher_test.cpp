// The receive dispatcher: reply matching, event records and rings, and the event pass. Large
// uploads are in segmented_upload_test.cpp.
#include <gtest/gtest.h>

#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

struct IgnoredCase {
    const char* name;
    uint8_t code;
    uint16_t key;
    Bytes reply;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) {
    *os << c.name;
}

// A request is sent for (code, key); the reply must leave its slot pending.
const IgnoredCase kIgnored[] = {
    {"StatusReplyOfLength4ForACobIdCommand", 0x31, 0x181, {0xB1, 0x81, 0x01, 0x00}},
    {"DataReplyForACobIdCommandWithoutReplyData", 0x30, 0x181, {0x30, 0x81, 0x01, 0x00, 0x11}},
    {"NodeStatusReplyOfLength5", 0x07, 0x7F, {0x87, 0x7F, 0x00, 0x00, 0x00}},
    {"NodeStatusReplyOfLength3", 0x07, 0x7F, {0x87, 0x7F, 0x00}},
    {"NodeKeyAbove127", 0x0E, 5, {0x8E, 0x85, 0x00, 0x00}},
    {"ReplyForAnotherNode", 0x0E, 5, {0x8E, 0x06, 0x00, 0x00}},
    {"ReplyForAnotherCommand", 0x0E, 5, {0x8F, 0x05, 0x00, 0x00}},
    {"CobIdAbove2046", 0x31, 0x181, {0xB1, 0xFF, 0x07, 0x00, 0x00}},
    {"CommandCode0", 0x0E, 5, {0x80, 0x05, 0x00, 0x00}},
    {"CodeOutsideTheTable", 0x0E, 5, {0xAA, 0x05, 0x00, 0x00}},
    {"EmptyPayload", 0x0E, 5, {}},
    {"DataReplyTooShortForItsForm", 0x31, 0x181, {0x31, 0x81, 0x01}},
};

class IgnoredReply : public ::testing::TestWithParam<IgnoredCase> {};

// Reply hands the message to the dispatcher, and WaitResult then shows what became of the slot.
// kPending proves that the message neither completed nor failed the request; a wrong match would
// give kOk here.
TEST_P(IgnoredReply, LeavesTheSlotPending) {
    CoreWorld world;
    const IgnoredCase& c = GetParam();
    const SlotKey key{0, c.code, c.key};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{c.code}, false), kOk);
    world.Reply(c.reply);
    Reply reply;
    EXPECT_EQ(WaitResult(*world.state, key, reply), kPending);
}

INSTANTIATE_TEST_SUITE_P(Matching, IgnoredReply, ::testing::ValuesIn(kIgnored),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply code is the command with the top bit set, 0x31 to 0xB1, and the status is byte 4.
// WaitResult's kOk means that the slot was completed; the interface's own result, here 7, is
// carried in reply.status.
TEST(Matching, CobIdStatusReplyOfLengthFiveCompletesItsSlot) {
    CoreWorld world;
    const SlotKey key{0, cmd::PDORemote, 0x181};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x31}, false), kOk);
    world.Reply({0xB1, 0x81, 0x01, 0x00, 0x07, 0xEE});  // bytes after the status are ignored
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.status, 7);
}

// The last byte of the reply, 0x05, is the status, and the call passes it on as its own return
// value.
TEST(Matching, ServiceStatusReplyCompletesTheServiceSlot) {
    CoreWorld world;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x60) world.Reply({0xC2, 0x33, 0x00, 0x05});
    };
    EXPECT_EQ(ResponseMasterPDO(*world.state, 1, 0x201, 0, nullptr), 5);
}

// With 0 as the last argument the first call just sends and returns kSent; the second one
// collects. Two replies arrive in between, and the mode must come from the later one.
TEST(Matching, SecondReplyBeforeCollectionReplacesTheFirst) {
    CoreWorld world;
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kSent);
    world.Reply({0x07, 0x7F, 0x00, 0x01});
    world.Reply({0x07, 0x7F, 0x00, 0x02});
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kOk);
    EXPECT_EQ(mode, 2);
}

// SDO replies name their object; they answer only a request for that object.
struct SdoReplyCase {
    const char* name;
    uint8_t code;  // 0x10 read, 0x11 write
    Bytes reply;
    Result result;  // of the call after the reply: kPending while the reply is not taken
};
void PrintTo(const SdoReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// The request is for object 0x2000 sub-index 0 of node 5.
const SdoReplyCase kSdoReplies[] = {
    {"ReadDataNamingTheObject", 0x10, {0x10, 5, 0, 0x43, 0x00, 0x20, 0x00, 1, 2, 3, 4}, kOk},
    {"ReadAbortNamingTheObject",
     0x10,
     {0x10, 5, 0, 0x80, 0x00, 0x20, 0x00, 0x11, 0x00, 0x09, 0x06},
     kSdoAbort},
    {"ReadStatusReply", 0x10, {0x90, 5, 0, 0x07}, 7},
    {"ReadDataOfAnotherIndex", 0x10, {0x10, 5, 0, 0x43, 0x18, 0x10, 0x00, 1, 2, 3, 4}, kPending},
    {"ReadDataOfAnotherSubIndex", 0x10, {0x10, 5, 0, 0x43, 0x00, 0x20, 0x01, 1}, kPending},
    {"ReadAbortOfAnotherObject",
     0x10,
     {0x10, 5, 0, 0x80, 0x18, 0x10, 0x01, 0x11, 0x00, 0x09, 0x06},
     kPending},
    {"ReadFirstSegmentOfAnotherObject",
     0x10,
     {0x10, 5, 0, 0x41, 0x01, 0x20, 0x00, 4, 0, 0, 0, 1, 2, 3, 4},
     kPending},
    {"ReadDataWithoutARecord", 0x10, {0x10, 5, 0}, kPending},
    {"ReadRecordTooShortToNameItsObject", 0x10, {0x10, 5, 0, 0x43, 0x00, 0x20}, kPending},
    {"WriteReplyNamingTheObject", 0x11, {0x11, 5, 0, 0x60, 0x00, 0x20, 0x00}, kOk},
    {"WriteReplyOfAnotherObject", 0x11, {0x11, 5, 0, 0x60, 0x01, 0x20, 0x00}, kPending},
    {"WriteReplyWithoutARecord", 0x11, {0x11, 5, 0}, kPending},
    {"WriteStatusReply", 0x11, {0x91, 5, 0, 0x00}, kOk},
};

class SdoReply : public ::testing::TestWithParam<SdoReplyCase> {};

TEST_P(SdoReply, CompletesOnlyTheRequestForTheObjectItNames) {
    CoreWorld world;
    const SdoReplyCase& c = GetParam();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    uint16_t respLen = 0;
    const uint8_t one = 0x55;
    auto call = [&] {
        return c.code == 0x10
                   ? SDOReadData(*world.state, 1, 5, 0x2000, 0, &length, data, 0)
                   : SDOWriteData(*world.state, 1, 5, 0x2000, 0, 1, &one, &respLen, data, 0);
    };
    ASSERT_EQ(call(), kSent);
    world.Reply(c.reply);
    EXPECT_EQ(call(), c.result);
}

INSTANTIATE_TEST_SUITE_P(Matching, SdoReply, ::testing::ValuesIn(kSdoReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that timed out, then a read of the next object: the first read's late reply must not
// be taken for the second's value.
TEST(Matching, LateSdoReplyOfATimedOutReadIsNotTheNextReadsValue) {
    CoreWorld world;
    SetFunctionTimeout(*world.state, 1, 20);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2100, 0, &length, data, 1), kTimeout);
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2101, 0, &length, data, 0), kSent);
    world.Reply({0x10, 5, 0, 0x43, 0x00, 0x21, 0x00, 0xAA, 0xAA, 0xAA, 0xAA});  // late
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2101, 0, &length, data, 0), kPending);
    world.Reply({0x10, 5, 0, 0x43, 0x01, 0x21, 0x00, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2101, 0, &length, data, 0), kOk);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{1, 2, 3, 4}));
}
Bytes EventReply(uint8_t flags, const Bytes& records) {
    Bytes p{0x40, 0x00, 0x00, flags};
    p.insert(p.end(), records.begin(), records.end());
    return p;
}

TEST(EventRecords, EachKindIsFiledIntoItsRing) {
    CoreWorld world;
    world.Reply(
        EventReply(0x7F, {
                             0x05,                                            // boot-up node 5
                             0x06, 1,    2,    3,    4,    5,    6,    7, 8,  // EMCY of node 6
                             0x07, 0x33,                                      // NMT error
                             0xAA, 0x00, 0x20, 0x01,                          // master read SDO
                             0x06, 0xBB, 0x10, 0x20, 0x02, 0xD1, 0xD2,        // write SDO, c=6
                             0x01, 0x02,                                      // remote PDO 0x201
                             0x81, 0x01, 0x03, 0xE1, 0xE2, 0xE3,              // Rx PDO 0x181
                         }));
    uint8_t ifNo = 0, node = 0, code = 0, sub = 0, len = 0;
    uint8_t bytes[8] = {};
    uint16_t index = 0, cobId = 0;
    EXPECT_EQ(GetEMCYData(*world.state, &ifNo, &node, bytes), kOk);
    EXPECT_EQ(ifNo, 1);
    EXPECT_EQ(node, 6);
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(GetNMTError(*world.state, &ifNo, &node, &code), kOk);
    EXPECT_EQ(node, 7);
    EXPECT_EQ(code, 0x33);
    EXPECT_EQ(GetMasterReadSDOEvent(*world.state, &ifNo, &index, &sub), kOk);
    EXPECT_EQ(index, 0x2000);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(GetMasterWriteSDOEvent(*world.state, &ifNo, &index, &sub, &len, bytes), kOk);
    EXPECT_EQ(index, 0x2010);
    EXPECT_EQ(sub, 2);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(Bytes(bytes, bytes + 2), (Bytes{0xD1, 0xD2}));
    EXPECT_EQ(GetMasterRemotePDOEvent(*world.state, &ifNo, &cobId), kOk);
    EXPECT_EQ(cobId, 0x201);
    EXPECT_EQ(GetMasterRxPDOEvent(*world.state, &ifNo, &cobId, &len, bytes), kOk);
    EXPECT_EQ(cobId, 0x181);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{0xE1, 0xE2, 0xE3}));
    EXPECT_EQ(world.state->Ring(EventKind::BootUp).Count(), 1u);
}

TEST(EventRecords, EmcyAndRxPdoFlagsFileOneRecordEach) {
    CoreWorld world;
    world.Reply(
        EventReply(0x21, {0x06, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 0x01, 0x03, 0xE1, 0xE2, 0xE3}));
    EXPECT_EQ(world.state->Ring(EventKind::Emcy).Count(), 1u);
    EXPECT_EQ(world.state->Ring(EventKind::MasterRxPdo).Count(), 1u);
    EXPECT_EQ(world.state->Ring(EventKind::NmtError).Count(), 0u);
}

TEST(EventRecords, ABrokenRecordEndsTheParseAndKeepsWhatCameBefore) {
    struct Case {
        const char* name;
        Bytes reply;
        unsigned emcy, writeSdo, rxPdo;
    } cases[] = {
        {"EMCY cut short", EventReply(0x20, {0x06, 1, 2, 3}), 0, 0, 0},
        {"write SDO count above 8", EventReply(0x24, {0x06, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}), 1,
         0, 0},
        {"write SDO count below 4", EventReply(0x24, {0x06, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0, 0, 0}), 1,
         0, 0},
        {"Rx PDO count above 8", EventReply(0x21, {0x06, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 0x01, 9}), 1,
         0, 0},
        {"Rx PDO data cut short",
         EventReply(0x05, {0x04, 0xBB, 0x10, 0x20, 0x02, 0x81, 0x01, 4, 1}), 0, 1, 0},
        {"no records at all", EventReply(0x7F, {}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreWorld world;
        world.Reply(c.reply);
        EXPECT_EQ(world.state->Ring(EventKind::Emcy).Count(), c.emcy);
        EXPECT_EQ(world.state->Ring(EventKind::MasterWriteSdo).Count(), c.writeSdo);
        EXPECT_EQ(world.state->Ring(EventKind::MasterRxPdo).Count(), c.rxPdo);
    }
}

TEST(EventRings, OverflowKeepsTheNewest255) {
    CoreWorld world;
    for (int i = 0; i < 300; ++i)
        world.Reply(EventReply(0x20, {static_cast<uint8_t>(i % 128), static_cast<uint8_t>(i),
                                      static_cast<uint8_t>(i >> 8), 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(world.state->Ring(EventKind::Emcy).Count(), 255u);
    uint8_t ifNo = 0, node = 0, bytes[8];
    for (int expected = 45; expected < 300; ++expected) {
        ASSERT_EQ(GetEMCYData(*world.state, &ifNo, &node, bytes), kOk);
        EXPECT_EQ(bytes[0] | (bytes[1] << 8), expected);
    }
    EXPECT_EQ(GetEMCYData(*world.state, &ifNo, &node, bytes), kNoData);
}

unsigned gEmcyCalls = 0;
void CountEmcy() {
    ++gEmcyCalls;
}

TEST(EventPass, CallbackOfAnInterfaceFiresForEventsOfAnother) {
    CoreWorld world;
    // Sets up a second interface, index 1, so that its event is taken in. The callback belongs to
    // interface 1, which is index 0, and the passes run for that index.
    world.transport.open[1] = true;
    world.state->MasterNodeId(1).store(0x7E);
    gEmcyCalls = 0;
    ASSERT_EQ(InstallEMCYISR(*world.state, 1, &CountEmcy), kOk);
    world.Reply(EventReply(0x20, {0x06, 1, 2, 3, 4, 5, 6, 7, 8}), 1);
    EventPass(*world.state, 0);
    EventPass(*world.state, 0);
    EXPECT_EQ(gEmcyCalls, 2u);  // fires on every pass while the ring is not empty
    uint8_t ifNo = 0, node = 0, bytes[8];
    EXPECT_EQ(GetEMCYData(*world.state, &ifNo, &node, bytes), kOk);
    EXPECT_EQ(ifNo, 2);  // the interface that reported it
    // The getter above took the last record, so this pass finds an empty ring and the count stays
    // at 2.
    EventPass(*world.state, 0);
    EXPECT_EQ(gEmcyCalls, 2u);
}

// One message serves two readers: the waiting request gets the payload from the flags byte on, so
// At(0) is 0x10, and the record for node 5 is still filed in its ring.
TEST(EventPass, PciEventReplyAlsoCompletesTheEventServiceSlot) {
    CoreWorld world(kPciTraits);
    const SlotKey key{0, cmd::EventPoll, 0};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x40}, true), kOk);
    world.Reply(EventReply(0x10, {0x05, 0x02}));
    Reply reply;
    ASSERT_EQ(WaitResult(*world.state, key, reply), kOk);
    EXPECT_EQ(reply.At(0), 0x10);
    EXPECT_EQ(world.state->Ring(EventKind::NmtError).Count(), 1u);
}

// The single byte repeats the command code but carries no key, so it must not complete the waiting
// request.
TEST(EventPass, SlotBuildIgnoresOneByteMessages) {
    CoreWorld world(kSlotTraits);
    const SlotKey key{0, cmd::GetMasterMode, 0x7F};
    ASSERT_EQ(SendRequest(*world.state, key, Bytes{0x07}, true), kOk);
    world.Reply({0x07});
    Reply reply;
    EXPECT_EQ(WaitResult(*world.state, key, reply), kPending);
}

}  // namespace
}  // namespace fieldbus::canopen
