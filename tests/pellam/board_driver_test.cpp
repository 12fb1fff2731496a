// PellamU and the board driver: the opening sequence and its failures, the mapping of driver
// codes, board enumeration and status reads, and board numbers the library refuses.
#include <string>

#include "tests/pellam/pellam_world.h"

namespace pellam_test {
namespace {

using kestrel::DriverCall;

TEST_F(PellamWorld, InitMasterOpensTheBoardInOrderThenSends) {
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(SetupCalls(),
              (std::vector<DriverCall>{DriverCall::OpenBoard, DriverCall::ResetPort,
                                       DriverCall::StartPort, DriverCall::InstallCallback}));
    // The first message on the board is the initialisation itself.
    const auto sent = kestrel::SentMessages(kBoard);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().bytes, (Bytes{0x02, kMasterNode, kBitRate500k}));
    EXPECT_TRUE(board_->Firmware()->MasterInitialised());
}

// The first failing step of the opening ends it, mapped; nothing further is called, nothing is
// sent, and the board is not closed again.
struct OpeningFailure {
    DriverCall step;
    uint16_t code;
    uint16_t result;
    std::vector<DriverCall> calls;
};

TEST_F(PellamWorld, TheFirstFailingOpeningStepEndsInitMaster) {
    const std::vector<OpeningFailure> cases = {
        {DriverCall::OpenBoard, 2, RES_NOT_INITIALISED, {DriverCall::OpenBoard}},
        {DriverCall::ResetPort,
         7,
         RES_NOT_INITIALISED,
         {DriverCall::OpenBoard, DriverCall::ResetPort}},
        {DriverCall::StartPort,
         23,
         RES_TIMEOUT,
         {DriverCall::OpenBoard, DriverCall::ResetPort, DriverCall::StartPort}},
        {DriverCall::InstallCallback,
         27,
         RES_MAILBOX_FULL,
         {DriverCall::OpenBoard, DriverCall::ResetPort, DriverCall::StartPort,
          DriverCall::InstallCallback}},
    };
    for (const OpeningFailure& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        kestrel::ClearJournal(kBoard);
        kestrel::FailCalls(kBoard, c.step, c.code, 1);
        EXPECT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), c.result);
        EXPECT_EQ(SetupCalls(), c.calls);
        EXPECT_TRUE(kestrel::SentMessages(kBoard).empty());
    }
    // Nothing was left half-done that a new InitMaster cannot take up.
    kestrel::ClearJournal(kBoard);
    EXPECT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_OK);
}

// The driver code of a failed opening, as InitMaster returns it.
TEST_F(PellamWorld, DriverCodesAreMappedByTheTable) {
    const std::vector<std::pair<uint16_t, uint16_t>> table = {
        {1, RES_NO_BOARD},        {2, RES_NOT_INITIALISED}, {3, RES_INVALID_PORT},
        {7, RES_NOT_INITIALISED}, {23, RES_TIMEOUT},        {25, RES_READ_FAILED},
        {27, RES_MAILBOX_FULL},   {4, RES_TIMEOUT},         {99, RES_TIMEOUT},
        {0x1234, RES_TIMEOUT},    {0xFFFF, RES_TIMEOUT}};
    for (const auto& [code, result] : table) {
        SCOPED_TRACE(code);
        kestrel::FailCalls(kBoard, DriverCall::OpenBoard, code, 1);
        EXPECT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), result);
    }
}

TEST_F(PellamWorld, AMissingBoardIsDriverCodeOne) {
    EXPECT_EQ(Pellam_InitMaster(3, kMasterNode, kBitRate500k, 1), RES_NO_BOARD);
    uint8_t status = 0;
    EXPECT_EQ(Pellam_GetCANStatus(3, &status), 1);
}

TEST_F(PellamWorld, InitMasterOnAnInitialisedBoardCallsNoDriverFunction) {
    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_OK);
    kestrel::ClearJournal(kBoard);
    EXPECT_EQ(Pellam_InitMaster(kBoard, 0x10, 2, 1), RES_OK);
    EXPECT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 0), RES_OK);
    EXPECT_TRUE(SetupCalls().empty());
    EXPECT_EQ(RequestsWithCode(0x02), 0u);
    EXPECT_EQ(board_->Firmware()->MasterNodeId(), kMasterNode);
}

// Board numbers above 15 are refused with RES_INVALID_PORT before anything reaches the driver.
TEST_F(PellamWorld, BoardNumbersAbove15AreRefusedWithoutCallingTheDriver) {
    for (uint8_t board : {uint8_t{16}, uint8_t{200}, uint8_t{255}}) {
        SCOPED_TRACE(board);
        uint8_t byte = 0;
        uint32_t info[6] = {};
        uint32_t length = 0;
        uint8_t data[1024] = {};
        EXPECT_EQ(Pellam_InitMaster(board, kMasterNode, kBitRate500k, 1), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_InitMaster(board, kMasterNode, kBitRate500k, 0), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_ShutdownMaster(board), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_CheckNetworkEvent(board, &byte, 1), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_GetCANStatus(board, &byte), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_GetBoardSwitchNo(board, &byte), RES_INVALID_PORT);
        EXPECT_EQ(
            Pellam_GetBoardInf(board, &info[0], &info[1], &info[2], &info[3], &info[4], &info[5]),
            RES_INVALID_PORT);
        EXPECT_EQ(Pellam_SDOReadData(board, kNode, 0x1000, 0, &length, data, 1), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_NMTChangeState(board, kNode, 1, 1), RES_INVALID_PORT);
        EXPECT_EQ(Pellam_EDS_Load(board, kNode, "x.eds", 0, 0, 1), RES_INVALID_PORT);
        Pellam_SetFunctionTimeout(board, 10);
    }
    EXPECT_EQ(kestrel::InvalidBoardCalls(), 0u);
    for (uint8_t b = 0; b < 16; ++b) EXPECT_TRUE(kestrel::Calls(b).empty()) << int(b);
}

