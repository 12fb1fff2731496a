// The firmware's command loop fed with request payloads in virtual time: result polls and busy
// answers, reply keys and forms, refusals, events, the master as responder, listen-only mode,
// shutdown, and the push mode of the PCI and slot builds.
#include "tests/sim_canopen/firmware_fixture.h"

namespace fieldbus::sim::canopen {
namespace {

using testing::Cob;
using testing::Firmware;
using testing::kMaster;
using testing::PushFirmware;

// Feeds raw request payloads to the simulated firmware and compares the replies byte for byte. In
// the polled build a command leaves its result behind, and the host fetches it with a 0x60 request
// naming the command and its key; until the command's configured duration is over, the answer is
// busy. The push build instead returns replies from Handle or Advance when they are due. Replies
// that carry data repeat the command code, while status replies set its top bit and end with the
// status. Most commands need an initialised master, and those for a listed node need AddNode
// first.
TEST_F(Firmware, AnswersTheExampleExchange) {
    fw.AttachNode(5).Dictionary().DefineNumber(0x1018, 1, datatype::kUnsigned32,
                                               AccessType::ReadOnly, 0xD3D2D1D0);
    Init();
    fw.SetCommandDuration(command::kSdoRead, 3);
    // Reads object 0x1018 sub 1 of node 5; the index goes low byte first as 0x18, 0x10.
    Send({0x10, 0x05, 0x18, 0x10, 0x01});
    // The clock has not moved since the request, so the 3 ms are not over. 0x90 is 0x10 with the
    // top bit set, and 0x28 is 40, the busy status.
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
              (std::vector<Bytes>{{0x90, 0x05, 0x00, 0x28}}));
    now += 3;
    // 0x43 is the SDO answer for four bytes of expedited data. Index and sub-index follow, then
    // the value 0xD3D2D1D0 low byte first.
    EXPECT_EQ(
        fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
        (std::vector<Bytes>{{0x10, 0x05, 0x00, 0x43, 0x18, 0x10, 0x01, 0xD0, 0xD1, 0xD2, 0xD3}}));
    // Collected once; a second poll finds nothing to report.
    EXPECT_EQ(fw.Handle(Bytes{0x60, 0x10, 0x05}, now),
              (std::vector<Bytes>{{0x90, 0x05, 0x00, status::kNoResult}}));
    // AddNode has no data to return, so even its success comes in the status form, 0x8A with
    // status 0.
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
    // Poll times are set from this fixed point, so the loop checks the 50 ms limit exactly: busy
    // at 49, done at 50.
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
    // Node 9 is not attached, so nothing answers for it. With the command duration at 0, only the
    // no-answer time counts: busy at 29 ms, failed at 30.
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
    // An unusual master node id makes it visible in the reply keys below.
    Init(0x21);
    fw.SetCanStatus({1, 0x60, 0x02, 0});
    // GetCANStatus is sent with 0x00 but answered under the master's node id.
    Send({command::kGetCanStatus, 0x00});
    EXPECT_EQ(Poll(command::kGetCanStatus, 0x21), (Bytes{0x27, 0x21, 0, 1, 0x60, 0x02, 0}));
    // The request holds no node id at all; the reply still carries the master's, 0x21.
    EXPECT_EQ(Call({command::kGetFirmwareVersion}, 0x21), (Bytes{0x05, 0x21, 0, 0x05, 0x01}));
    EXPECT_EQ(Call({command::kSetMasterMode, 1}, 0x21), (Bytes{0x86, 0x21, 0, 0}));
    EXPECT_EQ(Call({command::kGetMasterMode}, 0x21), (Bytes{0x07, 0x21, 0, 1}));
    EXPECT_EQ(Call({command::kSetMasterMode, 7}, 0x21),
              (Bytes{0x86, 0x21, 0, status::kInvalidArgument}));
    // COB-ID commands answer in the five-byte status form; ChangePDOID under the new COB-ID.
    EXPECT_EQ(CallCob(Cob(command::kPdoTxType, 0x181, {1})),
              (Bytes{0xB5, 0x81, 0x01, 0, status::kNoSuchPdo}));
    // The new COB-ID, 0x182, is the key even when the change fails, so a host must not poll under
    // the old one.
    Send(Cob(command::kChangePdoId, 0x181, {0x82, 0x01}));
    EXPECT_EQ(Poll(command::kChangePdoId, 0x182), (Bytes{0xB2, 0x82, 0x01, 0, status::kNoSuchPdo}));
    // Network-wide commands under key 0.
    EXPECT_EQ(Call({command::kGetNodeList}, 0),
              (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // No remote PDO request has been raised, so there is nothing this response could answer.
    EXPECT_EQ(Call({command::kResponseMasterPdo, 0x81, 0x01, 0}, 0),
              (Bytes{0xC2, 0, 0, status::kNoRequestPending}));
}

TEST_F(Firmware, RefusesWhatItCannotCarryOut) {
    // The second byte of the expected reply doubles as the key to poll under, so a case needs no
    // field for it.
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    fw.AttachNode(5);
    // Runs before Init on purpose: without a master, even a well-formed request for an attached
    // node is refused.
    EXPECT_EQ(Call({command::kAddNode, 5, 0, 0, 0, 0, 0}),
              (Bytes{0x8A, 5, 0, status::kNotInitialised}));
    // Codes count from 0, so the count itself is the first value out of range.
    EXPECT_EQ(Call({command::kInitMaster, 1, kBitRateCodeCount}),
              (Bytes{0x82, 1, 0, status::kInvalidArgument}));
    Init();
    // Node 5 is attached to the bus but not added, which is what the unlisted cases rely on. The
    // refused AddNode requests must not list it either, or the cases after them would get another
    // status.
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
    // The trace names the failing case, since all of them share one EXPECT line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.request, c.reply[1]), c.reply);
    }
    // A poll of a command that was never sent, and a poll of a code without a status form.
    EXPECT_EQ(Poll(command::kNmtGetState, 9), (Bytes{0x8F, 9, 0, status::kNoResult}));
    // An empty result means no reply at all, unlike the no-result status given for a known command
    // that was never sent.
    EXPECT_TRUE(fw.Handle(Bytes{0x60, 0x50, 0}, now).empty());
    EXPECT_TRUE(fw.Handle(Bytes{0x60, 0x31, 0x81}, now).empty());  // COB-ID key needs two bytes
}

TEST_F(Firmware, ReportsEventsOneOfEachKindPerPollInFlagOrder) {
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
    // The master needs a node id of its own here, or the SDO and PDO requests addressed to it
    // below would be turned down.
    Init(0x10);
    fw.AttachNode(5);
    Add(5);
    // Two EMCY messages are queued on purpose: one poll reports at most one event of a kind, so
    // the second has to wait for the next poll.
    ASSERT_TRUE(fw.RaiseEmcy(5, {0x10, 0x82, 0x11, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(fw.RaiseEmcy(5, {0x00, 0x50, 0x01, 0, 0, 0, 0, 9}));
    ASSERT_TRUE(fw.RequestMasterSdoRead(0x2000, 1));
    ASSERT_TRUE(fw.RequestMasterSdoWrite(0x2001, 2, Bytes{0xAA, 0xBB}));
    ASSERT_TRUE(fw.RequestMasterRemotePdo(0x190));
    ASSERT_TRUE(fw.SendMasterRxPdo(0x210, Bytes{1, 2, 3}));
    // 0x6F has six bits set, one for each of the six kinds reported; 0x20 is the EMCY bit, as the
    // next poll shows. The 6 before the write SDO is the length of what follows: command byte,
    // index, sub-index and two data bytes.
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
    // Empties the queue, so that the boot-up takes none of the three places.
    EventPoll();  // the boot-up
    // The first EMCY byte numbers the messages 0 to 4. With room for three, 0 and 1 are dropped
    // and 2, 3 and 4 are reported, oldest first.
    for (uint8_t i = 0; i < 5; ++i) fw.RaiseEmcy(5, {i, 0, 0, 0, 0, 0, 0, 0});
    for (uint8_t i = 2; i < 5; ++i)
        EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x20, 5, i, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0}));
}

TEST_F(Firmware, MasterAnswersRequestsAddressedToIt) {
    Init(0x10);
    ASSERT_TRUE(fw.RequestMasterSdoRead(0x2000, 1));
    ASSERT_TRUE(fw.RequestMasterSdoWrite(0x2001, 0, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(fw.RequestMasterRemotePdo(0x190));
    // An expedited SDO carries at most four data bytes, so a write of five cannot be raised.
    EXPECT_FALSE(fw.RequestMasterSdoWrite(0x2001, 0, Bytes{1, 2, 3, 4, 5}));
    // 0x4B is the read answer with two valid data bytes. The two zeros after 0x34, 0x12 are
    // padding and do not appear in the recorded answer.
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x4B, 0x00, 0x20, 1, 0x34, 0x12, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, 0}));
    // The first response used up the pending request, so an identical second one has nothing to
    // answer.
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x4B, 0x00, 0x20, 1, 0x34, 0x12, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, status::kNoRequestPending}));
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x60, 0x01, 0x20, 0, 0, 0, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, 0}));
    // 0x33 is neither of the accepted command bytes. The write request has already been answered
    // by now, so this status shows that the command byte is checked before the pending requests.
    EXPECT_EQ(Call({command::kResponseMasterSdo, 0x33, 0x01, 0x20, 0, 0, 0, 0, 0}, 0),
              (Bytes{0xC1, 0, 0, status::kInvalidArgument}));
    EXPECT_EQ(Call({command::kResponseMasterPdo, 0x90, 0x01, 2, 7, 8}, 0), (Bytes{0xC2, 0, 0, 0}));
    // Only the three accepted responses are recorded, in the order they were given; the refused
    // ones leave no trace.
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
    // AddNode with mode 0 is still accepted in this mode, unlike the SDO and NMT commands above.
    EXPECT_EQ(Call({command::kAddNode, 5, 0, 0, 0, 0, 0}), (Bytes{0x8A, 5, 0, 0}));
}

