// SableW_PM under many threads: gateways in slots 2 and 3 with two meters each (the meters of
// slot 3 read other values), threads reading single values and whole records of both checked
// against their own meter's readings, beside a thread that sets the meter list again (the map
// is read afresh) and one that asks for the settings; and one gateway closed and activated again
// and again while both are read.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "SableW_PM.h"
#include "platform/sable.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/sable_control.h"
#include "tests/stress/load.h"

namespace {

namespace pm = fieldbus::sim::powermeter;
namespace sable = fieldbus::sim::sable;
using stress::RunThreads;

constexpr uint8_t kSlots[] = {2, 3};
constexpr uint8_t kMeters[] = {5, 7};

pm::Readings ReadingsOf(unsigned slot, unsigned meter) {
    return pm::BalancedLoad(230.0F + 10.0F * static_cast<float>(slot),
                            5.0F + static_cast<float>(meter), 0.9F,
                            100.0F * static_cast<float>(slot + 1), static_cast<float>(meter));
}

struct PmStress : ::testing::Test {
    void SetUp() override {
        sable::ResetBackplane();
        for (unsigned s = 0; s < 2; ++s) {
            gateways[s] = std::make_shared<pm::PowerMeterGateway>();
            for (unsigned m = 0; m < 2; ++m) gateways[s]->AttachMeter(kMeters[m], ReadingsOf(s, m));
            gateways[s]->StoreMeterIds({kMeters[0], kMeters[1]});
            sable::InsertModule(kSlots[s], gateways[s]);
            ASSERT_EQ(SablePM_ActiveModule(kSlots[s]), SABLEPM_RES_OK);
        }
    }
    void TearDown() override {
        for (uint8_t slot : kSlots) SablePM_CloseModule(slot);
        sable::ResetBackplane();
    }
    void Fail(std::string text) { failures.Add(std::move(text)); }
    void Read(unsigned s, unsigned m, unsigned i) {
        const pm::Readings expected = ReadingsOf(s, m);
        const uint16_t index = static_cast<uint16_t>(i % SABLEPM_VALUE_COUNT);
        uint32_t value = 0;
        int32_t r = SablePM_ReadData(kSlots[s], kMeters[m], index, &value);
        if (r != SABLEPM_RES_OK || value != std::bit_cast<uint32_t>(expected[index]))
            Fail("ReadData of slot " + std::to_string(kSlots[s]) + ": " + std::to_string(r));
        float values[SABLEPM_VALUE_COUNT];
        uint16_t count = 0;
        r = SablePM_ReadAllData_FLOAT(kSlots[s], kMeters[m], &count, values);
        if (r != SABLEPM_RES_OK || count != SABLEPM_VALUE_COUNT ||
            std::memcmp(values, expected.data(), sizeof values) != 0)
            Fail("ReadAllData_FLOAT of slot " + std::to_string(kSlots[s]) + ": " +
                 std::to_string(r));
    }

    std::shared_ptr<pm::PowerMeterGateway> gateways[2];
    stress::Failures failures;
};

TEST_F(PmStress, ThreadsOnTwoGatewaysReadTheirOwnMetersValues) {
    constexpr unsigned kReaders = 4;
    RunThreads(kReaders + 2, [&](unsigned t, unsigned i) {
        if (t == kReaders) {
            // The same list again: the map of slot 3 is read afresh meanwhile.
            if (int32_t r = SablePM_SetPMIDs(kSlots[1], 2, kMeters); r != SABLEPM_RES_OK)
                Fail("SetPMIDs: " + std::to_string(r));
        } else if (t == kReaders + 1) {
            uint8_t baud = 0, status = 0xFF;
            if (int32_t r = SablePM_GetBaudRate(kSlots[i % 2], &baud); r != SABLEPM_RES_OK)
                Fail("GetBaudRate: " + std::to_string(r));
            if (int32_t r = SablePM_GetCANStatus(kSlots[i % 2], &status); r != SABLEPM_RES_OK)
                Fail("GetCANStatus: " + std::to_string(r));
        } else {
            Read(t % 2, (t / 2 + i) % 2, i);
        }
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// SableW_PM's module functions take no library lock: one thread closes and activates the gateway
// of slot 3 again and again, beside readers of both gateways and a thread that counts the
// modules. Slot 2 must answer every call; slot 3 answers with its meters' values or, while
// closed, with the driver's "not open", never anything else.
TEST_F(PmStress, OneGatewayCyclesWhileBothAreRead) {
    constexpr unsigned kReaders = 4;
    constexpr int32_t kNotOpen = SABLEPM_RES_DRIVER_BASE + sable::kNotOpen;
    std::atomic<unsigned> cycles{0}, refusedWhileClosed{0};
    RunThreads(kReaders + 2, [&](unsigned t, unsigned i) {
        if (t == kReaders) {
            if (int32_t r = SablePM_CloseModule(kSlots[1]); r != SABLEPM_RES_OK)
                Fail("CloseModule: " + std::to_string(r));
            if (int32_t r = SablePM_ActiveModule(kSlots[1]); r != SABLEPM_RES_OK)
                Fail("ActiveModule: " + std::to_string(r));
            cycles.fetch_add(1);
        } else if (t == kReaders + 1) {
            uint8_t count = 0, slots[SABLE_SLOT_COUNT] = {};
            if (int32_t r = SablePM_TotalModule(&count, slots);
                r != SABLEPM_RES_OK || count != 2 || slots[0] != kSlots[0] || slots[1] != kSlots[1])
                Fail("TotalModule: " + std::to_string(r) + ", " + std::to_string(count));
        } else if (t % 2 == 0) {
            Read(0, (t / 2 + i) % 2, i);
        } else {
            // The cycling gateway: its values, or "not open" while it is closed.
            const unsigned m = (t / 2 + i) % 2;
            const uint16_t index = static_cast<uint16_t>(i % SABLEPM_VALUE_COUNT);
            uint32_t value = 0;
            const int32_t r = SablePM_ReadData(kSlots[1], kMeters[m], index, &value);
            if (r == kNotOpen) {
                refusedWhileClosed.fetch_add(1);
            } else if (r != SABLEPM_RES_OK ||
                       value != std::bit_cast<uint32_t>(ReadingsOf(1, m)[index])) {
                Fail("ReadData of the cycling slot: " + std::to_string(r));
            }
            uint8_t baud = 0;
            if (int32_t b = SablePM_GetBaudRate(kSlots[1], &baud);
                b != SABLEPM_RES_OK && b != kNotOpen)
                Fail("GetBaudRate of the cycling slot: " + std::to_string(b));
        }
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
    EXPECT_GT(cycles.load(), 0u);
    // Once the cycling is over, the gateway is open and answers again.
    uint32_t value = 0;
    EXPECT_EQ(SablePM_ReadData(kSlots[1], kMeters[0], 0, &value), SABLEPM_RES_OK);
    EXPECT_EQ(value, std::bit_cast<uint32_t>(ReadingsOf(1, 0)[0]));
}

}  // namespace
