// The power-meter device of the soak run: a gateway module with two meters in a backplane slot,
// through libSableW_PM.so. Each round reads single values and whole records, checked against
// the meters' readings, the meter statuses and the gateway's settings; now and then the meter
// list is set again (the library then reads its meter map afresh).
#include <bit>
#include <cstring>

#include "SableW_PM.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/sable_control.h"
#include "tests/soak_traffic/device.h"

namespace soak {
namespace {

namespace pm = fieldbus::sim::powermeter;

// Must differ from the slot of the DeviceNet module, which sits in the same simulated backplane
// during the run.
constexpr uint8_t kSlot = 3;
// Paired with kReadings by position: meter 5 has the first set of readings, meter 7 the second.
constexpr uint8_t kMeters[] = {5, 7};
const pm::Readings kReadings[] = {pm::BalancedLoad(230.0F, 5.0F, 0.9F, 1234.5F, 100.0F),
                                  pm::BalancedLoad(231.5F, 12.25F, 0.8F, 42.0F, 7.0F)};

class PowerMeterDevice final : public Device {
  public:
    const char* Name() const override { return "sablew_pm"; }
    bool Start(std::string* error) override {
        // Meters and their stored ID list are set up before the module is inserted, so the library
        // finds them when it activates the slot.
        for (unsigned m = 0; m < 2; ++m) gateway_->AttachMeter(kMeters[m], kReadings[m]);
        gateway_->StoreMeterIds({kMeters[0], kMeters[1]});
        fieldbus::sim::sable::InsertModule(kSlot, gateway_);
        const int32_t r = SablePM_ActiveModule(kSlot);
        if (r != SABLEPM_RES_OK) *error = "ActiveModule: " + std::to_string(r);
        return r == SABLEPM_RES_OK;
    }
    void Round(uint64_t round, Tally& t) override {
        // Even rounds use meter 5 and odd rounds meter 7, while the value index moves on by one a
        // round and wraps at the value count.
        const unsigned m = round % 2;
        const uint16_t index = static_cast<uint16_t>(round % SABLEPM_VALUE_COUNT);
        uint32_t value = 0;
        int32_t r = SablePM_ReadData(kSlot, kMeters[m], index, &value);
        // ReadData delivers the float's 32 bits as an integer, so the bits are compared: 5.0F must
        // arrive as 0x40A00000.
        t.Expect(r == SABLEPM_RES_OK && value == std::bit_cast<uint32_t>(kReadings[m][index]),
                 "ReadData (the meter's value)", r);
        float values[SABLEPM_VALUE_COUNT];
        uint16_t count = 0;
        r = SablePM_ReadAllData_FLOAT(kSlot, kMeters[m], &count, values);
        // The comparison is byte for byte, without tolerance, and the count is tested first.
        t.Expect(r == SABLEPM_RES_OK && count == SABLEPM_VALUE_COUNT &&
                     std::memcmp(values, kReadings[m].data(), sizeof values) == 0,
                 "ReadAllData_FLOAT (the meter's record)", r);
        uint8_t status = 0xFF;
        r = SablePM_GetPowerMeterStatus(kSlot, kMeters[m], &status);
        t.Expect(r == SABLEPM_RES_OK && status == SABLEPM_METER_ANSWERS, "GetPowerMeterStatus", r);
        if (round % 8 == 0) {
            // Starts at 0xFF so that an output left unwritten is not mistaken for a zero.
            uint8_t baud = 0xFF;
            r = SablePM_GetBaudRate(kSlot, &baud);
            t.Expect(r == SABLEPM_RES_OK && baud == gateway_->BitRate(), "GetBaudRate", r);
        }
        // First happens in round 199. The same list is written again, so later rounds keep their
        // expected values, and reading it back also checks the order of the IDs.
        if (round % 200 == 199) {
            r = SablePM_SetPMIDs(kSlot, 2, kMeters);
            t.Expect(r == SABLEPM_RES_OK, "SetPMIDs", r);
            uint8_t ids[SABLEPM_MAX_METER_IDS];
            uint8_t n = 0;
            r = SablePM_GetPMIDs(kSlot, &n, ids);
            t.Expect(r == SABLEPM_RES_OK && n == 2 && ids[0] == kMeters[0] && ids[1] == kMeters[1],
                     "GetPMIDs", r);
        }
        if (round % 128 == 0) fieldbus::sim::sable::ClearJournal(kSlot);
    }
    void Stop() override {
        // The library closes the module before it leaves the slot.
        SablePM_CloseModule(kSlot);
        fieldbus::sim::sable::RemoveModule(kSlot);
    }

  private:
    // Kept as a member because Round asks the simulation itself for the expected bit rate.
    std::shared_ptr<pm::PowerMeterGateway> gateway_ = std::make_shared<pm::PowerMeterGateway>();
};

}  // namespace

std::vector<std::unique_ptr<Device>> PowerMeterDevices() {
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(std::make_unique<PowerMeterDevice>());
    return devices;
}

}  // namespace soak
