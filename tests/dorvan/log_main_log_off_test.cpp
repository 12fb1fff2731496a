// Dorvan_XPe built with the main log switched off (command log on).
#include <gmock/gmock.h>

#include "tests/dorvan/dorvan_world.h"
#include "tests/dorvan/log_files.h"

namespace dorvan_test {
namespace {

using ::testing::ElementsAre;
using DorvanMainLogOff = DorvanWorld;

// Runs operations that write to the main log when it is on: a nonzero master status, a refused
// AddDevice, a module count and a failed send. The missing file therefore shows the switch at
// work. The failed send also shows that the command log records driver errors without the main
// log.
TEST_F(DorvanMainLogOff, OnlyTheCommandLogIsWritten) {
    Configure();
    ASSERT_EQ(Dorvan_AddDevice(kSlot, 20, 0), 0);
    ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 20, dnet::kPolled, 1, 1, 10), 0);
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), dnet::kMasterDeviceFault);
    EXPECT_EQ(Dorvan_AddDevice(kSlot, 64, 0), dnet::kErrBadMacId);
    uint8_t count = 0, slots[8] = {};
    EXPECT_EQ(Dorvan_TotalDorvanModule(&count, slots), 0);
    sable::FailCalls(kSlot, sable::DriverCall::SendCmd, 27, 1);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 10027);
    EXPECT_FALSE(std::filesystem::exists(MainLog()));
    EXPECT_THAT(Lines(CommandLog()), ElementsAre(kBanner, "Sable_SendCmd Error(27)"));
}

}  // namespace
}  // namespace dorvan_test
