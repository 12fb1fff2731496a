// A user's own program that links only libDorvan_CE.so finds the DeviceNet module that
// FIELDBUS_SIM_SLOTS (set for this test by CTest: 2=devicenet) puts into the simulated backplane,
// with the example slaves on its bus.
#include <gtest/gtest.h>

#include "Dorvan.h"
#include "tests/support/wait_for.h"

namespace {

TEST(SimulatedSlots, AProgramOfItsOwnFindsTheDevicenetModuleAndItsSlaves) {
    uint8_t count = 0, slots[8] = {};
    ASSERT_EQ(Dorvan_TotalDorvanModule(&count, slots), DNET_RES_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(slots[0], 2);
    ASSERT_EQ(Dorvan_ActiveModule(2), DNET_RES_OK);
    EXPECT_EQ(Dorvan_AddDevice(2, 10, 0), DNET_RES_OK);
    EXPECT_EQ(Dorvan_AddIOConnection(2, 10, DNET_CONNECTION_POLLED, 4, 4, 10), DNET_RES_OK);
    EXPECT_EQ(Dorvan_StartAllDevice(2), DNET_RES_OK);
    const uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(Dorvan_WriteOutputData(2, 10, DNET_CONNECTION_POLLED, 4, out), DNET_RES_OK);
    // The loopback slave answers each byte plus one once the scan has run.
    uint8_t in[DORVAN_MAX_REPLY_DATA] = {};
    uint16_t length = 0;
    fieldbus::test::WaitFor([&] {
        return Dorvan_ReadInputData(2, 10, DNET_CONNECTION_POLLED, &length, in) == DNET_RES_OK &&
               length == 4 && in[0] == 2;
    });
    EXPECT_EQ(length, 4);
    EXPECT_EQ(in[0], 2);
    EXPECT_EQ(in[3], 5);
    EXPECT_EQ(Dorvan_CloseModule(2), DNET_RES_OK);
}

}  // namespace
