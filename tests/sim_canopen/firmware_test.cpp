// The firmware model fed with request payloads in virtual time: result polls and busy answers,
// reply forms, segmented uploads, SDO aborts, NMT and node monitoring, events, PDOs, SYNC, the
// master as responder, and the push mode of the PCI and slot builds.
#include "sim/canopen/firmware.h"

#include <gtest/gtest.h>

namespace fieldbus::sim::canopen {
namespace {

constexpr uint8_t kMaster = 0x7F;

Bytes Cob(uint8_t code, uint16_t cob, Bytes rest = {}) {
    Bytes r = {code, static_cast<uint8_t>(cob), static_cast<uint8_t>(cob >> 8)};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

Bytes PdoListRequest(uint8_t node, uint16_t cob, uint8_t rxtx, uint16_t number, uint8_t type,
                     uint16_t timer, const std::vector<uint32_t>& entries) {
    Bytes r = {command::kInstallPdoList, node};
    PutLe16(r, cob);
    r.push_back(rxtx);
    PutLe16(r, number);
    r.push_back(type);
    PutLe16(r, timer);
    r.push_back(static_cast<uint8_t>(entries.size()));
    for (uint32_t e : entries) PutLe32(r, e);
    return r;
}

class Firmware : public ::testing::Test {
  protected:
    explicit Firmware(FirmwareConfig config = {}) : fw(config) {}

    // Sends the request and polls for its result, one virtual millisecond per busy answer.
    Bytes Call(const Bytes& request, uint16_t key) {
        Send(request);
        return Poll(request[0], key);
    }
    Bytes Call(const Bytes& request) { return Call(request, request.size() > 1 ? request[1] : 0); }
    Bytes CallCob(const Bytes& request) { return Call(request, Le16(request, 1)); }
    Bytes Poll(uint8_t code, uint16_t key) {
        for (int i = 0; i < 10000; ++i) {
            Bytes poll = {command::kResultPoll, code, static_cast<uint8_t>(key)};
            if (code >= 0x30 && code <= 0x39) poll.push_back(static_cast<uint8_t>(key >> 8));
            auto out = fw.Handle(poll, now);
            EXPECT_EQ(out.size(), 1u);
            if (out.empty()) return {};
            if ((out[0][0] & 0x80) == 0 || out[0].back() != status::kBusy) return out[0];
            now += 1;
        }
        ADD_FAILURE() << "still busy";
        return {};
    }
    void Send(const Bytes& request) { EXPECT_TRUE(fw.Handle(request, now).empty()); }
    Bytes EventPoll() {
        auto out = fw.Handle(Bytes{command::kEventPoll}, now);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? Bytes{} : out[0];
    }
    void Advance(uint64_t ms) {
        now += ms;
        EXPECT_TRUE(fw.Advance(now).empty());
    }
    void Init(uint8_t master = kMaster) {
        ASSERT_EQ(Call({command::kInitMaster, master, 3}), (Bytes{0x82, master, 0, 0}));
    }
    void Add(uint8_t node, uint16_t v1 = 0, uint16_t v2 = 0) {
        ASSERT_EQ(Call({command::kAddNode, node, add_mode::kConfigure, static_cast<uint8_t>(v1),
                        static_cast<uint8_t>(v1 >> 8), static_cast<uint8_t>(v2),
                        static_cast<uint8_t>(v2 >> 8)}),
                  (Bytes{0x8A, node, 0, 0}));
    }
    void Start(uint8_t node) {
        ASSERT_EQ(Call({command::kNmtChangeState, node, nmt_command::kStart}),
                  (Bytes{0x8E, node, 0, 0}));
    }
    // Transmit PDO 1 of `node` on `cob`, mapping 0x6000 sub 1 (8 bits) and 0x6001 sub 0 (16 bits).
    void InstallTxPdo(uint8_t node, uint16_t cob, uint8_t type, uint16_t timer = 0) {
        SimNode* n = fw.Node(node);
        n->Dictionary().DefineNumber(0x6000, 1, datatype::kUnsigned8, AccessType::ReadOnly, 0x11,
                                     true);
        n->Dictionary().DefineNumber(0x6001, 0, datatype::kUnsigned16, AccessType::ReadOnly, 0x2233,
                                     true);
        Bytes r = PdoListRequest(node, cob, 1, 1, type, timer, {0x60000108, 0x60010010});
        ASSERT_EQ(Call(r), (Bytes{0x9C, node, 0, 0}));
    }
    void InstallRxPdo(uint8_t node, uint16_t cob) {
        fw.Node(node)->Dictionary().DefineNumber(0x6200, 1, datatype::kUnsigned16,
                                                 AccessType::ReadWrite, 0, true);
        Bytes r = PdoListRequest(node, cob, 0, 1, 255, 0, {0x62000110});
        ASSERT_EQ(Call(r), (Bytes{0x9C, node, 0, 0}));
    }

    CanopenFirmware fw;
    uint64_t now = 0;
};

TEST_F(Firmware, AnswersTheExampleExchange) {
    fw.AttachNode(5).Dictionary().DefineNumber(0x1018, 1, datatype::kUnsigned32,
                                               AccessType::ReadOnly, 0xD3D2D1D0);
    Init();
    fw.SetCommandDuration(command::kSdoRead, 3);
    Send({0x10, 0x05, 0x18, 0x10, 0x01});
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
              (std::vector<Bytes>{{0x90, 0x05, 0x00, 0x28}}));
    now += 3;
    EXPECT_EQ(
        fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
        (std::vector<Bytes>{{0x10, 0x05, 0x00, 0x43, 0x18, 0x10, 0x01, 0xD0, 0xD1, 0xD2, 0xD3}}));
    // Collected once; a second poll finds nothing to report.
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
              (std::vector<Bytes>{{0x90, 0x05, 0x00, status::kNoResult}}));
    Send({0x0A, 0x05, 0x00, 0, 0, 0, 0});
    now += 100;
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x0A, 0x05}, now),
              (std::vector<Bytes>{{0x8A, 0x05, 0x00, 0x00}}));
}

