// The interface between the Kestrel stand-in and a simulated PCI board (the board's firmware).
// Every board kind (the CANopen master board, CAN boards) implements PciBoard and is put into
// the computer with InsertBoard (kestrel_control.h); the stand-in supplies the board's driver
// state around it: open and closed, its ports' set-up, the message queues towards the host, the
// driver's interrupt thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/kestrel.h"

#define KESTREL_SIM_API __attribute__((visibility("default")))

namespace fieldbus::sim::kestrel {

// The stand-in's own driver codes, besides those of platform/kestrel.h.
inline constexpr uint16_t kNotSupported = 60;  // the port does not carry what the call needs

// What a board's port carries.
enum class PortKind : uint8_t {
    None,              // no such port
    FirmwareMessages,  // the messages of the board's firmware (SendMessage, ReceiveMessage)
    CanFrames,         // raw CAN frames on a bus (SendFrame, WaitingFrames, ReceiveFrame)
};

// One raw CAN frame, as SendFrame takes it and ReceiveFrame hands it out.
struct CanFrame {
    uint8_t idFormat = 0;  // 0 = 11-bit, 1 = 29-bit
    uint32_t id = 0;
    uint8_t remote = 0;
    uint8_t length = 0;  // 0 to 8
    std::array<uint8_t, KESTREL_FRAME_DATA_SIZE> data{};
    uint32_t word1 = 0;  // the driver's two extra words of a received frame
    uint32_t word2 = 0;
};

// The board as its firmware sees the driver, for the time the board is in the computer: after
// removal its calls are ignored. Thread-safe. The host handed to OnInserted may be kept until
// OnRemoved; the one handed to OnMessage is valid during the call.
class KESTREL_SIM_API BoardHost {
  public:
    virtual ~BoardHost();
    // Queues one message for the host's ReceiveMessage on `port` (at most KESTREL_MESSAGE_SIZE
    // bytes; longer ones are cut) and raises one KESTREL_INT_MESSAGE interrupt. Dropped while
    // the board is closed or the port not started, as the driver has nowhere to put it.
    virtual void PostMessage(uint8_t port, std::span<const uint8_t> message) = 0;
    // Raises an interrupt of another kind (e.g. a CAN board's frame arrival); dropped while the
    // board is closed.
    virtual void RaiseInterrupt(uint8_t kind) = 0;
};

// The six values of GetBoardInfo and the switch number of GetSwitchNo.
struct BoardIdentity {
    uint8_t switchNo = 0;
    std::array<uint32_t, 6> info{};
};

// One simulated board. The stand-in calls these on the thread of the driver call that causes
// them, never while holding its own lock, so a board may call its BoardHost from inside them. A
// board guards its own state (driver calls may come from several threads).
class KESTREL_SIM_API PciBoard {
  public:
    virtual ~PciBoard();

    virtual BoardIdentity Identity() const = 0;
    // What port `port` (1 to 4) carries; PortKind::None for a port the board does not have.
    virtual PortKind KindOf(uint8_t port) const = 0;

    // The board is put into the computer (its firmware starts) / taken out.
    virtual void OnInserted(std::shared_ptr<BoardHost> /*host*/) {}
    virtual void OnRemoved() {}

    // A message from SendMessage on a firmware port. The firmware answers through
    // host.PostMessage, at once or later; a message it does not answer gets nothing.
    virtual void OnMessage(uint8_t port, std::span<const uint8_t> message, BoardHost& host) = 0;

    // GetCANStatus of a port: its low byte is the CAN controller's state.
    virtual uint32_t CanStatus(uint8_t /*port*/) const { return 0; }

    // Raw CAN frame ports. The CANopen master board has none, so these refuse by default.
    virtual uint16_t ConfigurePort(uint8_t /*port*/,
                                   std::span<const uint8_t, KESTREL_PORT_RECORD_SIZE> /*record*/) {
        return kNotSupported;
    }
    virtual uint16_t SendFrame(uint8_t /*port*/, const CanFrame& /*frame*/) {
        return kNotSupported;
    }
    virtual uint32_t WaitingFrames(uint8_t /*port*/) { return 0; }
    virtual uint16_t ReceiveFrame(uint8_t /*port*/, CanFrame& /*frame*/) { return kNotSupported; }
};

}  // namespace fieldbus::sim::kestrel
