// The firmware's node management in virtual time: segmented uploads and SDO aborts, node
// guarding and heartbeat monitoring, NMT states, node lists and scans, the last EMCY, and the
// SYNC and EMCY identifiers.
#include "tests/sim_canopen/firmware_fixture.h"

namespace fieldbus::sim::canopen {
namespace {

using testing::Firmware;

TEST_F(Firmware, UploadsLargeObjectsInSegmentsOnRequest) {
    Bytes value(2000);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7);
    fw.AttachNode(5).Dictionary().Define(0x2000, 0, datatype::kDomain, AccessType::ReadOnly, value);
    Init();
    Bytes first = Call({command::kSdoRead, 5, 0x00, 0x20, 0x00});
    ASSERT_EQ(first.size(), 255u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 11),
              (Bytes{0x10, 5, 0, 0x41, 0x00, 0x20, 0x00, 0xD0, 0x07, 0, 0}));
    Bytes received(first.begin() + 11, first.end());
    int segments = 1;
    while (received.size() < value.size()) {
        auto out = fw.Handle(Bytes{command::kNextSegment, 5}, now);
        ASSERT_EQ(out.size(), 1u);
        const Bytes& seg = out[0];
        ASSERT_GE(seg.size(), 12u);
        ASSERT_LE(seg.size() - 11, 244u);
        EXPECT_EQ(Bytes(seg.begin(), seg.begin() + 11),
                  (Bytes{0x10, 5, 0, 0x00, 0x00, 0x20, 0x00, 0xD0, 0x07, 0, 0}));
        received.insert(received.end(), seg.begin() + 11, seg.end());
        ++segments;
    }
    EXPECT_EQ(received, value);
    EXPECT_EQ(segments, 9);  // 8 x 244 + 48
    EXPECT_EQ(fw.Handle(Bytes{command::kNextSegment, 5}, now),
              (std::vector<Bytes>{{0xA2, 5, 0, status::kNoResult}}));
}

TEST_F(Firmware, SendsWholeValuesUpTo248BytesAndSegmentsAbove) {
    auto& od = fw.AttachNode(5).Dictionary();
    for (size_t size : {0, 1, 3, 4, 5, 248, 249, 1020})
        od.Define(static_cast<uint16_t>(0x3000 + size), 0, datatype::kOctetString,
                  AccessType::ReadOnly, Bytes(size, 0xAB));
    Init();
    struct Case {
        size_t size;
        uint8_t kind;
    };
    for (Case c : {Case{0, 0x42}, Case{1, 0x4F}, Case{3, 0x47}, Case{4, 0x43}, Case{5, 0x42},
                   Case{248, 0x42}, Case{249, 0x41}, Case{1020, 0x41}}) {
        SCOPED_TRACE(c.size);
        const uint16_t index = static_cast<uint16_t>(0x3000 + c.size);
        Bytes reply = Call({command::kSdoRead, 5, static_cast<uint8_t>(index),
                            static_cast<uint8_t>(index >> 8), 0});
        ASSERT_GE(reply.size(), 7u);
        EXPECT_EQ(reply[3], c.kind);
        if (c.kind == 0x41) {
            EXPECT_EQ(Le32(reply, 7), c.size);
            fw.Handle(Bytes{command::kSdoAbort, 5, 0, 0, 0, 0, 0, 0, 0}, now);  // drop the rest
        } else {
            EXPECT_EQ(reply.size(), 7 + c.size);
        }
    }
}