TEST_F(Firmware, BusyForAsLongAsTheCommandIsConfiguredToRun) {
    fw.AttachNode(5);
    Init();
    fw.SetCommandDuration(command::kAddNode, 50);
    Send({command::kAddNode, 5, add_mode::kCheck, 0, 0, 0, 0});
    const uint64_t sent = now;
    for (uint64_t t : {0, 1, 49}) {
        now = sent + t;
        EXPECT_EQ(fw.Handle(Bytes{0x60, 0x0A, 5}, now),
                  (std::vector<Bytes>{{0x8A, 5, 0, status::kBusy}}));
    }
    now = sent + 50;
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x0A, 5}, now), (std::vector<Bytes>{{0x8A, 5, 0, 0}}));
    EXPECT_EQ(fw.ListedNodes(), (std::vector<uint8_t>{5}));
    // A node that does not answer keeps the firmware waiting its no-answer time, then fails.
    fw.SetCommandDuration(command::kAddNode, 0);
    fw.Config().noAnswerMs = 30;
    Send({command::kAddNode, 9, add_mode::kCheck, 0, 0, 0, 0});
    now += 29;
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x0A, 9}, now),
              (std::vector<Bytes>{{0x8A, 9, 0, status::kBusy}}));
    now += 1;
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x0A, 9}, now),
              (std::vector<Bytes>{{0x8A, 9, 0, status::kNoAnswer}}));
}

