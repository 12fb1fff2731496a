// The DeviceNet slot-module library: the core over the Sable command mailbox, module
// enumeration, activation, closing, firmware reset and the process-data area operations.
// Dorvan_XPe and Dorvan_CE are one SlotLibrary each, differing only in their SlotBuild.
#pragma once

#include <cstdint>
#include <memory>

#include "devicenet/core/core.h"
#include "devicenet/slot/log.h"
#include "platform/os/clock.h"
#include "platform/sable.h"

namespace fieldbus::devicenet::slot {

// How the mailbox wait behaves in a build.
enum class ReplyWait {
    // Poll every 1 ms; a reply found by a poll counts even after the time-out; after a time-out
    // re-initialise the slot and send once more.
    SleepAndRetry,
    // Poll with a bare yield; the time-out is tested before the reply; no retry.
    YieldOnce,
};

struct SlotBuild {
    BuildTraits traits;
    ReplyWait wait;
};

// Shared-memory layout of the DeviceNet master module.
inline constexpr uint16_t kAreaSize = 3500;
inline constexpr uint16_t kInputAreaStart = 0;
inline constexpr uint16_t kOutputAreaStart = 3500;
inline constexpr uint16_t kInputFlag = kInputAreaStart + kAreaSize - 1;
inline constexpr uint16_t kOutputFlag = kOutputAreaStart + kAreaSize - 1;
inline constexpr uint8_t kHostHolds = 0;
inline constexpr uint8_t kHostReleased = 255;

// The four characters that begin a DeviceNet master module's name.
inline constexpr const char* kModelCode = SABLE_MODEL_DEVICENET_MASTER;

inline constexpr uint32_t kFirmwareStartWaitMs = 2000;

// Every wait (the mailbox polls, their time-out) goes through `clock`.
class SlotTransport final : public Transport {
  public:
    SlotTransport(ReplyWait wait, const Log& log, os::Clock& clock)
        : wait_(wait), log_(log), clock_(clock) {}
    Result ExchangeCommand(uint8_t module, std::span<const uint8_t> frame, std::span<uint8_t> reply,
                           uint16_t timeoutMs, Operation op) override;

  private:
    // Polls the mailbox until a reply is there (true) or the time-out passes (false); `code` is
    // the last ReceiveCmd result.
    bool AwaitReply(uint8_t module, std::span<uint8_t> reply, uint16_t timeoutMs, uint16_t& code);

    ReplyWait wait_;
    const Log& log_;
    os::Clock& clock_;
};

class SlotLibrary {
  public:
    // `log` (a disabled log for builds without logging) and `clock` must outlive the library;
    // every wait and every response time goes through `clock`.
    SlotLibrary(const SlotBuild& build, const Log& log, os::Clock& clock);

    Core& Commands() { return core_; }

    Result TotalDorvanModule(uint8_t* Count, uint8_t* Slots);
    Result ActiveModule(uint8_t Slot);
    Result CloseModule(uint8_t Slot);
    Result ResetFirmware(uint8_t Slot);
    Result ReadInputArea(uint8_t Slot, uint16_t Offset, uint16_t Length, uint8_t* Data);
    Result WriteOutputArea(uint8_t Slot, uint16_t Offset, uint16_t Length, const uint8_t* Data);
    Result ReadbackOutputArea(uint8_t Slot, uint16_t Offset, uint16_t Length, uint8_t* Data);

  private:
    // Under the lock: the data pointer and the bound checked, then `access` (returns the driver
    // code), then the performance line.
    template <typename Access>
    Result AreaAccess(const char* name, uint16_t offset, uint16_t length, const void* data,
                      Access&& access);

    const Log& log_;
    os::Clock& clock_;
    SlotTransport transport_;
    LogDiagnostics diagnostics_;
    Core core_;
};

// The slot-module operations each slot-module build exports beside the shared list
// (DEVICENET_SHARED_OPERATIONS), in the same X(Name, (parameters), (arguments)) form.
#define DORVAN_SLOT_OPERATIONS(X)                                                             \
    X(TotalDorvanModule, (uint8_t * Count, uint8_t * Slots), (Count, Slots))                  \
    X(ActiveModule, (uint8_t Slot), (Slot))                                                   \
    X(CloseModule, (uint8_t Slot), (Slot))                                                    \
    X(ResetFirmware, (uint8_t Slot), (Slot))                                                  \
    X(ReadInputArea, (uint8_t Slot, uint16_t Offset, uint16_t Length, uint8_t * Data),        \
      (Slot, Offset, Length, Data))                                                           \
    X(WriteOutputArea, (uint8_t Slot, uint16_t Offset, uint16_t Length, const uint8_t* Data), \
      (Slot, Offset, Length, Data))                                                           \
    X(ReadbackOutputArea, (uint8_t Slot, uint16_t Offset, uint16_t Length, uint8_t * Data),   \
      (Slot, Offset, Length, Data))

}  // namespace fieldbus::devicenet::slot