TEST_F(Firmware, AbortsSdoTransfersWithCia301Codes) {
    auto& od = fw.AttachNode(5).Dictionary();
    od.DefineNumber(0x2000, 0, datatype::kUnsigned16, AccessType::WriteOnly, 0);
    od.DefineNumber(0x2001, 1, datatype::kUnsigned32, AccessType::ReadOnly, 0);
    od.DefineNumber(0x2002, 0, datatype::kUnsigned8, AccessType::Const, 0);
    od.DefineNumber(0x2003, 0, datatype::kUnsigned16, AccessType::ReadWrite, 0);
    fw.AttachNode(6).SetState(NmtState::Stopped);
    Init();
    struct Case {
        const char* what;
        Bytes request;
        uint32_t abort;
    };
    auto write = [](uint8_t node, uint16_t index, uint8_t sub, Bytes data) {
        Bytes r = {command::kSdoWrite, node};
        PutLe16(r, index);
        r.push_back(sub);
        PutLe16(r, static_cast<uint16_t>(data.size()));
        r.insert(r.end(), data.begin(), data.end());
        return r;
    };
    const Case cases[] = {
        {"missing object", {command::kSdoRead, 5, 0x00, 0x40, 0}, abort_code::kNoObject},
        {"missing sub-index", {command::kSdoRead, 5, 0x01, 0x20, 2}, abort_code::kNoSubIndex},
        {"write-only", {command::kSdoRead, 5, 0x00, 0x20, 0}, abort_code::kWriteOnly},
        {"read-only", write(5, 0x2001, 1, {1, 2, 3, 4}), abort_code::kReadOnly},
        {"const", write(5, 0x2002, 0, {1}), abort_code::kReadOnly},
        {"too long", write(5, 0x2003, 0, {1, 2, 3}), abort_code::kLengthTooHigh},
        {"too short", write(5, 0x2003, 0, {1}), abort_code::kLengthTooLow},
        {"absent node", {command::kSdoRead, 9, 0x00, 0x10, 0}, abort_code::kTimeout},
        {"stopped node", {command::kSdoRead, 6, 0x00, 0x10, 0}, abort_code::kTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes reply = Call(c.request);
        ASSERT_EQ(reply.size(), 11u);
        EXPECT_EQ(reply[0], c.request[0]);
        EXPECT_EQ(reply[3], 0x80);
        EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 7),
                  Bytes(c.request.begin() + 2, c.request.begin() + 5));
        EXPECT_EQ(Le32(reply, 7), c.abort);
    }
    EXPECT_EQ(Call(write(5, 0x2003, 0, {0x34, 0x12})), (Bytes{0x11, 5, 0, 0x60, 0x03, 0x20, 0}));
    EXPECT_EQ(od.Number(0x2003, 0), 0x1234u);
}

TEST_F(Firmware, GuardingFailureRaisesOneNmtErrorUntilTheNodeAnswersAgain) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5);
    EventPoll();
    EXPECT_EQ(Call({command::kNmtGuarding, 5, 100, 0, 3}), (Bytes{0x8C, 5, 0, 0}));
    Advance(1000);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    node.SetOnline(false);
    Advance(299);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    Advance(1);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x10, 5, nmt_error::kGuardingTimeout}));
    Advance(5000);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    node.SetOnline(true);
    Advance(100);
    node.SetOnline(false);
    Advance(400);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x10, 5, nmt_error::kGuardingTimeout}));
    // Guard time 0 ends guarding.
    EXPECT_EQ(Call({command::kNmtGuarding, 5, 0, 0, 3}), (Bytes{0x8C, 5, 0, 0}));
    node.SetOnline(true);
    Advance(100);
    node.SetOnline(false);
    Advance(10000);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
}

TEST_F(Firmware, HeartbeatConsumerNoticesASilentNode) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5, /*producer*/ 100, /*consumer*/ 250);
    EXPECT_EQ(node.HeartbeatProducerMs(), 100);
    EventPoll();
    Advance(2000);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    node.SetOnline(false);
    Advance(300);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x10, 5, nmt_error::kHeartbeatTimeout}));
    // NMTHeartbeat: a producer slower than the consumer time fails between its beats.
    node.SetOnline(true);
    EXPECT_EQ(Call({command::kNmtHeartbeat, 5, 0xF4, 0x01, 100, 0}), (Bytes{0x8D, 5, 0, 0}));
    EXPECT_EQ(node.HeartbeatProducerMs(), 500);
    Advance(150);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x10, 5, nmt_error::kHeartbeatTimeout}));
}

TEST_F(Firmware, ChangesAndReportsNmtStates) {
    SimNode& a = fw.AttachNode(5);
    SimNode& b = fw.AttachNode(6);
    a.Dictionary().DefineNumber(0x2000, 0, datatype::kUnsigned8, AccessType::ReadWrite, 7);
    Init();
    EXPECT_EQ(Call({command::kNmtGetState, 5}), (Bytes{0x0F, 5, 0, 0x7F}));
    Start(5);
    EXPECT_EQ(Call({command::kNmtGetState, 5}), (Bytes{0x0F, 5, 0, 0x05}));
    EXPECT_EQ(Call({command::kNmtChangeState, 0, nmt_command::kStop}), (Bytes{0x8E, 0, 0, 0}));
    EXPECT_EQ(a.State(), NmtState::Stopped);
    EXPECT_EQ(b.State(), NmtState::Stopped);
    EXPECT_EQ(Call({command::kNmtGetState, 9}), (Bytes{0x8F, 9, 0, status::kNoAnswer}));
    a.Dictionary().SetNumber(0x2000, 0, 99);
    EventPoll();
    EXPECT_EQ(Call({command::kNmtChangeState, 5, nmt_command::kResetNode}), (Bytes{0x8E, 5, 0, 0}));
    EXPECT_EQ(a.State(), NmtState::PreOperational);
    EXPECT_EQ(a.Dictionary().Number(0x2000, 0), 7u);
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x40, 5}));
}

