// libSableSimModules.so: the module emulators of the simulated backplane in one library, which
// the backplane loads to fill the slots that FIELDBUS_SIM_SLOTS names.
#include <cstring>

#include "sim/canopen_module/canopen_module.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/slot_module.h"

namespace {
constexpr uint8_t kCanopenNode = 5;  // the node on a CANopen module's bus
}  // namespace

// A new module of `kind` ("canopen": the CANopen master module with node 5 on its bus;
// "devicenet": the DeviceNet master module; "powermeter": the power-meter gateway with meters 1
// to 4 on its bus and in its list), or null for an unknown kind. The caller owns it.
extern "C" SABLE_SIM_API fieldbus::sim::sable::SlotModule* SableSim_CreateModule(const char* kind) {
    if (kind == nullptr) return nullptr;
    if (std::strcmp(kind, "canopen") == 0) {
        auto* module = new fieldbus::sim::canopen::CanopenSlotModule();
        module->Firmware()->AttachNode(kCanopenNode);
        return module;
    }
    if (std::strcmp(kind, "devicenet") == 0)
        return new fieldbus::sim::devicenet::DevicenetMasterModule();
    if (std::strcmp(kind, "powermeter") == 0) {
        auto* gateway = new fieldbus::sim::powermeter::PowerMeterGateway();
        gateway->ConfigureExample();
        return gateway;
    }
    return nullptr;
}
