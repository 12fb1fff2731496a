#include "sim/devicenet_module/example_slaves.h"

namespace fieldbus::sim::devicenet {

void AttachExampleSlaves(DevicenetMasterModule& module) {
    for (const ExampleSlave& s : kExampleSlaves) {
        SimulatedSlave slave;
        slave.macId = s.macId;
        slave.loopback = s.loopback;
        slave.connections = {{kPolled, {s.inputLength, s.outputLength}}};
        module.AttachSlave(slave);
        if (!s.loopback) module.SetInputData(s.macId, kPolled, {0x11, 0x22});
    }
}

}  // namespace fieldbus::sim::devicenet
