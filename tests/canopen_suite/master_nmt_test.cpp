// Master start and stop, the node list, NMT and the limits of the protocol, in every build.
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

TEST_P(MasterAndNmt, NodeListStateChangesAndRemoval) {
    StartMaster();
    uint8_t list[252] = {};
    EXPECT_EQ(api.GetNodeList(no, list, 1), RES_OK);
    EXPECT_EQ(list[kNode / 8] & (1 << (kNode % 8)), 1 << (kNode % 8));
    EXPECT_EQ(api.NMTChangeState(no, kNode, 0x01, 1), RES_OK);
    uint8_t state[8] = {};
    EXPECT_EQ(api.NMTGetState(no, kNode, state, 1), RES_OK);
    EXPECT_EQ(state[0], 0x05);
    WithFirmware([](sim::CanopenFirmware& fw) {
        EXPECT_EQ(fw.Node(kNode)->State(), sim::NmtState::Operational);
    });
    EXPECT_EQ(api.RemoveNode(no, kNode, 1), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) { EXPECT_TRUE(fw.ListedNodes().empty()); });
}

TEST_P(MasterAndNmt, FirmwareStatusPassesThroughAndTheVersionIsTheBuilds) {
    StartMaster();
    // Node 9 is not on the bus: adding it with a check finds no answer.
    EXPECT_EQ(api.AddNode(no, 9, 1, 0, 0, 1), 104);
    EXPECT_EQ(api.GetVersion(), world->Version());
    uint16_t firmware = 0;
    EXPECT_EQ(api.GetFirmwareVersion(no, &firmware, 1), RES_OK);
    EXPECT_EQ(firmware, 0x0105);
}

TEST_P(MasterAndNmt, ShutdownForgetsTheMasterAndInitStartsItAgain) {
    StartMaster();
    EXPECT_EQ(api.ShutdownMaster(no), RES_OK);
    uint8_t mode = 0;
    EXPECT_EQ(api.GetMasterMode(no, &mode, 1), RES_NOT_INITIALISED);
    // The shutdown is sent, not awaited: the firmware takes it a moment later.
    EXPECT_TRUE(WaitFor([&] {
        bool initialised = true;
        WithFirmware([&](sim::CanopenFirmware& fw) { initialised = fw.MasterInitialised(); });
        return !initialised;
    }));
    EXPECT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(api.GetMasterMode(no, &mode, 1), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) { EXPECT_EQ(fw.BitRateCode(), kBitRate500k); });
}

TEST_P(MasterAndNmt, InputsBeyondTheProtocolAreRefusedUnsent) {
    StartMaster();
    world->TakeRequests();
    std::vector<uint8_t> big(300, 1);
    uint16_t respLen = 0;
    uint8_t resp[248];
    EXPECT_EQ(api.SDOWriteData(no, kNode, 0x2000, 0, 249, big.data(), &respLen, resp, 1),
              RES_INVALID_LENGTH);
    EXPECT_EQ(api.PDOWrite(no, 0x205, 0, 9, big.data(), 1), RES_INVALID_LENGTH);
    const uint32_t entries[9] = {};
    EXPECT_EQ(api.InstallPDO_List(no, kNode, 0x205, 0, 1, 255, 0, 9, entries, 1),
              RES_INVALID_LENGTH);
    std::vector<uint16_t> ids(126, 0x181);
    EXPECT_EQ(api.SetPDORemotePolling(no, 126, ids.data(), 10, 1), RES_INVALID_LENGTH);
    EXPECT_EQ(api.NMTChangeState(no, 128, 1, 1), RES_OUT_OF_RANGE);
    uint8_t len = 0, data[8];
    EXPECT_EQ(api.PDORemote(no, 2047, &len, data, 1), RES_OUT_OF_RANGE);
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1000, 0, nullptr, data, 1), RES_INVALID_ARGUMENT);
    // One request that is sent: once it is answered, everything before it has arrived too.
    uint8_t mode = 0;
    ASSERT_EQ(api.GetMasterMode(no, &mode, 1), RES_OK);
    EXPECT_EQ(world->TakeRequests(), (std::vector<Bytes>{{0x07}}));
}

}  // namespace
}  // namespace canopen_suite
