// What a DeviceNet build supplies to the core: its transport, its diagnostics and its traits.
//
// Threading: the core calls both seams only while it holds its library lock (Core::Lock), from
// the thread of the calling application; neither needs locking of its own for the core's calls.
#pragma once

#include <cstdint>
#include <span>

#include "devicenet/core/operations.h"
#include "devicenet/core/result_codes.h"

namespace fieldbus::devicenet {

class Transport {
  public:
    virtual ~Transport() = default;

    // Sends the complete request `frame` to `module` and waits up to `timeoutMs` for its reply,
    // which it leaves in `reply` (the library's reply buffer). Returns kOk when a reply that is
    // not an error reply is there, the firmware's code of an error reply (ReplyResult), a
    // transport failure (DriverError) or kNoReply. Never interprets the command or parameters;
    // `op` only names the calling operation (trace identifiers).
    virtual Result ExchangeCommand(uint8_t module, std::span<const uint8_t> frame,
                                   std::span<uint8_t> reply, uint16_t timeoutMs, Operation op) = 0;
};

// The points at which a build writes diagnostics; every hook does nothing by default.
class Diagnostics {
  public:
    virtual ~Diagnostics() = default;
    // After the lock was entered, before the request is built.
    virtual void Enter(Operation) {}
    // The request was built: `request` holds the bytes written (the whole frame when `verdict`
    // is kOk and it is about to be sent; a refused request's bytes up to the refusal).
    virtual void Built(Operation, std::span<const uint8_t> /*request*/, Result /*verdict*/) {}
    // The operation fails with `result` (exchange failure or refused request or reply).
    virtual void Failed(Operation, Result) {}
    // The reply was decoded; `value` is the operation's result.
    virtual void Succeeded(Operation, std::span<const uint8_t> /*reply*/, Result /*value*/) {}
};

// What differs between the DeviceNet builds, as data.
struct BuildTraits {
    uint16_t baseTimeoutMs;
    uint16_t dllVersion;
    // Tessel returns ClearAllConfig's status word; the slot-module builds return 0.
    bool clearAllConfigReturnsStatus;
    // Bytes of the reply buffer that the transport fills (at most kBufferSize).
    uint16_t replyCapacity;
};

}  // namespace fieldbus::devicenet
