#include "sim/powermeter_gateway/meter_values.h"

#include <algorithm>
#include <cmath>

namespace fieldbus::sim::powermeter {

Readings BalancedLoad(float phaseVoltage, float current, float powerFactor, float energyKwh,
                      float hours) {
    const float lineVoltage = phaseVoltage * std::sqrt(3.0F);
    const float apparent = phaseVoltage * current / 1000.0F;
    const float active = apparent * powerFactor;
    const float reactive = apparent * std::sqrt(std::max(0.0F, 1.0F - powerFactor * powerFactor));
    Readings r{};
    for (uint16_t phase = 0; phase < 3; ++phase) {
        r[0 + phase] = phaseVoltage;
        r[3 + phase] = lineVoltage;
        r[6 + phase] = current;
        r[10 + phase] = active;
        r[14 + phase] = reactive;
        r[18 + phase] = apparent;
        r[22 + phase] = powerFactor;
    }
    r[9] = 0;  // a balanced load leaves no neutral current
    r[13] = 3 * active;
    r[17] = 3 * reactive;
    r[21] = 3 * apparent;
    r[25] = powerFactor;
    r[26] = 50.0F;
    r[27] = energyKwh;
    r[28] = 0;
    r[29] = active > 0 ? energyKwh * reactive / active : 0;
    r[30] = 0;
    r[31] = powerFactor > 0 ? energyKwh / powerFactor : 0;
    r[32] = phaseVoltage;
    r[33] = current;
    r[34] = 3 * active;
    r[35] = hours;
    return r;
}

}  // namespace fieldbus::sim::powermeter
