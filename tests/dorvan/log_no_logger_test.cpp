// Dorvan_XPe without its logger library beside it: no logging, everything else works.
#include <gmock/gmock.h>

#include "tests/dorvan/dorvan_world.h"
#include "tests/dorvan/log_files.h"

namespace dorvan_test {
namespace {

using DorvanWithoutLogger = DorvanWorld;

TEST_F(DorvanWithoutLogger, CreatesTheFolderButWritesNoFile) {
    Configure();
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 5);
    EXPECT_EQ(Dorvan_AddDevice(kSlot, 64, 0), dnet::kErrBadMacId);
    sable::FailCalls(kSlot, sable::DriverCall::SendCmd, 27, 1);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 10027);
    uint8_t data[4] = {};
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 0, 4, data), 0);
    EXPECT_TRUE(std::filesystem::is_directory(LogFolder()));
    EXPECT_TRUE(std::filesystem::is_empty(LogFolder()));
}

}  // namespace
}  // namespace dorvan_test
