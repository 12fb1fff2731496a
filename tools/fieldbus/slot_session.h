// A CANopen session on a slot-module master for the command-line programs: the module in slot N
// of the controller through libQuorraW_API.so. On Linux the backplane is the simulated one: an
// empty slot gets the simulated CANopen master module (node `node` on its bus) first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/canopen_module/canopen_module.h"

namespace fieldbus::tools {

class SlotSession {
  public:
    SlotSession(uint8_t slot, uint8_t node, std::string edsForNode);
    ~SlotSession();
    // Puts the simulated module into an empty slot and initialises the master; prints what went
    // wrong.
    bool Open();
    uint8_t Slot() const { return slot_; }

  private:
    uint8_t slot_;
    uint8_t node_;
    std::string eds_;
    bool initialised_ = false;
    std::shared_ptr<sim::canopen::CanopenSlotModule> module_;
};

}  // namespace fieldbus::tools
