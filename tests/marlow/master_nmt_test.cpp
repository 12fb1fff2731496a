// Marlow against the simulated converter: master start and stop, node list, NMT, limits.
#include <thread>

#include "tests/marlow/marlow_world.h"

namespace marlow_test {
namespace {

using MasterAndNmt = MarlowWorld;

// The read goes out with the index low byte first (0x1018 as 0x18, 0x10); the 0x60 poll that
// follows names the command and node whose result it wants.
TEST_F(MasterAndNmt, ExchangeOfABlockingReadOnTheWire) {
    StartMaster();
    converter.Firmware()->Node(kNode)->Dictionary().SetNumber(0x1018, 1, 0x12345678);
    // Empties the log of start-up traffic, so that wire[0] below is the read itself.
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
    // Node 9 and bit rate 0 differ from the running master's settings, yet the call succeeds
    // without another 0x02 request.
    EXPECT_EQ(Marlow_InitMaster(kPort, 9, 0, 1), RES_OK);
    for (const Bytes& p : HostRequests()) EXPECT_NE(p[0], 0x02);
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
    // A shutdown does not give the opening back: eight start and stop pairs use up the limit, and
    // the ninth start is refused although no port is open.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_OK) << i;
        ASSERT_EQ(Marlow_ShutdownMaster(kPort), RES_OK);
    }
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_TOO_MANY_INTERFACES);
}

}  // namespace
}  // namespace marlow_test
