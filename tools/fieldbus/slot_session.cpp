/*
 * Opens a CANopen master in a backplane slot and undoes that when the session object goes. Open
 * fills an empty slot with a simulated module, then initialises the master; an occupied slot goes
 * straight to initialisation. The destructor relies on initialised_ and module_ to know which of
 * these steps to reverse.
 */
#include "tools/fieldbus/slot_session.h"

#include <cstdio>

#include "QuorraW_API.h"
#include "platform/sable.h"
#include "sim/sable/sable_control.h"
#include "tools/fieldbus/canopen_session.h"

namespace fieldbus::tools {

namespace {
constexpr uint8_t kMasterNode = 0x7F;
// The message in Open spells out 500 kbit/s, so it has to change along with this code.
constexpr uint8_t kBitRate500k = 5;
}  // namespace

SlotSession::SlotSession(uint8_t slot, uint8_t node, std::string edsForNode)
    : slot_(slot), node_(node), eds_(std::move(edsForNode)) {}

SlotSession::~SlotSession() {
    if (initialised_) Quorra_ShutdownMaster(slot_);
    if (module_) sim::sable::RemoveModule(slot_);
}

bool SlotSession::Open() {
    char name[SABLE_MODULE_NAME_SIZE] = {};
    if (sim::sable::QueryModuleName(slot_, name) == SABLE_KIND_NONE) {
        module_ = std::make_shared<sim::canopen::CanopenSlotModule>();
        std::string error;
        {
            // The node is attached, and the firmware handle released at the end of this scope,
            // before the module enters the slot.
            auto firmware = module_->Firmware();
            if (eds_.empty()) {
                firmware->AttachNode(node_);
            } else if (firmware->AttachNodeFromEds(node_, eds_, &error) == nullptr) {
                std::fprintf(stderr, "%s: %s\n", eds_.c_str(), error.c_str());
                return false;
            }
        }
        sim::sable::InsertModule(slot_, module_);
        std::printf("simulated CANopen master module in slot %u, node %u on its bus\n", slot_,
                    node_);
    }
    const uint16_t r = Quorra_InitMaster(slot_, kMasterNode, kBitRate500k, 1);
    std::printf("Quorra_InitMaster(slot %u, master node 0x%02X, 500 kbit/s) -> %s\n", slot_,
                kMasterNode, ResultName(r).c_str());
    initialised_ = r == RES_OK;
    return initialised_;
}

}  // namespace fieldbus::tools