TEST_F(Firmware, ShutdownForgetsTheMastersState) {
    fw.AttachNode(5);
    Init();
    Add(5);
    // The long duration keeps the SDO read unfinished when the shutdown arrives. Once its time has
    // passed, the poll finds no result, so the shutdown dropped the command as well.
    fw.SetCommandDuration(command::kSdoRead, 100);
    Send({command::kSdoRead, 5, 0x00, 0x10, 0});
    Send({command::kShutdownMaster});
    EXPECT_FALSE(fw.MasterInitialised());
    EXPECT_TRUE(fw.ListedNodes().empty());
    now += 100;
    EXPECT_EQ(Poll(command::kSdoRead, 5), (Bytes{0x90, 5, 0, status::kNoResult}));
    EXPECT_EQ(Call({command::kRemoveNode, 5}), (Bytes{0x8B, 5, 0, status::kNotInitialised}));
    Init(3);
    // The changed status proves that the node list was really emptied: the master is ready again,
    // but node 5 has to be added anew.
    EXPECT_EQ(Call({command::kRemoveNode, 5}), (Bytes{0x8B, 5, 0, status::kNodeNotListed}));
    EXPECT_EQ(fw.MasterNodeId(), 3);
    // Bit rate code 3 stands for 125 kbit/s.
    EXPECT_EQ(fw.BitRateCode(), 3);
    EXPECT_EQ(BitRateKbit(fw.BitRateCode()), 125u);
}

