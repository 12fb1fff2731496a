// The slot-module transport: the CANopen master module in slot 0 to 7 of the controller, reached
// through the slot-module driver. A request goes into the module's mailbox and is acknowledged
// by a one-byte message; replies arrive unasked on the driver's interrupt thread, which runs the
// dispatcher. Each initialised slot has an event thread that takes the network events out of
// the module's dual-port memory and fires the callbacks.
//
// Threading: Send (application threads, EDS workers, the interrupt thread) holds the slot's
// send lock from putting the message into the mailbox until its acknowledgement or the 100 ms
// limit, so the requests of one slot are acknowledged one at a time. A send on the slot's own
// interrupt thread (the dispatcher's next-segment request) cannot wait for an acknowledgement
// that only that thread can receive: it goes out without the lock and without waiting, and its
// acknowledgement is not counted for anyone else's send.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "canopen/core/master_state.h"
#include "canopen/core/transport.h"
#include "platform/os/os.h"
#include "platform/os/sync.h"

namespace fieldbus::canopen {

inline constexpr uint8_t kSlotCount = 8;
inline constexpr uint32_t kAcknowledgementMs = 100;
inline constexpr uint16_t kUnmappedRecord = 0xFFFF;
inline constexpr unsigned kPdoRecordMapSize = 2048;
// Mailbox buffers of this build; the driver may hand over up to its own mailbox size, so the
// receive buffer is that large and a longer message can never be written past its end.
inline constexpr size_t kSendBufferSize = 512;

// Driver codes with a meaning of their own, and their results.
Result MapDriverResult(uint16_t code);

// The console trace of this build (standard output).
void ConsoleTrace(const char* format, ...);

class SlotTransport final : public Transport {
  public:
    SlotTransport();
    ~SlotTransport() override;
    void Attach(MasterState& state) { state_ = &state; }

    // Transport
    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override;
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override;
    Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool block) override;
    void Trace(TracePoint point, Result value) override;

    // Binds the slot and installs its interrupt entry; the driver's code.
    uint16_t OpenSlot(uint8_t slot);
    // Puts one payload into the mailbox and waits for its acknowledgement: 0, 35 (no
    // acknowledgement, or no AckEvent), or the driver's code.
    uint16_t SendPayload(uint8_t slot, std::span<const uint8_t> payload);
    // The raw SendPayload result of this thread's last Send.
    static uint16_t LastSendCode();

    // Closes the slot through the driver (its result is not examined).
    void ReleaseSlot(uint8_t slot);
    void CreateAckEvent(uint8_t slot);
    void CloseAckEvent(uint8_t slot);

    void StartEventThread(uint8_t slot);
    void StopEventThread(uint8_t slot);
    bool EventThreadRunning(uint8_t slot);
    // Stops every event thread, releases every slot this library bound and waits for running
    // interrupt callbacks (at unload: no callback reaches the library afterwards).
    void CloseAll();

    // The PDO record map of a slot: record number by COB-ID, kUnmappedRecord when none.
    uint16_t PdoRecordOf(uint8_t slot, uint16_t cobId) const;
    void ResetPdoRecordMap(uint8_t slot);

    // The work of a slot's interrupt entry.
    void OnSlotInterrupt(uint8_t slot);

  private:
    struct EventThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stop;
        os::ModulePin pin;  // keeps the library loaded while the thread runs
    };
    struct SlotChannel {
        std::mutex sendLock;
        std::mutex ackLock;  // guards ackEvent (the interrupt thread sets it)
        std::shared_ptr<os::AutoResetEvent> ackEvent;
        std::atomic<uint32_t> unclaimedAcks{0};  // acknowledgements owed to unwaited sends
        std::mutex threadLock;
        EventThread eventThread;
        std::vector<EventThread> finished;  // stopped from their own thread, joined later
        bool bound = false;
        uint8_t eventFlags = 0;
        std::array<std::atomic<uint16_t>, kPdoRecordMapSize> pdoRecordMap;
    };

    void JoinFinished(SlotChannel& s);
    void RunEventThread(uint8_t slot, std::shared_ptr<std::atomic<bool>> stop);
    void ApplyPdoRecordMap(uint8_t slot, std::span<const uint8_t> message);
    std::shared_ptr<os::AutoResetEvent> AckEventOf(uint8_t slot);

    MasterState* state_ = nullptr;
    std::atomic<bool> unloading_{false};
    std::array<SlotChannel, kSlotCount> slots_;
};

}  // namespace fieldbus::canopen