TEST_F(Firmware, KeysRepliesAsTheHostWaitsForThem) {
    Init(0x21);
    fw.SetCanStatus({1, 0x60, 0x02, 0});
    // GetCANStatus is sent with 0x00 but answered under the master's node id.
    Send({command::kGetCanStatus, 0x00});
    EXPECT_EQ(Poll(command::kGetCanStatus, 0x21), (Bytes{0x27, 0x21, 0, 1, 0x60, 0x02, 0}));
    EXPECT_EQ(Call({command::kGetFirmwareVersion}, 0x21), (Bytes{0x05, 0x21, 0, 0x05, 0x01}));
    EXPECT_EQ(Call({command::kSetMasterMode, 1}, 0x21), (Bytes{0x86, 0x21, 0, 0}));
    EXPECT_EQ(Call({command::kGetMasterMode}, 0x21), (Bytes{0x07, 0x21, 0, 1}));
    EXPECT_EQ(Call({command::kSetMasterMode, 7}, 0x21),
              (Bytes{0x86, 0x21, 0, status::kInvalidArgument}));
    // COB-ID commands answer in the five-byte status form; ChangePDOID under the new COB-ID.
    EXPECT_EQ(CallCob(Cob(command::kPdoTxType, 0x181, {1})),
              (Bytes{0xB5, 0x81, 0x01, 0, status::kNoSuchPdo}));
    Send(Cob(command::kChangePdoId, 0x181, {0x82, 0x01}));
    EXPECT_EQ(Poll(command::kChangePdoId, 0x182), (Bytes{0xB2, 0x82, 0x01, 0, status::kNoSuchPdo}));
    // Network-wide commands under key 0.
    EXPECT_EQ(Call({command::kGetNodeList}, 0),
              (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Call({command::kResponseMasterPdo, 0x81, 0x01, 0}, 0),
              (Bytes{0xC2, 0, 0, status::kNoRequestPending}));
}

TEST_F(Firmware, RefusesWhatItCannotCarryOut) {
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    fw.AttachNode(5);
    EXPECT_EQ(Call({command::kAddNode, 5, 0, 0, 0, 0, 0}),
              (Bytes{0x8A, 5, 0, status::kNotInitialised}));
    EXPECT_EQ(Call({command::kInitMaster, 1, kBitRateCodeCount}),
              (Bytes{0x82, 1, 0, status::kInvalidArgument}));
    Init();
    const Case cases[] = {
        {"short request", {command::kNmtChangeState, 5}, {0x8E, 5, 0, status::kInvalidArgument}},
        {"long request", {command::kRemoveNode, 5, 0}, {0x8B, 5, 0, status::kInvalidArgument}},
        {"unused code", {0x21, 5}, {0xA1, 5, 0, status::kUnknownCommand}},
        {"node id 0",
         {command::kAddNode, 0, 0, 0, 0, 0, 0},
         {0x8A, 0, 0, status::kInvalidArgument}},
        {"master's own id",
         {command::kAddNode, kMaster, 0, 0, 0, 0, 0},
         {0x8A, kMaster, 0, status::kInvalidArgument}},
        {"bad add mode",
         {command::kAddNode, 5, 3, 0, 0, 0, 0},
         {0x8A, 5, 0, status::kInvalidArgument}},
        {"bad NMT state", {command::kNmtChangeState, 5, 3}, {0x8E, 5, 0, status::kInvalidArgument}},
        {"not listed", {command::kNmtGuarding, 5, 100, 0, 3}, {0x8C, 5, 0, status::kNodeNotListed}},
        {"remove unlisted", {command::kRemoveNode, 5}, {0x8B, 5, 0, status::kNodeNotListed}},
        {"scan range", {command::kScanNode, 9, 3}, {0x88, 0, 0, status::kInvalidArgument}},
        {"too many PDOs", {command::kGetMultiPdoData, 26}, {0xA4, 0, 0, status::kInvalidArgument}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.request, c.reply[1]), c.reply);
    }
    // A poll of a command that was never sent, and a poll of a code without a status form.
    EXPECT_EQ(Poll(command::kNmtGetState, 9), (Bytes{0x8F, 9, 0, status::kNoResult}));
    EXPECT_TRUE(fw.Handle(Bytes{0x60, 0x50, 0}, now).empty());
    EXPECT_TRUE(fw.Handle(Bytes{0x60, 0x31, 0x81}, now).empty());  // COB-ID key needs two bytes
}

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

