/*
 * Drives the firmware model from two sides: OnMessage feeds it the host's commands, and a clock
 * thread advances it about once a millisecond. The replies of both pass through Deliver, which may
 * drop some on purpose. Both sides hold mutex_ from the firmware call to the end of the hand-over.
 * The clock runs from OnInserted to OnRemoved, with clockLock_ guarding its start and stop.
 */
#include "sim/kestrel/canopen_board.h"

#include <chrono>

namespace fieldbus::sim::kestrel {

namespace {

constexpr uint32_t kVendorId = 0x4B53;
constexpr uint32_t kDeviceId = 0x0C01;
constexpr uint32_t kSerialBase = 1000;
constexpr auto kClockTick = std::chrono::milliseconds(1);

// An address inside the module that holds this code, for pinning it.
void ClockAnchor() {}

uint64_t SteadyNs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

canopen::FirmwareConfig PushMode(canopen::FirmwareConfig config) {
    config.mode = canopen::ReplyMode::PushWhenDone;
    return config;
}

}  // namespace

CanopenPciBoard::CanopenPciBoard(CanopenBoardOptions options)
    : switchNo_(options.switchNo),
      firmwareVersion_(options.firmware.firmwareVersion),
      firmware_(PushMode(options.firmware)),
      startNs_(SteadyNs()) {}

CanopenPciBoard::~CanopenPciBoard() {
    // Destroying a joinable std::thread ends the process, so a clock still running is stopped
    // here. After an earlier OnRemoved there is nothing left to join.
    OnRemoved();
}

uint64_t CanopenPciBoard::NowMs() const {
    // Whole milliseconds since construction: 2,500,000 ns gives 2.
    return (SteadyNs() - startNs_) / 1000000u;
}

BoardIdentity CanopenPciBoard::Identity() const {
    BoardIdentity identity;
    identity.switchNo = switchNo_;
    identity.info = {kVendorId, kDeviceId, switchNo_, 1, firmwareVersion_, kSerialBase + switchNo_};
    return identity;
}

PortKind CanopenPciBoard::KindOf(uint8_t port) const {
    return port == KESTREL_FIRMWARE_PORT ? PortKind::FirmwareMessages : PortKind::None;
}

void CanopenPciBoard::OnInserted(std::shared_ptr<BoardHost> host) {
    std::lock_guard guard(clockLock_);
    if (clock_.joinable()) return;
    // Each start gets its own flag, shared with its thread, so stopping an earlier clock cannot
    // end a later one.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopClock_ = stop;
    clockPin_ = os::ModulePin(reinterpret_cast<const void*>(&ClockAnchor));
    clock_ = std::thread([this, host, stop] {
        while (!stop->load(std::memory_order_acquire)) {
            {
                // Replies are handed over under the firmware's lock, so that they reach the
                // host in the order the firmware produced them.
                std::lock_guard lock(mutex_);
                for (const canopen::Bytes& reply : firmware_.Advance(NowMs()))
                    Deliver(*host, reply);
            }
            std::this_thread::sleep_for(kClockTick);
        }
    });
}

// Moves the thread and its pin out under clockLock_ and joins after releasing it. The local pin
// outlives the join, so the module stays loaded until the thread has ended. The caller must not
// hold a World: the clock may need mutex_ to finish its tick, and the join would then never
// return.
void CanopenPciBoard::OnRemoved() {
    std::thread clock;
    os::ModulePin pin;
    {
        std::lock_guard guard(clockLock_);
        if (stopClock_) stopClock_->store(true, std::memory_order_release);
        clock = std::move(clock_);
        pin = std::move(clockPin_);
    }
    if (clock.joinable()) clock.join();
}

void CanopenPciBoard::OnMessage(uint8_t port, std::span<const uint8_t> message, BoardHost& host) {
    if (port != KESTREL_FIRMWARE_PORT || message.empty()) return;
    std::lock_guard lock(mutex_);
    for (const canopen::Bytes& reply : firmware_.Handle(message, NowMs())) Deliver(host, reply);
}

void CanopenPciBoard::SetFaults(BoardFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

// With dropCode 0x41 and dropReplies 1, the next reply starting with 0x41 or 0xC1 is lost, and
// later ones pass. The default dropCode of -1 matches no reply, since the masked byte is 0 to 127.
void CanopenPciBoard::Deliver(BoardHost& host, const canopen::Bytes& reply) {
    if (faults_.dropReplies > 0 && !reply.empty() && (reply[0] & 0x7F) == faults_.dropCode) {
        // A busy answer (a status reply of status 40) is not the final reply.
        const bool isStatus = (reply[0] & 0x80) != 0;
        const bool busy = isStatus && reply.back() == canopen::status::kBusy;
        if (!busy) {
            --faults_.dropReplies;
            return;
        }
    }
    host.PostMessage(KESTREL_FIRMWARE_PORT, reply);
}

uint32_t CanopenPciBoard::CanStatus(uint8_t port) const {
    if (port != KESTREL_FIRMWARE_PORT) return 0;
    std::lock_guard lock(mutex_);
    const std::array<uint8_t, 4>& bytes = firmware_.CanStatus();
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace fieldbus::sim::kestrel
