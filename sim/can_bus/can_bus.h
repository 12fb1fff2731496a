// A simulated CAN bus for the CAN board stand-ins and converter emulators: each board port or
// converter is a CanPort on a CanBus. A frame one port transmits reaches every other port on the
// bus (through its acceptance filter); the bus's own simulated nodes echo frames back to their
// sender, answer frames of given IDs, or produce frames on their own, as a test sets them up.
// Thread-safe: one lock per bus guards the bus and the queues of its ports.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/support/bounded_log.h"

namespace fieldbus::sim::can {

struct Frame {
    uint32_t id = 0;
    uint8_t idFormat = 0;  // 0 11-bit, 1 29-bit
    uint8_t remote = 0;
    uint8_t length = 0;  // at most 8
    std::array<uint8_t, 8> data{};
    bool operator==(const Frame&) const = default;
};

// A frame as a port received it: the bus time and the port's running count.
struct Received {
    Frame frame;
    uint32_t timeMs = 0;
    uint32_t sequence = 0;
};

class CanPort;

// The transmitted frames a bus keeps for TakeTransmitted: the newest this many (a ring, so a bus
// that carries a long session stays at constant memory).
inline constexpr size_t kTransmittedFrames = 4096;

class CanBus {
  public:
    // Every frame a port transmits also comes back to that port.
    void SetEcho(bool echo);
    // A node that answers each frame with ID `requestId` (and that ID format) with `reply`.
    void Answer(uint32_t requestId, uint8_t idFormat, const Frame& reply);
    // A node transmits `frame`: every port on the bus receives it.
    void Produce(const Frame& frame);
    // The frames the ports transmitted since the last call, oldest first: at most the newest
    // kTransmittedFrames.
    std::vector<Frame> TakeTransmitted();
    // The bus time stamped on received frames (it stands still until set).
    void SetTimeMs(uint32_t ms);

  private:
    friend class CanPort;
    void Transmit(CanPort* from, const Frame& frame);
    void DeliverLocked(CanPort* to, const Frame& frame);

    std::mutex mutex_;
    std::vector<CanPort*> ports_;
    bool echo_ = false;
    std::multimap<std::pair<uint32_t, uint8_t>, Frame> answers_;
    BoundedLog<Frame> transmitted_{kTransmittedFrames};
    uint32_t timeMs_ = 0;
};

class CanPort {
  public:
    static constexpr size_t kQueueLimit = 1024;  // frames beyond it are lost, as on a full FIFO

    explicit CanPort(std::shared_ptr<CanBus> bus = std::make_shared<CanBus>());
    ~CanPort();
    CanPort(const CanPort&) = delete;
    CanPort& operator=(const CanPort&) = delete;

    const std::shared_ptr<CanBus>& Bus() const { return bus_; }
    // Moves the port to another bus (so two ports can be joined on one); its queue is emptied.
    void Attach(std::shared_ptr<CanBus> bus);

    // Acceptance filter: a frame is taken when (id ^ code) & ~mask is 0 (a set mask bit accepts
    // either value of that bit). Default: code 0, mask 0xFFFFFFFF (everything).
    void SetFilter(uint32_t code, uint32_t mask);

    void Transmit(const Frame& frame);
    size_t Waiting() const;
    std::optional<Received> Take();
    void Clear();

  private:
    friend class CanBus;
    std::shared_ptr<CanBus> bus_;
    uint32_t code_ = 0;
    uint32_t mask_ = 0xFFFFFFFF;
    std::deque<Received> queue_;  // guarded by the bus's mutex
    uint32_t sequence_ = 0;
};

}  // namespace fieldbus::sim::can
