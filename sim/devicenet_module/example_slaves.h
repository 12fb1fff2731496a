// The example bus of the simulated DeviceNet master module, shared by the fieldbus command and
// the module made from FIELDBUS_SIM_SLOTS: MAC ID 10, a loopback slave (answers each output byte
// plus one; polled, 4 bytes in, 4 out), and MAC ID 11 (polled, 2 in, 2 out, producing 11 22).
#pragma once

#include <cstdint>

#include "sim/devicenet_module/devicenet_module.h"

namespace fieldbus::sim::devicenet {

struct ExampleSlave {
    uint8_t macId;
    uint16_t inputLength;
    uint16_t outputLength;
    bool loopback;
};
inline constexpr ExampleSlave kExampleSlaves[] = {{10, 4, 4, true}, {11, 2, 2, false}};

void AttachExampleSlaves(DevicenetMasterModule& module);

}  // namespace fieldbus::sim::devicenet
