// The PCI CANopen master board: the CANopen firmware model of sim/canopen in push mode on port 1
// (every reply pushed when its command is done, event replies to event polls, status replies
// for 0x41, 0x42 and 0x49), with its simulated network and a firmware clock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/os.h"
#include "sim/canopen/firmware.h"
#include "sim/kestrel/pci_board.h"

namespace fieldbus::sim::kestrel {

// The firmware settings of the PCI board: replies pushed, up to 50 PDOs per GetMultiPDOData.
inline canopen::FirmwareConfig PciFirmwareConfig() {
    canopen::FirmwareConfig config;
    config.mode = canopen::ReplyMode::PushWhenDone;
    config.multiPdoLimit = 50;
    return config;
}

// Faults of the board's firmware on the replies it sends.
struct BoardFaults {
    int dropCode = -1;         // the command code (byte 0 without bit 7) whose replies are lost
    uint32_t dropReplies = 0;  // how many of its final replies (busy answers do not count)
};

struct CanopenBoardOptions {
    uint8_t switchNo = 0;
    // The firmware's settings; its reply mode is always PushWhenDone.
    canopen::FirmwareConfig firmware = PciFirmwareConfig();
};

class CanopenPciBoard final : public PciBoard {
  public:
    explicit CanopenPciBoard(CanopenBoardOptions options = {});
    ~CanopenPciBoard() override;

    // Exclusive access to the firmware and its network while the handle lives. Do not call
    // driver or control functions while holding one.
    class World {
      public:
        canopen::CanopenFirmware* operator->() const { return firmware_; }
        canopen::CanopenFirmware& operator*() const { return *firmware_; }

      private:
        friend class CanopenPciBoard;
        World(std::mutex& m, canopen::CanopenFirmware* f) : lock_(m), firmware_(f) {}
        std::unique_lock<std::mutex> lock_;
        canopen::CanopenFirmware* firmware_;
    };
    World Firmware() { return World(mutex_, &firmware_); }

    // Replaces the faults in force.
    void SetFaults(BoardFaults faults);

    // The six information values: vendor 0x4B53, device 0x0C01, switch number, port count 1,
    // firmware version, serial number 1000 + switch number.
    BoardIdentity Identity() const override;
    PortKind KindOf(uint8_t port) const override;
    void OnInserted(std::shared_ptr<BoardHost> host) override;
    void OnRemoved() override;
    void OnMessage(uint8_t port, std::span<const uint8_t> message, BoardHost& host) override;
    // The firmware's four CAN status bytes, little-endian: the controller state is the low byte.
    uint32_t CanStatus(uint8_t port) const override;

  private:
    uint64_t NowMs() const;
    // Hands a reply of the firmware to the host unless a fault takes it. Holds mutex_.
    void Deliver(BoardHost& host, const canopen::Bytes& reply);

    const uint8_t switchNo_;
    const uint16_t firmwareVersion_;
    mutable std::mutex mutex_;  // guards firmware_ and faults_
    canopen::CanopenFirmware firmware_;
    BoardFaults faults_;
    uint64_t startNs_ = 0;
    std::mutex clockLock_;  // guards clock_, stopClock_ and clockPin_
    std::thread clock_;
    os::ModulePin clockPin_;  // keeps the module of this code loaded while the clock runs
    std::shared_ptr<std::atomic<bool>> stopClock_;
};

}  // namespace fieldbus::sim::kestrel