TEST_F(Firmware, ReportsEventsOneOfEachKindPerPollInFlagOrder) {
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    Init(0x10);
    fw.AttachNode(5);
    Add(5);
    ASSERT_TRUE(fw.RaiseEmcy(5, {0x10, 0x82, 0x11, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(fw.RaiseEmcy(5, {0x00, 0x50, 0x01, 0, 0, 0, 0, 9}));
    ASSERT_TRUE(fw.RequestMasterSdoRead(0x2000, 1));
    ASSERT_TRUE(fw.RequestMasterSdoWrite(0x2001, 2, Bytes{0xAA, 0xBB}));
    ASSERT_TRUE(fw.RequestMasterRemotePdo(0x190));
    ASSERT_TRUE(fw.SendMasterRxPdo(0x210, Bytes{1, 2, 3}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0,    0,    0x6F,
                                  5,                                            // boot-up of node 5
                                  5,    0x10, 0x82, 0x11, 1, 2,    3,    4, 5,  // the first EMCY
                                  0x40, 0x00, 0x20, 1,                          // master read SDO
                                  6,    0x2B, 0x01, 0x20, 2, 0xAA, 0xBB,        // master write SDO
                                  0x90, 0x01,                                   // master remote PDO
                                  0x10, 0x02, 3,    1,    2, 3}));              // master Rx PDO
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x20, 5, 0x00, 0x50, 0x01, 0, 0, 0, 0, 9}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    EXPECT_EQ(fw.PendingEvents(), 0u);
}

TEST_F(Firmware, KeepsOnlyTheNewestEventsItHasRoomFor) {
    fw.Config().eventCapacity = 3;
    fw.AttachNode(5);
    Init();
    Add(5);
    EventPoll();  // the boot-up
    for (uint8_t i = 0; i < 5; ++i) fw.RaiseEmcy(5, {i, 0, 0, 0, 0, 0, 0, 0});
    for (uint8_t i = 2; i < 5; ++i)
        EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x20, 5, i, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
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

TEST_F(Firmware, KeepsThePdoConfigurationOfTheNodeList) {
    SimNode& node = fw.AttachNode(5);
    node.Dictionary().DefineNumber(0x1800, 1, datatype::kUnsigned32, AccessType::ReadWrite,
                                   0x80000185);
    node.Dictionary().DefineNumber(0x1800, 2, datatype::kUnsigned8, AccessType::ReadWrite, 255);
    node.Dictionary().DefineNumber(0x1A00, 0, datatype::kUnsigned8, AccessType::ReadWrite, 0);
    node.Dictionary().DefineNumber(0x1A00, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0);
    node.Dictionary().DefineNumber(0x1A00, 2, datatype::kUnsigned32, AccessType::ReadWrite, 0);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 1, 0);
    InstallRxPdo(5, 0x205);
    Bytes second = {command::kInstallPdoList, 5, 0x85, 0x02, 1, 2, 0, 254, 0x64, 0, 0};
    EXPECT_EQ(Call(second), (Bytes{0x9C, 5, 0, 0}));
    const NodeConfig* config = fw.Configuration(5);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->addMode, add_mode::kConfigure);
    ASSERT_EQ(config->txPdos.size(), 2u);
    EXPECT_EQ(config->txPdos[0].number, 1);
    EXPECT_EQ(config->txPdos[0].cobId, 0x185);
    EXPECT_EQ(config->txPdos[0].transmissionType, 1);
    EXPECT_EQ(config->txPdos[0].Entries(), (std::vector<uint32_t>{0x60000108, 0x60010010}));
    EXPECT_TRUE(config->txPdos[0].fromList);
    EXPECT_EQ(config->txPdos[1].eventTimer, 100);
    ASSERT_EQ(config->rxPdos.size(), 1u);
    EXPECT_EQ(config->rxPdos[0].cobId, 0x205);
    // Installing writes the node's own communication and mapping objects.
    EXPECT_EQ(node.Dictionary().Number(0x1800, 1), 0x185u);
    EXPECT_EQ(node.Dictionary().Number(0x1800, 2), 1u);
    EXPECT_EQ(node.Dictionary().Number(0x1A00, 0), 2u);
    EXPECT_EQ(node.Dictionary().Number(0x1A00, 2), 0x60010010u);

    EXPECT_EQ(Call({command::kGetTxPdoIds, 5}), (Bytes{0x16, 5, 0, 0x85, 0x01, 0x85, 0x02}));
    EXPECT_EQ(Call({command::kGetRxPdoIds, 5}), (Bytes{0x15, 5, 0, 0x05, 0x02}));
    EXPECT_EQ(CallCob(Cob(command::kGetPdoMapInfo, 0x185)),
              (Bytes{0x37, 0x85, 0x01, 0, 1, 0, 1, 1, 0, 0, 2, 0x08, 0x01, 0x00, 0x60, 0x10, 0x00,
                     0x01, 0x60}));
    EXPECT_EQ(CallCob(Cob(command::kPdoEventTimer, 0x285, {0xC8, 0})),
              (Bytes{0xB6, 0x85, 0x02, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[1].eventTimer, 200);
    EXPECT_EQ(CallCob(Cob(command::kPdoUseEntry, 0x185, {1})), (Bytes{0xB4, 0x85, 0x01, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[0].entryCount, 1);
    Bytes dynamic = {command::kDynamicPdo, 5, 0x85, 0x01, 1, 3};
    PutLe32(dynamic, 0x60020008);
    EXPECT_EQ(Call(dynamic, 0x185), (Bytes{0xB3, 0x85, 0x01, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[0].Entries(),
              (std::vector<uint32_t>{0x60000108, 0x60010010, 0x60020008}));
    Send(Cob(command::kChangePdoId, 0x285, {0x86, 0x02}));
    EXPECT_EQ(Poll(command::kChangePdoId, 0x286), (Bytes{0xB2, 0x86, 0x02, 0, 0}));
    EXPECT_EQ(Call({command::kRemovePdoList, 5, 2, 0, 1}), (Bytes{0x9D, 5, 0, 0}));
    EXPECT_EQ(Call({command::kRemovePdoList, 5, 2, 0, 1}), (Bytes{0x9D, 5, 0, status::kNoSuchPdo}));
    EXPECT_EQ(fw.Configuration(5)->txPdos.size(), 1u);
    // AddNode in configuration mode starts the node's set-up afresh.
    Add(5);
    EXPECT_TRUE(fw.Configuration(5)->txPdos.empty());
    EXPECT_TRUE(fw.Configuration(5)->rxPdos.empty());
}

TEST_F(Firmware, InstallPdoTakesTheNodesOwnSetUp) {
    SimNode& node = fw.AttachNode(5);
    auto& od = node.Dictionary();
    od.DefineNumber(0x1801, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0x285);
    od.DefineNumber(0x1801, 2, datatype::kUnsigned8, AccessType::ReadWrite, 254);
    od.DefineNumber(0x1801, 5, datatype::kUnsigned16, AccessType::ReadWrite, 50);
    od.DefineNumber(0x1A01, 0, datatype::kUnsigned8, AccessType::ReadWrite, 1);
    od.DefineNumber(0x1A01, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0x60000108);
    Init();
    Add(5);
    EXPECT_EQ(Call({command::kInstallPdo, 5, 0x85, 0x02, 1, 2, 0}), (Bytes{0x93, 5, 0, 0}));
    const PdoConfig* pdo = fw.Configuration(5)->Pdo(true, 2);
    ASSERT_NE(pdo, nullptr);
    EXPECT_EQ(pdo->transmissionType, 254);
    EXPECT_EQ(pdo->eventTimer, 50);
    EXPECT_EQ(pdo->Entries(), (std::vector<uint32_t>{0x60000108}));
    EXPECT_FALSE(pdo->fromList);
    EXPECT_EQ(Call({command::kInstallPdo, 5, 0x00, 0x08, 1, 3, 0}),
              (Bytes{0x93, 5, 0, status::kInvalidArgument}));
}

TEST_F(Firmware, DeliversPdoDataOnRequestSyncTimerAndChange) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 2);  // every second SYNC
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)), (Bytes{0x38, 0x85, 0x01, 0, 0xFF}));
    // Pre-operational: no PDO.
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x185)),
              (Bytes{0xB1, 0x85, 0x01, 0, status::kNoAnswer}));
    Start(5);
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x185)),
              (Bytes{0x31, 0x85, 0x01, 0, 0x11, 0x33, 0x22}));
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x11, 0x33, 0x22}));
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 0, 0x11, 0x33, 0x22}));
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x186)),
              (Bytes{0xB1, 0x86, 0x01, 0, status::kNoSuchPdo}));

    // Cyclic SYNC every 10 ms: the PDO goes out on every second one.
    node.Dictionary().SetNumber(0x6001, 0, 0x4455);
    EXPECT_EQ(CallCob(Cob(command::kSendSyncMsg, 0x80, {10, 0, 0, 0, 0, 0})),
              (Bytes{0xB9, 0x80, 0, 0, 0}));
    Advance(10);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 0, 0x11, 0x33, 0x22}));
    Advance(10);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x11, 0x55, 0x44}));

    // Event-driven: sent when the data change, and by its event timer.
    EXPECT_EQ(CallCob(Cob(command::kPdoTxType, 0x185, {255})), (Bytes{0xB5, 0x85, 0x01, 0, 0}));
    EXPECT_TRUE(fw.SetPdoData(0x185, Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(node.Dictionary().Number(0x6001, 0), 0x0302u);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x01, 0x02, 0x03}));
    EXPECT_EQ(CallCob(Cob(command::kPdoEventTimer, 0x185, {50, 0})),
              (Bytes{0xB6, 0x85, 0x01, 0, 0}));
    node.Dictionary().SetNumber(0x6000, 1, 0x99);
    Advance(50);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x99, 0x02, 0x03}));
    EXPECT_FALSE(fw.SetPdoData(0x186, Bytes{1}));
}