TEST_F(PushFirmware, PushesEveryReplyWhenTheCommandIsDone) {
    fw.AttachNode(5);
    // Handle returns nothing, because the command is not finished at time 0; the reply comes out
    // of Advance. Times in this test are absolute, not steps.
    EXPECT_TRUE(fw.Handle(Bytes{command::kInitMaster, 1, 3}, 0).empty());
    EXPECT_EQ(fw.Advance(5), (std::vector<Bytes>{{0x82, 1, 0, 0}}));
    EXPECT_EQ(fw.Handle(Bytes{command::kGetMasterMode}, 5), (std::vector<Bytes>{{0x07, 1, 0, 0}}));
    fw.SetCommandDuration(command::kAddNode, 10);
    fw.Config().pushBusyAnswer = true;
    // With the busy answer switched on, status 40 is returned at once and the final reply still
    // follows.
    EXPECT_EQ(fw.Handle(Bytes{command::kAddNode, 5, 1, 0, 0, 0, 0}, 5),
              (std::vector<Bytes>{{0x8A, 5, 0, 40}}));
    // The command began at 5 and runs for 10 ms, so nothing is due at 14 and the reply comes at
    // 15. It is pushed once; advancing to 100 brings no repeat.
    EXPECT_TRUE(fw.Advance(14).empty());
    EXPECT_EQ(fw.Advance(15), (std::vector<Bytes>{{0x8A, 5, 0, 0}}));
    EXPECT_TRUE(fw.Advance(100).empty());
}

}  // namespace
}  // namespace fieldbus::sim::canopen
