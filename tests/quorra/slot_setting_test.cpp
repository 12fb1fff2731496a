// Simulated modules named by FIELDBUS_SIM_SLOTS, found by a program that only loads the library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "QuorraW_API.h"
#include "platform/sable.h"

namespace {

TEST(QuorraSlotSetting, ModulesNamedByTheSettingAreFoundAndAnswer) {
    // Read at the first use of the backplane: nothing in this process has used it yet.
    setenv("FIELDBUS_SIM_SLOTS", "1=canopen,4=devicenet,9=canopen,3=unknown,x", 1);
    char name[SABLE_MODULE_NAME_SIZE] = {};
    EXPECT_EQ(HarrowSDK_GetModuleName(1, name), SABLE_KIND_CANOPEN_MASTER);
    EXPECT_EQ(std::string(name).substr(0, 4), SABLE_MODEL_CANOPEN_MASTER);
    EXPECT_EQ(HarrowSDK_GetModuleName(4, name), SABLE_KIND_DEVICENET_MASTER);
    EXPECT_EQ(HarrowSDK_GetModuleName(3, name), SABLE_KIND_NONE);
    EXPECT_EQ(HarrowSDK_GetModuleName(0, name), SABLE_KIND_NONE);

    ASSERT_EQ(Quorra_InitMaster(1, 0x7F, 5, 1), RES_OK);
    ASSERT_EQ(Quorra_AddNode(1, 5, 1, 0, 0, 1), RES_OK);  // node 5 is on the module's bus
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(Quorra_SDOReadData(1, 5, 0x1018, 4, &length, data, 1), RES_OK);
    EXPECT_EQ(data[0], 5);
    EXPECT_EQ(Quorra_ShutdownMaster(1), RES_OK);
}

}  // namespace