TEST_F(Firmware, AnimatedPdoDataChangeOverTime) {
    fw.AttachNode(5);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 254);
    Start(5);
    ASSERT_TRUE(fw.AnimatePdo(0x185, 20));
    Advance(20);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 1, 0, 0}));
    Advance(40);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 3, 0, 0}));
    EXPECT_FALSE(fw.AnimatePdo(0x999, 20));
}

TEST_F(Firmware, GetMultiPdoDataReportsFlagsLengthsAndData) {
    fw.AttachNode(5);
    fw.AttachNode(6);
    Init();
    Add(5);
    Add(6);
    InstallTxPdo(5, 0x185, 254);
    InstallTxPdo(6, 0x186, 254);
    Start(0);
    CallCob(Cob(command::kPdoRemote, 0x185));
    EXPECT_EQ(Call({command::kSetPdoRemotePolling, 1, 0x86, 0x01, 10, 0}, 0),
              (Bytes{0xA3, 0, 0, 0}));
    Advance(10);
    Bytes reply = Call({command::kGetMultiPdoData, 3, 0x85, 0x01, 0x86, 0x01, 0x87, 0x01}, 0);
    EXPECT_EQ(reply,
              (Bytes{0x24, 0, 0, 3, 1, 1, 0xFF, 3, 3, 0, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22}));
    reply = Call({command::kGetMultiPdoData, 1, 0x85, 0x01}, 0);
    EXPECT_EQ(reply, (Bytes{0x24, 0, 0, 1, 0, 3, 0x11, 0x33, 0x22}));
}

