// Marlow against the simulated converter: master start and stop, node list, NMT, limits.
#include <thread>

#include "tests/marlow/marlow_world.h"

namespace marlow_test {
namespace {

using MasterAndNmt = MarlowWorld;

TEST_F(MasterAndNmt, ExchangeOfABlockingReadOnTheWire) {
    StartMaster();
    converter.Firmware()->Node(kNode)->Dictionary().SetNumber(0x1018, 1, 0x12345678);
    HostRequests();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 1, &length, data, 1), RES_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
    const std::vector<Bytes> wire = HostRequests();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[0], (Bytes{0x10, 0x05, 0x18, 0x10, 0x01}));
    EXPECT_EQ(wire[1], (Bytes{0x60, 0x10, 0x05}));
}

TEST_F(MasterAndNmt, InitialisedMasterAnswersAtOnceAndSendsNothing) {
    StartMaster();
    HostRequests();
    EXPECT_EQ(Marlow_InitMaster(kPort, 9, 0, 1), RES_OK);
    for (const Bytes& p : HostRequests()) EXPECT_NE(p[0], 0x02);
}

TEST_F(MasterAndNmt, NonBlockingInitSeesSentThenPendingThenOk) {
    converter.Firmware()->SetCommandDuration(0x02, 300);
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 0), RES_SENT);
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 0), RES_PENDING);
    uint16_t r = RES_PENDING;
    const auto start = std::chrono::steady_clock::now();
    while (r == RES_PENDING && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 0);
    }
    EXPECT_EQ(r, RES_OK);
    uint8_t mode = 0xEE;
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_OK);
    EXPECT_TRUE(converter.Firmware()->MasterInitialised());
}

TEST_F(MasterAndNmt, InterfaceNumbersThatCannotBeOpened) {
    EXPECT_EQ(Marlow_InitMaster(0, 1, 0, 1), RES_INVALID_PORT);
    EXPECT_EQ(Marlow_InitMaster(200, 1, 0, 1), RES_PORT_OPEN_FAILED);  // no such device
    uint8_t status[8];
    EXPECT_EQ(Marlow_GetCANStatus(kPort, status), RES_NOT_INITIALISED);
    EXPECT_EQ(Marlow_ShutdownMaster(kPort), RES_NOT_INITIALISED);
    EXPECT_EQ(Marlow_ShutdownMaster(0), RES_INVALID_PORT);
    EXPECT_EQ(Marlow_GetVersion(), 200);
}

TEST_F(MasterAndNmt, NinthPortOpeningOfTheProcessIsRefused) {
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_OK) << i;
        ASSERT_EQ(Marlow_ShutdownMaster(kPort), RES_OK);
    }
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_TOO_MANY_INTERFACES);
}

TEST_F(MasterAndNmt, NodeListStateChangesAndRemoval) {
    StartMaster();
    uint8_t list[252] = {};
    EXPECT_EQ(Marlow_GetNodeList(kPort, list, 1), RES_OK);
    EXPECT_EQ(Marlow_NMTChangeState(kPort, kNode, 0x01, 1), RES_OK);
    uint8_t state[8] = {};
    EXPECT_EQ(Marlow_NMTGetState(kPort, kNode, state, 1), RES_OK);
    EXPECT_EQ(converter.Firmware()->Node(kNode)->State(), sim::NmtState::Operational);
    EXPECT_EQ(Marlow_RemoveNode(kPort, kNode, 1), RES_OK);
    EXPECT_TRUE(converter.Firmware()->ListedNodes().empty());
}

TEST_F(MasterAndNmt, FirmwareStatusPassesThrough) {
    StartMaster();
    // Node 9 is not on the bus: adding it with a check finds no answer.
    EXPECT_EQ(Marlow_AddNode(kPort, 9, 1, 0, 0, 1), 104);
}

TEST_F(MasterAndNmt, ShutdownForgetsTheInterfaceAndInitOpensItAgain) {
    StartMaster();
    EXPECT_EQ(Marlow_ShutdownMaster(kPort), RES_OK);
    uint8_t mode = 0;
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_NOT_INITIALISED);
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_OK);
}

TEST_F(MasterAndNmt, InputsBeyondTheProtocolAreRefusedUnsent) {
    StartMaster();
    HostRequests();
    std::vector<uint8_t> big(300, 1);
    uint16_t respLen = 0;
    uint8_t resp[248];
    EXPECT_EQ(Marlow_SDOWriteData(kPort, kNode, 0x2000, 0, 249, big.data(), &respLen, resp, 1),
              RES_INVALID_LENGTH);
    EXPECT_EQ(Marlow_PDOWrite(kPort, 0x205, 0, 9, big.data(), 1), RES_INVALID_LENGTH);
    const uint32_t entries[9] = {};
    EXPECT_EQ(Marlow_InstallPDO_List(kPort, kNode, 0x205, 0, 1, 255, 0, 9, entries, 1),
              RES_INVALID_LENGTH);
    std::vector<uint16_t> ids(126, 0x181);
    EXPECT_EQ(Marlow_SetPDORemotePolling(kPort, 126, ids.data(), 10, 1), RES_INVALID_LENGTH);
    EXPECT_EQ(Marlow_NMTChangeState(kPort, 128, 1, 1), RES_OUT_OF_RANGE);
    uint8_t len = 0, data[8];
    EXPECT_EQ(Marlow_PDORemote(kPort, 2047, &len, data, 1), RES_OUT_OF_RANGE);
    EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1000, 0, nullptr, data, 1), RES_INVALID_ARGUMENT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(HostRequests().empty());
}

}  // namespace
}  // namespace marlow_test
