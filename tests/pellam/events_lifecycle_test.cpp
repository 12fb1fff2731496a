// The board's event thread and its callbacks, and the life of a board: InitMaster,
// ShutdownMaster (also from a callback), a failed initialisation, several boards.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "tests/pellam/pellam_world.h"

namespace pellam_test {
namespace {

constexpr std::array<uint8_t, 8> kEmcy = {0x10, 0x82, 0x11, 1, 2, 3, 4, 5};

// What the callbacks of a test saw, in order.
std::mutex seenLock;
std::vector<std::string> seen;
void See(const std::string& what) {
    std::lock_guard<std::mutex> guard(seenLock);
    seen.push_back(what);
}
std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> guard(seenLock);
    return seen;
}

void FIELDBUS_CALL OnEmcy() {
    uint8_t board = 0, node = 0, data[8] = {};
    while (Pellam_GetEMCYData(&board, &node, data) == RES_OK)
        See("emcy " + std::to_string(board) + " " + std::to_string(node));
}
void FIELDBUS_CALL OnRxPdo() {
    uint8_t board = 0, length = 0, data[8] = {};
    uint16_t cobId = 0;
    while (Pellam_GetMasterRxPDOEvent(&board, &cobId, &length, data) == RES_OK)
        See("rxpdo " + std::to_string(cobId) + " " + std::to_string(length));
}
void FIELDBUS_CALL OnEmcyAgain() {
    See("second emcy callback");
}

TEST_F(PellamWorld, TheEventThreadCallsTheCallbacksOfTheReportedKindsInFlagOrder) {
    StartMaster();
    ASSERT_EQ(Pellam_InstallRxPDOISR(kBoard, &OnRxPdo), RES_OK);
    ASSERT_EQ(Pellam_InstallEMCYISR(kBoard, &OnEmcy), RES_OK);
    {
        // Both events wait for the same event poll: one reply with flags 0x21.
        auto world = board_->Firmware();
        world->SendMasterRxPdo(0x222, Bytes{1, 2, 3});
        ASSERT_TRUE(world->RaiseEmcy(kNode, kEmcy));
    }
    ASSERT_TRUE(WaitFor([] { return Seen().size() >= 2; }));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"emcy 0 5", "rxpdo 546 3"}));
}

TEST_F(PellamWorld, ShutdownMasterRemovesTheEventCallbacks) {
    StartMaster();
    ASSERT_EQ(Pellam_InstallEMCYISR(kBoard, &OnEmcy), RES_OK);
    ASSERT_EQ(Pellam_ShutdownMaster(kBoard), RES_OK);
    StartMaster();
    ASSERT_TRUE(board_->Firmware()->RaiseEmcy(kNode, kEmcy));

    // The event reaches the ring, but no callback takes it.
    uint8_t board = 0xEE, node = 0, data[8] = {};
    ASSERT_TRUE(WaitFor([&] { return Pellam_GetEMCYData(&board, &node, data) == RES_OK; }));
    EXPECT_EQ(board, kBoard);
    EXPECT_EQ(node, kNode);
    EXPECT_EQ(Bytes(data, data + 8), Bytes(kEmcy.begin(), kEmcy.end()));
    const size_t polls = RequestsWithCode(0x40);
    ASSERT_TRUE(WaitFor([&] { return RequestsWithCode(0x40) >= polls + 3; }));
    EXPECT_TRUE(Seen().empty());

    // The entry is free: a new callback is installed, not refused in favour of the old one.
    ASSERT_EQ(Pellam_InstallEMCYISR(kBoard, &OnEmcyAgain), RES_OK);
    ASSERT_TRUE(board_->Firmware()->RaiseEmcy(kNode, kEmcy));
    ASSERT_TRUE(WaitFor([] { return !Seen().empty(); }));
    EXPECT_EQ(Seen().front(), "second emcy callback");
}