TEST_F(Firmware, PdoWriteReachesTheMappedObjectsOfTheNode) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5);
    InstallRxPdo(5, 0x205);
    Start(5);
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 2, 0xCD, 0xAB})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0xABCDu);
    EXPECT_EQ(fw.LastWrittenPdo(0x205), (Bytes{0xCD, 0xAB}));
    // Held for the next SYNC when the byte parameter asks for it.
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {1, 2, 0x01, 0x02})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0xABCDu);
    EXPECT_EQ(CallCob(Cob(command::kSendSyncMsg, 0x80, {0, 0, 0, 0, 0, 0})),
              (Bytes{0xB9, 0x80, 0, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0x0201u);
    // Shorter than the mapping: the node refuses it with an EMCY.
    EventPoll();
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 1, 0xFF})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x20, 5, 0x10, 0x82, 0x11, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x206, {0, 1, 0xFF})),
              (Bytes{0xB0, 0x06, 0x02, 0, status::kNoSuchPdo}));
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
              (Bytes{0xB0, 0x05, 0x02, 0, status::kInvalidArgument}));
}

TEST_F(Firmware, KeepsFiveCyclicSyncEntries) {
    Init();
    auto sync = [&](uint16_t cob, uint16_t period, uint32_t count) {
        Bytes r = Cob(command::kSendSyncMsg, cob);
        PutLe16(r, period);
        PutLe32(r, count);
        return CallCob(r).back();
    };
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(sync(static_cast<uint16_t>(0x80 + i), 100, i == 0 ? 3 : 0), status::kOk);
    EXPECT_EQ(sync(0x90, 100, 0), status::kTableFull);
    EXPECT_EQ(sync(0x81, 50, 0), status::kOk);  // the same COB-ID updates its entry
    Bytes info = Call({command::kGetCyclicSyncInfo}, 0);
    ASSERT_EQ(info.size(), 43u);
    EXPECT_EQ(Bytes(info.begin() + 3, info.begin() + 19),
              (Bytes{0x80, 0, 100, 0, 3, 0, 0, 0, 0x81, 0, 50, 0, 0, 0, 0, 0}));
    Advance(100);
    EXPECT_EQ(fw.SyncEntries()[0].count, 2u);
    Advance(200);
    EXPECT_EQ(fw.SyncEntries()[0].cobId, 0);  // ran out and freed its entry
    EXPECT_EQ(sync(0x90, 100, 0), status::kOk);
    EXPECT_EQ(sync(0x81, 0, 0), status::kOk);  // period 0: one SYNC, entry removed
    EXPECT_EQ(fw.SyncEntries()[1].cobId, 0);
}

