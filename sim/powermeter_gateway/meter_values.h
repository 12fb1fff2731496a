// The 36 values the gateway firmware keeps per CAN power meter, in record order, with their names
// and units: three-phase voltages, currents, powers, power factors, frequency and energies, each
// a 32-bit IEEE floating-point number.
#pragma once

#include <array>
#include <cstdint>

namespace fieldbus::sim::powermeter {

inline constexpr uint16_t kValueCount = 36;

struct ValueInfo {
    const char* name;
    const char* unit;
};

inline constexpr std::array<ValueInfo, kValueCount> kMeterValues = {{
    {"voltage L1-N", "V"},
    {"voltage L2-N", "V"},
    {"voltage L3-N", "V"},
    {"voltage L1-L2", "V"},
    {"voltage L2-L3", "V"},
    {"voltage L3-L1", "V"},
    {"current L1", "A"},
    {"current L2", "A"},
    {"current L3", "A"},
    {"current N", "A"},
    {"active power L1", "kW"},
    {"active power L2", "kW"},
    {"active power L3", "kW"},
    {"active power total", "kW"},
    {"reactive power L1", "kvar"},
    {"reactive power L2", "kvar"},
    {"reactive power L3", "kvar"},
    {"reactive power total", "kvar"},
    {"apparent power L1", "kVA"},
    {"apparent power L2", "kVA"},
    {"apparent power L3", "kVA"},
    {"apparent power total", "kVA"},
    {"power factor L1", ""},
    {"power factor L2", ""},
    {"power factor L3", ""},
    {"power factor total", ""},
    {"frequency", "Hz"},
    {"active energy import", "kWh"},
    {"active energy export", "kWh"},
    {"reactive energy import", "kvarh"},
    {"reactive energy export", "kvarh"},
    {"apparent energy", "kVAh"},
    {"voltage L-N average", "V"},
    {"current average", "A"},
    {"active power demand", "kW"},
    {"operating hours", "h"},
}};

// Value indexes used by the readings helper and the tests.
enum MeterValue : uint16_t {
    kVoltageL1 = 0,
    kCurrentL1 = 6,
    kActivePowerTotal = 13,
    kPowerFactorTotal = 25,
    kFrequency = 26,
    kActiveEnergyImport = 27,
    kOperatingHours = 35,
};

using Readings = std::array<float, kValueCount>;

// Consistent readings of a balanced three-phase load: phase voltage, phase current and power
// factor give the rest; `energyKwh` and `hours` are the counters.
Readings BalancedLoad(float phaseVoltage, float current, float powerFactor, float energyKwh = 0,
                      float hours = 0);

}  // namespace fieldbus::sim::powermeter
