// A PCI CAN board for the simulated computer: one to four ports of raw CAN frames, each a CanPort
// on a simulated bus (sim/can_bus) whose nodes echo, answer or produce frames. ConfigurePort sets
// a port's acceptance filter and bit rate from its record; a received frame carries the bus time
// (word 1) and the port's running count (word 2).
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "sim/can_bus/can_bus.h"
#include "sim/kestrel/pci_board.h"

namespace fieldbus::sim::kestrel {

class CanPciBoard final : public PciBoard {
  public:
    explicit CanPciBoard(uint8_t ports = 1, uint8_t switchNo = 0);

    can::CanPort& Port(uint8_t port) { return *ports_.at(port - 1); }
    // The last configuration record of a port (all zero before any).
    std::array<uint8_t, KESTREL_PORT_RECORD_SIZE> Record(uint8_t port) const;

    BoardIdentity Identity() const override;
    PortKind KindOf(uint8_t port) const override;
    void OnMessage(uint8_t, std::span<const uint8_t>, BoardHost&) override {}
    uint16_t ConfigurePort(uint8_t port,
                           std::span<const uint8_t, KESTREL_PORT_RECORD_SIZE> record) override;
    uint16_t SendFrame(uint8_t port, const CanFrame& frame) override;
    uint32_t WaitingFrames(uint8_t port) override;
    uint16_t ReceiveFrame(uint8_t port, CanFrame& frame) override;

  private:
    uint8_t portCount_;
    uint8_t switchNo_;
    std::array<std::unique_ptr<can::CanPort>, 4> ports_;
    mutable std::mutex mutex_;
    std::array<std::array<uint8_t, KESTREL_PORT_RECORD_SIZE>, 4> records_{};
};

}  // namespace fieldbus::sim::kestrel
