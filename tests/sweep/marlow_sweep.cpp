// Marlow's part of the CANopen sweep: COM port 0 is refused, COM 200 has no device, and its own
// GetCANStatus, ShutdownMaster and EDS_Load need an open, initialised port.
#include "Marlow.h"
#include "tests/sweep/canopen_sweep.h"

namespace canopen_sweep {

const BuildSweep& ThisBuild() {
    static const std::string minimal = EdsFile("cia301_minimal.eds");
    static const BuildSweep build = {
        .invalidInterfaces = {0},
        .unusedInterface = 200,
        .interfaceCalls =
            {
                {"GetCANStatus", SWEEP_CALL(Marlow_GetCANStatus(no, o.data))},
                {"EDS_Load", SWEEP_CALL(a.EDS_Load(no, kNode, minimal.c_str(), 0, 0, 1))},
            },
        .uninitialisedRows =
            {
                {"ShutdownMaster", SWEEP_CALL(a.ShutdownMaster(no)), RES_NOT_INITIALISED},
            },
        .initialisedRows =
            {
                {"InitMaster of an initialised master with master node 128",
                 SWEEP_CALL(a.InitMaster(no, 128, kBitRate500k, 1)), RES_OUT_OF_RANGE},
                {"GetCANStatus without CanStatus", SWEEP_CALL(Marlow_GetCANStatus(no, nullptr)),
                 RES_INVALID_ARGUMENT},
                {"ShutdownMaster on COM 200 (never opened)", SWEEP_CALL(a.ShutdownMaster(200)),
                 RES_NOT_INITIALISED},
                {"InitMaster on COM 200 (no device)",
                 SWEEP_CALL(a.InitMaster(200, kMasterNode, kBitRate500k, 1)), RES_PORT_OPEN_FAILED},
                {"InitMaster of an initialised master returns at once",
                 SWEEP_CALL(a.InitMaster(no, kMasterNode, kBitRate500k, 1)), RES_OK},
            },
    };
    return build;
}

}  // namespace canopen_sweep

namespace canopen_sweep {
namespace {

using canopen_suite::CanopenSuite;
class MarlowLimits : public CanopenSuite {};

// Eight port openings per process: the ninth InitMaster is refused and sends nothing.
TEST_P(MarlowLimits, TheNinthOpeningOfAPortIsRefused) {
    for (int opening = 1; opening <= 8; ++opening) {
        ASSERT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK) << opening;
        ASSERT_EQ(api.ShutdownMaster(no), RES_OK) << opening;
    }
    // The shutdowns are not awaited: each reaches the converter some time after its call. Once
    // the eighth has and the firmware has taken it, the master is down.
    int shutdowns = 0;
    ASSERT_TRUE(canopen_suite::WaitFor([&] {
        for (const canopen_suite::Bytes& r : world->TakeRequests())
            shutdowns += r.front() == 0x03 ? 1 : 0;
        bool initialised = true;
        WithFirmware(
            [&](canopen_suite::sim::CanopenFirmware& fw) { initialised = fw.MasterInitialised(); });
        return shutdowns == 8 && !initialised;
    })) << shutdowns
        << " shutdowns seen";
    EXPECT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_TOO_MANY_INTERFACES);
    EXPECT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 0), RES_TOO_MANY_INTERFACES);
    uint16_t version = 0;
    EXPECT_EQ(api.GetFirmwareVersion(no, &version, 1), RES_NOT_INITIALISED);
    WithFirmware(
        [](canopen_suite::sim::CanopenFirmware& fw) { EXPECT_FALSE(fw.MasterInitialised()); });
    EXPECT_TRUE(world->TakeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Sweep, MarlowLimits, ::testing::Values(canopen_suite::ThisWorld()),
                         [](const auto&) { return std::string(canopen_suite::ThisWorldName()); });

}  // namespace
}  // namespace canopen_sweep
