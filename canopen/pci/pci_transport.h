// The PCI-board build's transport: the board driver Kestrel (platform/kestrel.h). Board number
// and interface index are the same (0 to 15). Requests go out bare on the board's port 1, paced
// per board under its send lock; replies come in on the driver's interrupt callback, which hands
// each message to the dispatcher on the driver's own thread.
//
// Threading: SendPayload, OpenBoard and CloseBoard may be called from application threads, the
// boards' event threads and (SendSegmentRequest) the driver's callback thread; a board's send
// lock serialises its sends and its opening, never its close (which waits for the callback).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "canopen/core/master_state.h"
#include "canopen/core/transport.h"
#include "platform/kestrel.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

// A driver code as a result of the library: 0 -> 0, 1 -> 1, 2 -> 7, 3 -> 3, 7 -> 7, 23 -> 35,
// 25 -> 14, 27 -> 6; every other code -> 35.
Result MapDriverResult(uint16_t driverCode);

// Pacing of a board's sends: the time since its previous send attempt, by the caller's Block.
inline constexpr uint32_t kBlockingSendGapUs = 1000;
inline constexpr uint32_t kNonBlockingSendGapUs = 400;

class PciTransport final : public Transport {
  public:
    PciTransport() = default;
    ~PciTransport() override;
    PciTransport(const PciTransport&) = delete;
    PciTransport& operator=(const PciTransport&) = delete;

    // The state whose dispatcher the callback feeds; set once, before any board is opened. One
    // transport per process receives the driver's callbacks (the library's).
    void Attach(MasterState& state);

    // Boards 0 to 15: kOk whether or not the board is open; kInvalidPort above 15.
    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override;
    // The board number is the interface index itself.
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override;
    // SendPayload, its driver code mapped.
    Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool block) override;
    // SendPayload (not blocking); a failure is reported as the driver's own code.
    Result SendSegmentRequest(uint8_t interfaceIndex, std::span<const uint8_t> payload) override;

    // Paces (at least 1 ms since the board's previous send with `block`, 0.4 ms without),
    // sends the payload on port 1 and returns the driver's code. A failure writes the debugger
    // line "SendCmd Err = <code>, <command code>".
    uint16_t SendPayload(uint8_t board, std::span<const uint8_t> payload, bool block);

    // Opens the board and sets up port 1 for the firmware's messages: driver open, port reset,
    // port start, callback, in this order under the send lock; the first failing step ends it
    // (the board is not closed again). Returns the driver's code.
    uint16_t OpenBoard(uint8_t board);
    // Closes the board (its callback is then no longer running) and returns the driver's code.
    uint16_t CloseBoard(uint8_t board);

    // Closes every board this library opened (library unload). True when boards were left open
    // instead: where a pinned library goes only at process exit, once the OS has ended the
    // driver's thread (Windows).
    bool CloseAll();

    // The work of the driver's interrupt callback for one interrupt of `board`.
    void OnInterrupt(uint8_t board, uint8_t kind);

  private:
    struct Board {
        std::mutex sendLock;  // guards sendBuffer and lastSendTime; held while pacing and sending
        std::array<uint8_t, KESTREL_MESSAGE_SIZE> sendBuffer{};
        uint64_t lastSendTime = 0;  // high-resolution counter at the previous send attempt
        // Set while the board is open with this library's callback installed; the library is
        // pinned meanwhile, so the driver never calls into an unloaded library.
        std::mutex openLock;
        bool opened = false;
        os::ModulePin pin;
    };

    MasterState* state_ = nullptr;
    std::array<Board, KESTREL_BOARD_COUNT> boards_;
};

}  // namespace fieldbus::canopen