// The callback kinds in flag order, and a callback of each, installed before ShutdownMaster
// ("before") or after the new InitMaster ("after"): it only records that it ran and leaves its
// ring alone.
constexpr const char* kCallbackNames[] = {"boot-up",   "emcy",       "nmt error", "read-sdo",
                                          "write-sdo", "remote-pdo", "rx-pdo"};
template <size_t Kind, bool Before>
void FIELDBUS_CALL RecordCallback() {
    See(std::string(kCallbackNames[Kind]) + (Before ? " before" : " after"));
}

using CanopenBoard = kestrel::CanopenPciBoard;

struct CallbackKind {
    uint16_t(FIELDBUS_CALL* install)(uint8_t, FieldbusCallback);
    FieldbusCallback before, after;
    // Makes the board report one event of the kind.
    bool (*raise)(CanopenBoard& board);
};

template <size_t Kind>
CallbackKind Entry(uint16_t(FIELDBUS_CALL* install)(uint8_t, FieldbusCallback),
                   bool (*raise)(CanopenBoard&)) {
    return {install, &RecordCallback<Kind, true>, &RecordCallback<Kind, false>, raise};
}

const CallbackKind kCallbackKinds[] = {
    Entry<0>(&Pellam_InstallBootUpISR,
             [](CanopenBoard& b) { return b.Firmware()->NodeBoots(kNode); }),
    Entry<1>(&Pellam_InstallEMCYISR,
             [](CanopenBoard& b) { return b.Firmware()->RaiseEmcy(kNode, kEmcy); }),
    // The master watches a heartbeat that the node does not produce: missed after 20 ms.
    Entry<2>(&Pellam_InstallNMTErrISR,
             [](CanopenBoard&) { return Pellam_NMTHeartbeat(kBoard, kNode, 0, 20, 1) == RES_OK; }),
    Entry<3>(&Pellam_InstallReadSDOISR,
             [](CanopenBoard& b) { return b.Firmware()->RequestMasterSdoRead(0x2100, 1); }),
    Entry<4>(&Pellam_InstallWriteSDOISR,
             [](CanopenBoard& b) {
                 return b.Firmware()->RequestMasterSdoWrite(0x2101, 0, Bytes{1, 2});
             }),
    Entry<5>(&Pellam_InstallRemotePDOISR,
             [](CanopenBoard& b) { return b.Firmware()->RequestMasterRemotePdo(0x1C0); }),
    Entry<6>(&Pellam_InstallRxPDOISR,
             [](CanopenBoard& b) {
                 return b.Firmware()->SendMasterRxPdo(0x222, Bytes{1, 2, 3});
             }),
};

// ShutdownMaster empties the board's six event callback entries and keeps its boot-up callback:
// after a new InitMaster the callbacks installed then are the ones that run, except for
// boot-up, whose first callback stays (an installed callback is never replaced).
TEST_F(PellamWorld, ShutdownMasterRemovesSixCallbacksAndKeepsTheBootUpCallback) {
    StartMaster();
    for (const CallbackKind& kind : kCallbackKinds)
        ASSERT_EQ(kind.install(kBoard, kind.before), RES_OK);
    ASSERT_EQ(Pellam_ShutdownMaster(kBoard), RES_OK);
    StartMaster();
    for (const CallbackKind& kind : kCallbackKinds)
        ASSERT_EQ(kind.install(kBoard, kind.after), RES_OK);
    for (const CallbackKind& kind : kCallbackKinds) ASSERT_TRUE(kind.raise(*board_));

    // Each kind's event is reported once; its callback runs once for it.
    auto ran = [] {
        const std::vector<std::string> all = Seen();
        return std::set<std::string>(all.begin(), all.end());
    };
    auto everyKindRan = [&] {
        const std::set<std::string> r = ran();
        return std::all_of(std::begin(kCallbackNames), std::end(kCallbackNames),
                           [&](const std::string& name) {
                               return r.count(name + " before") + r.count(name + " after") > 0;
                           });
    };
    ASSERT_TRUE(WaitFor(everyKindRan)) << ::testing::PrintToString(ran());
    EXPECT_EQ(ran(), (std::set<std::string>{"boot-up before", "emcy after", "nmt error after",
                                            "read-sdo after", "write-sdo after", "remote-pdo after",
                                            "rx-pdo after"}));
}