TEST_F(PellamWorld, BoardEnumerationReturnsTheDriversValues) {
    InsertCanopenBoard(4, {.switchNo = 9});
    EXPECT_EQ(Pellam_TotalBoard(), 2);

    uint8_t switchNo = 0xEE;
    EXPECT_EQ(Pellam_GetBoardSwitchNo(4, &switchNo), RES_OK);
    EXPECT_EQ(switchNo, 9);
    uint32_t info[6] = {};
    ASSERT_EQ(Pellam_GetBoardInf(4, &info[0], &info[1], &info[2], &info[3], &info[4], &info[5]),
              RES_OK);
    const kestrel::BoardIdentity identity = kestrel::Board(4)->Identity();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(info[i], identity.info[i]) << i;

    // The driver's own codes pass unchanged and leave the outputs alone.
    kestrel::FailCalls(4, DriverCall::GetSwitchNo, 0x1234, 1);
    switchNo = 0xEE;
    EXPECT_EQ(Pellam_GetBoardSwitchNo(4, &switchNo), 0x1234);
    EXPECT_EQ(switchNo, 0xEE);
    kestrel::FailCalls(4, DriverCall::GetBoardInfo, 25, 1);
    uint32_t untouched[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(Pellam_GetBoardInf(4, &untouched[0], &untouched[1], &untouched[2], &untouched[3],
                                 &untouched[4], &untouched[5]),
              25);
    for (uint32_t v : untouched) EXPECT_EQ(v, 7u);
    EXPECT_EQ(Pellam_GetBoardSwitchNo(5, &switchNo), 1);  // no board there

    EXPECT_EQ(Pellam_GetBoardSwitchNo(4, nullptr), RES_INVALID_ARGUMENT);
    EXPECT_EQ(Pellam_GetBoardInf(4, &info[0], &info[1], nullptr, &info[3], &info[4], &info[5]),
              RES_INVALID_ARGUMENT);
}

TEST_F(PellamWorld, GetCANStatusReadsTheDriverWithoutARequest) {
    uint8_t status = 0xEE;
    // Before the board is opened the driver refuses, and its code comes back unchanged.
    EXPECT_EQ(Pellam_GetCANStatus(kBoard, &status), 2);
    EXPECT_EQ(status, 0xEE);

    ASSERT_EQ(Pellam_InitMaster(kBoard, kMasterNode, kBitRate500k, 1), RES_OK);
    board_->Firmware()->SetCanStatus({1, 0x80, 3, 0});
    kestrel::ClearJournal(kBoard);
    ASSERT_EQ(Pellam_GetCANStatus(kBoard, &status), RES_OK);
    EXPECT_EQ(status, 1);  // the controller state, the low byte
    EXPECT_EQ(RequestsWithCode(0x27), 0u);
    EXPECT_EQ(Pellam_GetCANStatus(kBoard, nullptr), RES_INVALID_ARGUMENT);

    kestrel::FailCalls(kBoard, DriverCall::GetCANStatus, 0x4321, 1);
    EXPECT_EQ(Pellam_GetCANStatus(kBoard, &status), 0x4321);
}

// EDS loads have job slots for boards 0 to 7 only; an uninitialised master is not refused up
// front: the load starts and ends with the AddNode's RES_NOT_INITIALISED.
TEST_F(PellamWorld, EdsLoadRefusesBoards8AndAboveAndEndsWithAddNodesResult) {
    const std::string eds = FIELDBUS_EDS_DATA "/cia301_minimal.eds";
    EXPECT_EQ(Pellam_EDS_Load(8, kNode, eds.c_str(), 0, 0, 1), RES_INVALID_PORT);
    EXPECT_EQ(Pellam_EDS_Load(15, kNode, eds.c_str(), 0, 0, 1), RES_INVALID_PORT);
    EXPECT_EQ(Pellam_EDS_Load(kBoard, kNode, eds.c_str(), 0, 0, 1), RES_NOT_INITIALISED);
    EXPECT_TRUE(kestrel::SentMessages(kBoard).empty());
    StartMaster();
    // The failed load's result waits and is handed out once; then the board loads.
    EXPECT_EQ(Pellam_EDS_Load(kBoard, kNode, eds.c_str(), 0, 0, 1), RES_NOT_INITIALISED);
    EXPECT_EQ(Pellam_EDS_Load(kBoard, kNode, eds.c_str(), 0, 0, 1), RES_OK);
    EXPECT_NE(board_->Firmware()->Configuration(kNode), nullptr);
}

TEST_F(PellamWorld, GetVersionIs202) {
    EXPECT_EQ(Pellam_GetVersion(), 202);
}

}  // namespace
}  // namespace pellam_test
