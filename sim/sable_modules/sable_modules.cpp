// libSableSimModules.so: the module emulators of the simulated backplane in one library, which
// the backplane loads to fill the slots that FIELDBUS_SIM_SLOTS names. Each module kind is one
// row of kKinds: its name in the setting and how its module is made.
#include <cstring>
#include <string>

#include "sim/canopen_module/canopen_module.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_module/example_slaves.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/slot_module.h"

namespace {

using fieldbus::sim::sable::SlotModule;

constexpr uint8_t kCanopenNode = 5;  // the node on a CANopen module's bus

struct ModuleKind {
    const char* name;
    SlotModule* (*make)();
};

constexpr ModuleKind kKinds[] = {
    // The CANopen master module with node 5 (a minimal dictionary) on its bus.
    {"canopen",
     []() -> SlotModule* {
         auto* module = new fieldbus::sim::canopen::CanopenSlotModule();
         module->Firmware()->AttachNode(kCanopenNode);
         return module;
     }},
    // The DeviceNet master module with the example slaves (MAC ID 10 and 11) on its bus.
    {"devicenet",
     []() -> SlotModule* {
         auto* module = new fieldbus::sim::devicenet::DevicenetMasterModule();
         fieldbus::sim::devicenet::AttachExampleSlaves(*module);
         return module;
     }},
    // The power-meter gateway with meters 1 to 4 on its bus and in its list.
    {"powermeter",
     []() -> SlotModule* {
         auto* gateway = new fieldbus::sim::powermeter::PowerMeterGateway();
         gateway->ConfigureExample();
         return gateway;
     }},
};

}  // namespace

// A new module of `kind`, or null for an unknown kind. The caller owns it.
extern "C" SABLE_SIM_API SlotModule* SableSim_CreateModule(const char* kind) {
    if (kind == nullptr) return nullptr;
    for (const ModuleKind& k : kKinds)
        if (std::strcmp(kind, k.name) == 0) return k.make();
    return nullptr;
}

// The kinds SableSim_CreateModule knows, as a list for messages: "canopen, devicenet, ...".
extern "C" SABLE_SIM_API const char* SableSim_ModuleKinds() {
    static const std::string names = [] {
        std::string list;
        for (const ModuleKind& k : kKinds) list += (list.empty() ? "" : ", ") + std::string(k.name);
        return list;
    }();
    return names.c_str();
}