std::atomic<uint16_t> answerResult{0xFFFF};
void FIELDBUS_CALL AnswerReadSdo() {
    uint8_t board = 0, sub = 0;
    uint16_t index = 0;
    while (Pellam_GetMasterReadSDOEvent(&board, &index, &sub) == RES_OK) {
        const uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
        answerResult = Pellam_ResponseMasterSDO(board, 0, index, sub, 4, value);
    }
}

// Replies come in on the driver's thread, so a callback can wait for the answer of its own
// request.
TEST_F(PellamWorld, ACallbackAnswersAMasterSdoReadAndGetsTheReply) {
    StartMaster();
    ASSERT_EQ(Pellam_InstallReadSDOISR(kBoard, &AnswerReadSdo), RES_OK);
    ASSERT_TRUE(board_->Firmware()->RequestMasterSdoRead(0x2100, 1));
    ASSERT_TRUE(WaitFor([] { return answerResult != 0xFFFF; }));
    EXPECT_EQ(answerResult, RES_OK);
    const auto answers = board_->Firmware()->TakeMasterAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].index, 0x2100);
    EXPECT_EQ(answers[0].data, (Bytes{0x11, 0x22, 0x33, 0x44}));
}

std::atomic<uint16_t> shutdownResult{0xFFFF};
void FIELDBUS_CALL ShutDownFromCallback() {
    shutdownResult = Pellam_ShutdownMaster(kBoard);
}

TEST_F(PellamWorld, ShutdownMasterFromACallbackEndsItsOwnEventThread) {
    StartMaster();
    ASSERT_EQ(Pellam_InstallEMCYISR(kBoard, &ShutDownFromCallback), RES_OK);
    ASSERT_TRUE(board_->Firmware()->RaiseEmcy(kNode, kEmcy));
    ASSERT_TRUE(WaitFor([] { return shutdownResult != 0xFFFF; }));
    EXPECT_EQ(shutdownResult, RES_OK);
    EXPECT_FALSE(kestrel::IsOpen(kBoard));
    // The board comes back with a new InitMaster (which also joins the ended thread).
    StartMaster();
    EXPECT_TRUE(kestrel::IsOpen(kBoard));
}

TEST_F(PellamWorld, ShutdownMasterSendsTheShutdownAndClosesTheBoard) {
    EXPECT_EQ(Pellam_ShutdownMaster(kBoard), RES_NOT_INITIALISED);
    StartMaster();
    EXPECT_TRUE(kestrel::CallbackInstalled(kBoard));
    kestrel::ClearJournal(kBoard);
    ASSERT_EQ(Pellam_ShutdownMaster(kBoard), RES_OK);
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().bytes, Bytes{0x03});
    EXPECT_EQ(SetupCalls(), std::vector<kestrel::DriverCall>{kestrel::DriverCall::CloseBoard});
    EXPECT_FALSE(kestrel::IsOpen(kBoard));
    EXPECT_FALSE(kestrel::CallbackInstalled(kBoard));
    EXPECT_FALSE(board_->Firmware()->MasterInitialised());
    uint8_t mode = 0;
    EXPECT_EQ(Pellam_GetMasterMode(kBoard, &mode, 1), RES_NOT_INITIALISED);
    EXPECT_EQ(Pellam_ShutdownMaster(kBoard), RES_NOT_INITIALISED);
}

TEST_F(PellamWorld, AFailedShutdownSendChangesNothing) {
    StartMaster();
    kestrel::FailMessages(kBoard, 0x03, 2, 1);
    EXPECT_EQ(Pellam_ShutdownMaster(kBoard), RES_NOT_INITIALISED);  // driver code 2, mapped
    EXPECT_TRUE(kestrel::IsOpen(kBoard));
    uint8_t mode = 0xEE;
    EXPECT_EQ(Pellam_GetMasterMode(kBoard, &mode, 1), RES_OK);
    kestrel::FailCalls(kBoard, kestrel::DriverCall::CloseBoard, 23, 1);
    EXPECT_EQ(Pellam_ShutdownMaster(kBoard), RES_TIMEOUT);  // the close's code, mapped
}

