// A CANopen session on a PCI board for the command-line programs: board N through
// libPellamU.so. On Linux the computer is the simulated one: a board number that holds no board
// gets the simulated CANopen master board (node `node` on its bus) first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/kestrel/canopen_board.h"

namespace fieldbus::tools {

class PciSession {
  public:
    PciSession(uint8_t board, uint8_t node, std::string edsForNode);
    ~PciSession();
    // Puts the simulated board into an empty position and initialises the master; prints what
    // went wrong.
    bool Open();
    uint8_t Board() const { return board_; }

  private:
    uint8_t board_;
    uint8_t node_;
    std::string eds_;
    bool initialised_ = false;
    std::shared_ptr<sim::kestrel::CanopenPciBoard> simulated_;
};

}  // namespace fieldbus::tools
