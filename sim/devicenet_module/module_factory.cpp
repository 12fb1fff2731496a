// libSimDevicenetModule.so: the DeviceNet master module with its example slaves, for the
// backplane's FIELDBUS_SIM_SLOTS setting (sim/sable/environment_slots.cpp).
#include "sim/sable/module_factory.h"

#include "sim/devicenet_module/example_slaves.h"

extern "C" SABLE_SIM_API fieldbus::sim::sable::SlotModule* SableSim_CreateModule() {
    auto* module = new fieldbus::sim::devicenet::DevicenetMasterModule;
    fieldbus::sim::devicenet::AttachExampleSlaves(*module);
    return module;
}