// A failed initialisation leaves the board open and its event thread idle (no event polls
// while the master is not initialised); the next InitMaster opens the board again.
TEST_F(PellamWorld, AFailedInitMasterLeavesTheBoardOpenAndItsEventThreadIdle) {
    Pellam_SetFunctionTimeout(kBoard, 50);
    kestrel::SetFirmwareSilent(kBoard, true);
    EXPECT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_TIMEOUT);
    EXPECT_TRUE(kestrel::IsOpen(kBoard));
    EXPECT_EQ(RequestsWithCode(0x40), 0u);

    kestrel::SetFirmwareSilent(kBoard, false);
    kestrel::ClearJournal(kBoard);
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(SetupCalls().front(), kestrel::DriverCall::OpenBoard);
    ASSERT_TRUE(WaitFor([] { return RequestsWithCode(0x40) > 0; }));
}

TEST_F(PellamWorld, BoardsWorkSideBySideAndEventsCarryTheirBoardNumber) {
    auto second = InsertCanopenBoard(3);
    second->Firmware()->AttachNode(9);
    StartMaster();
    ASSERT_EQ(Pellam_InitMaster(3, 1, kBitRate500k, 1), RES_OK);
    ASSERT_EQ(Pellam_AddNode(3, 9, 0, 0, 0, 1), RES_OK);
    ASSERT_TRUE(second->Firmware()->RaiseEmcy(9, kEmcy));
    uint8_t board = 0xEE, node = 0, data[8] = {};
    ASSERT_TRUE(WaitFor([&] { return Pellam_GetEMCYData(&board, &node, data) == RES_OK; }));
    EXPECT_EQ(board, 3);
    EXPECT_EQ(node, 9);
    EXPECT_EQ(second->Firmware()->MasterNodeId(), 1);
    EXPECT_EQ(board_->Firmware()->MasterNodeId(), kMasterNode);
    EXPECT_EQ(Pellam_ShutdownMaster(3), RES_OK);
    EXPECT_TRUE(kestrel::IsOpen(kBoard));
}

// Only message interrupts make the callback receive; other kinds are ignored.
TEST_F(PellamWorld, InterruptsOfOtherKindsAreIgnored) {
    // Open, with the callback installed, but quiet: the firmware answers nothing and the event
    // thread stays idle while the master is not initialised.
    kestrel::SetFirmwareSilent(kBoard, true);
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0), RES_SENT);
    kestrel::ClearJournal(kBoard);
    auto receives = [] {
        const auto calls = kestrel::Calls(kBoard);
        return std::count(calls.begin(), calls.end(), kestrel::DriverCall::ReceiveMessage);
    };
    kestrel::RaiseInterrupt(kBoard, 0x10);
    ASSERT_TRUE(WaitFor([] { return kestrel::CallbacksDelivered(kBoard) == 1; }));
    EXPECT_EQ(receives(), 0);
    kestrel::RaiseInterrupt(kBoard, KESTREL_INT_MESSAGE);
    ASSERT_TRUE(WaitFor([] { return kestrel::CallbacksDelivered(kBoard) == 2; }));
    EXPECT_EQ(receives(), 1);
}

void FIELDBUS_CALL OnBootUp() {
    uint8_t board = 0, node = 0;
    while (Pellam_GetBootUpNodeAfterAdd(&board, &node) == RES_OK)
        See("boot-up " + std::to_string(board) + " " + std::to_string(node));
}
void FIELDBUS_CALL OnBootUpOther() {
    See("other boot-up callback");
}

