// The simulated controller for the end-to-end tests of SableW_PM: a power-meter gateway module
// with CAN power meters on its bus in the Sable stand-in's slots.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "SableW_PM.h"
#include "platform/sable.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/sable_control.h"

namespace sablepm_test {

namespace sable = fieldbus::sim::sable;
namespace pm = fieldbus::sim::powermeter;
using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kSlot = 2;

// Meter 5: 230 V, 5 A at power factor 0.9, 1234.5 kWh, 100 h. Meter 7: 231.5 V, 12.25 A at 0.8.
inline const pm::Readings kMeter5 = pm::BalancedLoad(230.0F, 5.0F, 0.9F, 1234.5F, 100.0F);
inline const pm::Readings kMeter7 = pm::BalancedLoad(231.5F, 12.25F, 0.8F, 42.0F, 7.0F);

inline uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// The 144 value bytes of a record holding `readings`.
inline Bytes RecordBytes(const pm::Readings& readings) {
    Bytes bytes;
    for (float value : readings)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(Bits(value) >> shift));
    return bytes;
}

inline uint32_t LockByte(uint8_t record) {
    return pm::kRecordSize * record + pm::kLockOffset;
}

// A gateway in kSlot with meters 5 and 7 on its bus and, in its list, 5 and 7 (records 0 and 1).
// Activated; the journal is cleared.
struct PmWorld : ::testing::Test {
    void SetUp() override {
        sable::ResetBackplane();
        gateway = std::make_shared<pm::PowerMeterGateway>();
        gateway->AttachMeter(5, kMeter5);
        gateway->AttachMeter(7, kMeter7);
        gateway->StoreMeterIds({5, 7});
        sable::InsertModule(kSlot, gateway);
        ASSERT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
        sable::ClearJournal(kSlot);
    }

    uint32_t Calls(sable::DriverCall call) const { return sable::CallCount(kSlot, call); }
    size_t FramesSent() const { return sable::SentFrames(kSlot).size(); }

    std::shared_ptr<pm::PowerMeterGateway> gateway;
};

}  // namespace sablepm_test