TEST_F(Firmware, ListsAndScansNodes) {
    fw.AttachNode(1);
    fw.AttachNode(9);
    fw.AttachNode(127).SetOnline(false);
    Init();
    Add(9);
    EXPECT_EQ(Call({command::kAddNode, 20, add_mode::kAddOnly, 0, 0, 0, 0}),
              (Bytes{0x8A, 20, 0, 0}));
    Bytes list = Call({command::kGetNodeList}, 0);
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list[3 + 1], 0x02);  // node 9
    EXPECT_EQ(list[3 + 2], 0x10);  // node 20
    Bytes scan = Call({command::kScanNode, 1, 127}, 0);
    ASSERT_EQ(scan.size(), 19u);
    EXPECT_EQ(scan[3 + 0], 0x02);   // node 1
    EXPECT_EQ(scan[3 + 1], 0x02);   // node 9
    EXPECT_EQ(scan[3 + 15], 0x00);  // node 127 is offline
    EXPECT_EQ(Call({command::kRemoveNode, 9}), (Bytes{0x8B, 9, 0, 0}));
    EXPECT_EQ(fw.ListedNodes(), (std::vector<uint8_t>{20}));
}

TEST_F(Firmware, ReadLastEmcyReportsNoneNewThenSeen) {
    fw.AttachNode(5);
    Init();
    Add(5);
    EXPECT_EQ(Call({command::kReadLastEmcy, 5}), (Bytes{0x1B, 5, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    fw.RaiseEmcy(5, {0x10, 0x81, 0x11, 0, 0, 0, 0, 1});
    EXPECT_EQ(Call({command::kReadLastEmcy, 5}),
              (Bytes{0x1B, 5, 0, 1, 0x10, 0x81, 0x11, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Call({command::kReadLastEmcy, 5}),
              (Bytes{0x1B, 5, 0, 0, 0x10, 0x81, 0x11, 0, 0, 0, 0, 1}));
    EXPECT_EQ(fw.Node(5)->Dictionary().Number(0x1001, 0), 0x11u);
    // A node outside the node list is not heard.
    fw.AttachNode(6);
    EXPECT_FALSE(fw.RaiseEmcy(6, {1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Firmware, SetsAndReadsSyncAndEmcyIdentifiers) {
    SimNode& node = fw.AttachNode(5);
    Init();
    EXPECT_EQ(Call({command::kGetSyncId, 5}), (Bytes{0x19, 5, 0, 0x80, 0}));
    EXPECT_EQ(Call({command::kGetEmcyId, 5}), (Bytes{0x1A, 5, 0, 0x85, 0}));
    EXPECT_EQ(Call({command::kChangeSyncId, 5, 0x81, 0}), (Bytes{0x97, 5, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x1005, 0), 0x81u);
    EXPECT_EQ(Call({command::kSetEmcyList, 5, 0x90, 0}),
              (Bytes{0x9F, 5, 0, status::kNodeNotListed}));
    Add(5);
    EXPECT_EQ(Call({command::kSetEmcyList, 5, 0x90, 0}), (Bytes{0x9F, 5, 0, 0}));
    EXPECT_EQ(Call({command::kSetSyncList, 5, 0x80, 0}), (Bytes{0x9E, 5, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->emcyCobId, 0x90);
    EXPECT_EQ(fw.Configuration(5)->syncCobId, 0x80);
    EXPECT_EQ(Call({command::kGetEmcyId, 5}), (Bytes{0x1A, 5, 0, 0x90, 0}));
    node.Dictionary().Define(0x1014, 0, datatype::kUnsigned32, AccessType::ReadOnly,
                             LeBytes(0x85, 4));
    EXPECT_EQ(Call({command::kChangeEmcyId, 5, 0x91, 0}), (Bytes{0x98, 5, 0, status::kSdoAborted}));
}

}  // namespace
}  // namespace fieldbus::sim::canopen