// ShutdownMaster leaves the boot-up callback installed: it fires after a new InitMaster.
TEST_F(PellamWorld, TheBootUpCallbackSurvivesShutdownMaster) {
    StartMaster();
    ASSERT_EQ(Pellam_InstallBootUpISR(kBoard, &OnBootUp), RES_OK);
    ASSERT_EQ(Pellam_InstallBootUpISR(kBoard, &OnBootUpOther), RES_OK);  // the first one stays
    ASSERT_EQ(Pellam_ShutdownMaster(kBoard), RES_OK);
    StartMaster();
    ASSERT_TRUE(board_->Firmware()->NodeBoots(kNode));
    ASSERT_TRUE(WaitFor([] { return !Seen().empty(); }));
    EXPECT_EQ(Seen().front(), "boot-up 0 5");
}

// Boot-up events of every board wait in one ring, oldest first, and no ShutdownMaster
// empties it.
TEST_F(PellamWorld, BootUpEventsOfTwoBoardsComeOldestFirstAndSurviveShutdown) {
    auto second = InsertCanopenBoard(3);
    second->Firmware()->AttachNode(9);
    StartMaster();
    ASSERT_EQ(Pellam_InitMaster(3, 1, kBitRate500k, 1), RES_OK);
    // Each event is taken from its board before the next happens: two polls after it.
    auto boot = [](kestrel::CanopenPciBoard& board, uint8_t number, uint8_t node) {
        const size_t polls = RequestsWithCode(0x40, number);
        ASSERT_TRUE(board.Firmware()->NodeBoots(node));
        ASSERT_TRUE(WaitFor([&] { return RequestsWithCode(0x40, number) >= polls + 2; }));
    };
    boot(*board_, kBoard, kNode);
    boot(*second, 3, 9);
    ASSERT_EQ(Pellam_ShutdownMaster(3), RES_OK);
    ASSERT_EQ(Pellam_ShutdownMaster(kBoard), RES_OK);

    uint8_t board = 0xEE, node = 0xEE;
    ASSERT_EQ(Pellam_GetBootUpNodeAfterAdd(&board, &node), RES_OK);
    EXPECT_EQ(board, kBoard);
    EXPECT_EQ(node, kNode);
    ASSERT_EQ(Pellam_GetBootUpNodeAfterAdd(&board, &node), RES_OK);
    EXPECT_EQ(board, 3);
    EXPECT_EQ(node, 9);
    EXPECT_EQ(Pellam_GetBootUpNodeAfterAdd(&board, &node), RES_NO_DATA);
}

TEST_F(PellamWorld, MasterSendBootupMsgReturnsTheFirmwaresStatus) {
    EXPECT_EQ(Pellam_MasterSendBootupMsg(kBoard, 1), RES_NOT_INITIALISED);
    StartMaster();
    EXPECT_EQ(Pellam_MasterSendBootupMsg(kBoard, 1), RES_OK);
    EXPECT_EQ(board_->Firmware()->MasterBootUpsSent(), 1u);

    board_->Firmware()->SetCommandDuration(0x49, 300);
    ASSERT_EQ(Pellam_MasterSendBootupMsg(kBoard, 0), RES_SENT);
    EXPECT_EQ(Pellam_MasterSendBootupMsg(kBoard, 0), RES_PENDING);
    uint16_t r = RES_PENDING;
    ASSERT_TRUE(WaitFor([&] {
        r = Pellam_MasterSendBootupMsg(kBoard, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    EXPECT_EQ(board_->Firmware()->MasterBootUpsSent(), 2u);
    EXPECT_EQ(RequestsWithCode(0x49), 2u);
}

// The application may poll too, beside the event thread: each of its blocking polls ends with
// the board's answer, never with a time-out because the event thread took the reply.
TEST_F(PellamWorld, ApplicationPollsBesideTheEventThreadEndWithTheBoardsAnswer) {
    StartMaster();
    for (int i = 0; i < 300; ++i) {
        uint8_t flags = 0xEE;
        ASSERT_EQ(Pellam_CheckNetworkEvent(kBoard, &flags, 1), RES_OK) << i;
    }
}

}  // namespace
}  // namespace pellam_test
