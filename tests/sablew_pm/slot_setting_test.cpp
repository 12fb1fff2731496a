// A power-meter gateway named by FIELDBUS_SIM_SLOTS, found by a program that only loads SableW_PM.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "SableW_PM.h"

namespace {

TEST(PmSlotSetting, AGatewayNamedByTheSettingIsFoundAndAnswers) {
    // Read at the first use of the backplane: nothing in this process has used it yet.
    setenv("FIELDBUS_SIM_SLOTS", "3=powermeter,5=devicenet", 1);
    uint8_t count = 0;
    uint8_t slots[SABLEPM_MAX_SLOTS] = {};
    ASSERT_EQ(SablePM_TotalModule(&count, slots), SABLEPM_RES_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(slots[0], 3);
    ASSERT_EQ(SablePM_ActiveModule(3), SABLEPM_RES_OK);
    uint8_t ids[SABLEPM_MAX_METER_IDS] = {};
    ASSERT_EQ(SablePM_GetPMIDs(3, &count, ids), SABLEPM_RES_OK);
    EXPECT_EQ(count, 4);
    uint8_t status = 0xEE;
    EXPECT_EQ(SablePM_GetPowerMeterStatus(3, 2, &status), SABLEPM_RES_OK);
    EXPECT_EQ(status, SABLEPM_METER_ANSWERS);
    float values[SABLEPM_VALUE_COUNT] = {};
    uint16_t n = 0;
    EXPECT_EQ(SablePM_ReadAllData_FLOAT(3, 2, &n, values), SABLEPM_RES_OK);
    EXPECT_EQ(values[0], 231.5F);
    EXPECT_EQ(SablePM_CloseModule(3), SABLEPM_RES_OK);
}

}  // namespace
