// The slot-module build: libQuorraW_API.so on the CANopen master module in a controller slot.
// On Linux the backplane is the simulated one: an empty slot gets the simulated CANopen master
// module with the target's nodes on its bus; a module FIELDBUS_SIM_SLOTS put there is used as
// it is.
#include <cstdio>

#include "QuorraW_API.h"
#include "platform/sable.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"
#include "tools/fieldbus/canopen/connection.h"
#include "tools/fieldbus/support/output.h"

namespace fieldbus::tools {

namespace {

const CanopenApi& QuorraApi() {
    static const CanopenApi api = [] {
        CanopenApi a;
        a.prefix = "Quorra";
        a.library = "libQuorraW_API.so";
#define FIELDBUS_TOOL_QUORRA(name, params, args) a.name = &Quorra_##name;
        CANOPEN_SHARED_OPERATIONS(FIELDBUS_TOOL_QUORRA)
        CANOPEN_BOOT_UP_OPERATIONS(FIELDBUS_TOOL_QUORRA)
#undef FIELDBUS_TOOL_QUORRA
        FIELDBUS_TOOL_FILL_CANOPEN_API(a, Quorra);
        return a;
    }();
    return api;
}

class SlotConnection final : public CanopenConnection {
  public:
    ~SlotConnection() override {
        Shutdown();
        if (module_) sim::sable::RemoveModule(interface_);
    }

    bool Open(const CanopenTarget& target) {
        api_ = &QuorraApi();
        interface_ = static_cast<uint8_t>(target.slot);
        interfaceText_ = "slot " + std::to_string(target.slot);
        char name[SABLE_MODULE_NAME_SIZE] = {};
        const uint16_t kind = sim::sable::QueryModuleName(interface_, name);
        if (kind == SABLE_KIND_NONE) {
            module_ = std::make_shared<sim::canopen::CanopenSlotModule>();
            std::string nodes;
            if (!AttachSimulatedNodes(*module_->Firmware(), target.simNodes, nodes)) return false;
            sim::sable::InsertModule(interface_, module_);
            Output::Get().Note("simulated controller: CANopen master module in slot " +
                               std::to_string(target.slot) + ", " + nodes);
        } else if (kind != SABLE_KIND_CANOPEN_MASTER) {
            std::fprintf(stderr, "slot %d holds \"%s\", not a CANopen master module\n", target.slot,
                         name);
            return false;
        }
        return Initialise(target);
    }

    bool WithSimulation(
        const std::function<void(sim::canopen::CanopenFirmware&)>& change) override {
        if (!module_) return false;
        auto firmware = module_->Firmware();
        change(*firmware);
        return true;
    }
    // Modules of the simulated backplane, whether this tool or FIELDBUS_SIM_SLOTS put them in.
    bool Simulated() const override { return true; }

  private:
    std::shared_ptr<sim::canopen::CanopenSlotModule> module_;
};

}  // namespace

std::unique_ptr<CanopenConnection> OpenSlotCanopen(const CanopenTarget& target) {
    auto connection = std::make_unique<SlotConnection>();
    if (!connection->Open(target)) return nullptr;
    return connection;
}

}  // namespace fieldbus::tools
