// The DeviceNet master core: one object per loaded library with the request and reply buffers,
// the library lock and every command operation, written once for all DeviceNet builds.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devicenet/core/frame.h"
#include "devicenet/core/seams.h"
#include "platform/os/sync.h"

namespace fieldbus::devicenet {

// A decoder's verdict: the operation's success result, or a refusal of the reply.
struct Decoded {
    bool ok;
    Result value;
};

class Core {
  public:
    Core(const BuildTraits& traits, Transport& transport, Diagnostics& diagnostics);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The library lock: held by every command operation, and by the transport's own locked
    // operations (firmware reset, area access).
    os::Mutex& Lock() { return lock_; }
    const BuildTraits& traits() const { return traits_; }

#define DEVICENET_DECLARE(name, params, args) Result name params;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_DECLARE)
#undef DEVICENET_DECLARE

    // The operation skeleton, for build-specific commands too: lock, entry diagnostics, build
    // (returns kOk or a refusal; nothing is sent on a refusal), exchange with the operation's
    // time-out, refuse a reply too short for the operation's fields, decode; on any failure
    // `onFailure` zeroes the outputs and the result returns.
    template <typename Build, typename Decode, typename OnFailure>
    Result Run(uint8_t module, Operation op, Build&& build, Decode&& decode,
               OnFailure&& onFailure) {
        os::LockGuard guard(lock_);
        diagnostics_.Enter(op);
        RequestWriter writer(request_, Info(op).code);
        Result result = build(writer);
        if (result == kOk && writer.Overflowed()) result = kRequestTooLong;
        diagnostics_.Built(op, result == kOk ? writer.Frame() : writer.Written(), result);
        if (result == kOk)
            result =
                transport_.ExchangeCommand(module, writer.Frame(), ReplyBuffer(), Timeout(op), op);
        // A reply without the fields its operation reads would hand on bytes of an earlier reply.
        if (result == kOk && !Reply(ReplyBuffer()).Carries(ReplyFields(op)))
            result = kReplyTooShort;
        if (result == kOk) {
            Decoded decoded = decode(Reply(ReplyBuffer()));
            if (decoded.ok) {
                diagnostics_.Succeeded(op, ReplyBuffer(), decoded.value);
                return decoded.value;
            }
            result = decoded.value;
        }
        onFailure();
        diagnostics_.Failed(op, result);
        return result;
    }

    // The parameter bytes a reply to `op` must carry (the command table's last column; Tessel's
    // ClearAllConfig also reads the status word).
    size_t ReplyFields(Operation op) const {
        if (op == Operation::ClearAllConfig && traits_.clearAllConfigReturnsStatus)
            return kStatusWordSize;
        return Info(op).replyFields;
    }

    uint16_t Timeout(Operation op) const {
        return static_cast<uint16_t>(traits_.baseTimeoutMs * Info(op).timeoutFactor);
    }

  private:
    std::span<uint8_t> ReplyBuffer() {
        return std::span<uint8_t>(reply_).first(traits_.replyCapacity);
    }

    template <typename Build>
    Result Plain(uint8_t module, Operation op, Build&& build);
    template <typename Build>
    Result StatusWord(uint8_t module, Operation op, Build&& build);
    template <typename Build>
    Result ReadData(uint8_t module, Operation op, Build&& build, size_t dataOffset,
                    uint16_t* length, uint8_t* data);
    template <typename Build, typename Fill>
    Result ReadRecords(uint8_t module, Operation op, Build&& build, size_t recordSize,
                       uint16_t* count, bool arraysGiven, Fill&& fill);

    BuildTraits traits_;
    Transport& transport_;
    Diagnostics& diagnostics_;
    os::Mutex lock_;
    std::array<uint8_t, kBufferSize> request_{};
    std::array<uint8_t, kBufferSize> reply_{};
};

}  // namespace fieldbus::devicenet