TEST_F(Firmware, MasterAnswersRequestsAddressedToIt) {
    Init(0x10);
    ASSERT_TRUE(fw.RequestMasterSdoRead(0x2000, 1));
    ASSERT_TRUE(fw.RequestMasterSdoWrite(0x2001, 0, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(fw.RequestMasterRemotePdo(0x190));
    EXPECT_FALSE(fw.RequestMasterSdoWrite(0x2001, 0, Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x4B, 0x00, 0x20, 1, 0x34, 0x12, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, 0}));
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x4B, 0x00, 0x20, 1, 0x34, 0x12, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, status::kNoRequestPending}));
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x60, 0x01, 0x20, 0, 0, 0, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, 0}));
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x33, 0x01, 0x20, 0, 0, 0, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, status::kInvalidArgument}));
    EXPECT_EQ(Call({command::kResponseMasterPdo, 0x90, 0x01, 2, 7, 8}, 0), (Bytes{0xC2, 0, 0, 0}));
    auto answers = fw.TakeMasterAnswers();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].kind, MasterAnswer::Kind::SdoRead);
    EXPECT_EQ(answers[0].index, 0x2000);
    EXPECT_EQ(answers[0].data, (Bytes{0x34, 0x12}));
    EXPECT_EQ(answers[1].kind, MasterAnswer::Kind::SdoWrite);
    EXPECT_EQ(answers[2].kind, MasterAnswer::Kind::RemotePdo);
    EXPECT_EQ(answers[2].data, (Bytes{7, 8}));
    // A master without a node id of its own is not addressed.
    Call({command::kInitMaster, 0, 3});
    EXPECT_FALSE(fw.RequestMasterSdoRead(0x2000, 1));
    EXPECT_FALSE(fw.SendMasterRxPdo(0x210, Bytes{1}));
}

TEST_F(Firmware, ListenOnlyModeSendsNothingOnTheBus) {
    fw.AttachNode(5);
    Init();
    Call({command::kSetMasterMode, master_mode::kListenOnly}, kMaster);
    EXPECT_EQ(Call({command::kSdoRead, 5, 0x00, 0x10, 0}),
              (Bytes{0x90, 5, 0, status::kListenOnly}));
    EXPECT_EQ(Call({command::kNmtChangeState, 5, 1}), (Bytes{0x8E, 5, 0, status::kListenOnly}));
    EXPECT_EQ(Call({command::kAddNode, 5, 0, 0, 0, 0, 0}), (Bytes{0x8A, 5, 0, 0}));
}

TEST_F(Firmware, ShutdownForgetsTheMastersState) {
    fw.AttachNode(5);
    Init();
    Add(5);
    fw.SetCommandDuration(command::kSdoRead, 100);
    Send({command::kSdoRead, 5, 0x00, 0x10, 0});
    Send({command::kShutdownMaster});
    EXPECT_FALSE(fw.MasterInitialised());
    EXPECT_TRUE(fw.ListedNodes().empty());
    now += 100;
    EXPECT_EQ(Poll(command::kSdoRead, 5), (Bytes{0x90, 5, 0, status::kNoResult}));
    EXPECT_EQ(Call({command::kRemoveNode, 5}), (Bytes{0x8B, 5, 0, status::kNotInitialised}));
    Init(3);
    EXPECT_EQ(Call({command::kRemoveNode, 5}), (Bytes{0x8B, 5, 0, status::kNodeNotListed}));
    EXPECT_EQ(fw.MasterNodeId(), 3);
    EXPECT_EQ(fw.BitRateCode(), 3);
    EXPECT_EQ(BitRateKbit(fw.BitRateCode()), 125u);
}

class PushFirmware : public Firmware {
  protected:
    static FirmwareConfig Push() {
        FirmwareConfig c;
        c.mode = ReplyMode::PushWhenDone;
        return c;
    }
    PushFirmware() : Firmware(Push()) {}
};

TEST_F(PushFirmware, PushesEveryReplyWhenTheCommandIsDone) {
    fw.AttachNode(5);
    EXPECT_TRUE(fw.Handle(Bytes{command::kInitMaster, 1, 3}, 0).empty());
    EXPECT_EQ(fw.Advance(5), (std::vector<Bytes>{{0x82, 1, 0, 0}}));
    EXPECT_EQ(fw.Handle(Bytes{command::kGetMasterMode}, 5), (std::vector<Bytes>{{0x07, 1, 0, 0}}));
    fw.SetCommandDuration(command::kAddNode, 10);
    fw.Config().pushBusyAnswer = true;
    EXPECT_EQ(fw.Handle(Bytes{command::kAddNode, 5, 1, 0, 0, 0, 0}, 5),
              (std::vector<Bytes>{{0x8A, 5, 0, 40}}));
    EXPECT_TRUE(fw.Advance(14).empty());
    EXPECT_EQ(fw.Advance(15), (std::vector<Bytes>{{0x8A, 5, 0, 0}}));
    EXPECT_TRUE(fw.Advance(100).empty());
}

}  // namespace
}  // namespace fieldbus::sim::canopen
