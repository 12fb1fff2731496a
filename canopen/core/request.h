// Building request payloads, and the small steps that every operation shares.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "canopen/core/engine.h"
#include "canopen/core/protocol.h"
#include "platform/byte_order.h"

namespace fieldbus::canopen {

// A request payload: the command code, then the parameters back to back, little-endian. The
// operations check their variable parts against the protocol's limits before building, so the
// buffer cannot fill; a write past its end would be dropped rather than overflow.
class RequestBuffer {
  public:
    explicit RequestBuffer(uint8_t code) { Byte(code); }
    RequestBuffer& Byte(uint8_t v) {
        if (length_ < bytes_.size()) bytes_[length_++] = v;
        return *this;
    }
    RequestBuffer& U16(uint16_t v) {
        return Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8));
    }
    RequestBuffer& U32(uint32_t v) {
        return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    RequestBuffer& Bytes(const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) Byte(data[i]);
        return *this;
    }
    std::span<const uint8_t> View() const { return {bytes_.data(), length_}; }

  private:
    std::array<uint8_t, kMaxPayload> bytes_{};
    size_t length_ = 0;
};

struct CommandOptions {
    ResumeRule resume = ResumeRule::Standard;
    bool alwaysSend = false;
};

// Runs the command template for an interface already resolved. kOk: `reply` is complete.
inline Result Run(MasterState& state, uint8_t interfaceIndex, uint8_t code, uint16_t key,
                  const RequestBuffer& request, uint8_t block, Reply& reply,
                  CommandOptions options = {}) {
    Command command{SlotKey{interfaceIndex, code, key}, request.View(), block, options.alwaysSend,
                    options.resume};
    return RunCommand(state, command, reply);
}

// The operation's result once the template has run: its failure, else the firmware status.
inline Result Outcome(Result run, const Reply& reply) {
    return run != kOk ? run : reply.status;
}

// Copies up to `capacity` bytes of the reply data from `offset` on; returns the count copied.
inline uint32_t CopyReply(const Reply& reply, uint32_t offset, uint8_t* out, uint32_t capacity) {
    if (out == nullptr || reply.HeldLength() <= offset) return 0;
    uint32_t n = reply.HeldLength() - offset;
    if (n > capacity) n = capacity;
    std::memcpy(out, reply.data.get() + offset, n);
    return n;
}

inline uint8_t MasterKey(MasterState& state, uint8_t interfaceIndex) {
    return state.MasterNodeId(interfaceIndex).load(std::memory_order_acquire);
}

// Reply data copied unchanged into a caller's buffer, whatever the status: at most what one
// reply can carry (252 bytes).
inline constexpr uint32_t kMaxReplyData = kMaxPayload - kNodeReplyHeader;

inline Result StatusCommand(MasterState& state, uint8_t interfaceNo, uint8_t code, uint16_t key,
                            bool keyIsMaster, const RequestBuffer& request, uint8_t block,
                            CommandOptions options = {}) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    if (keyIsMaster) key = MasterKey(state, ifx);
    Reply reply;
    return Outcome(Run(state, ifx, code, key, request, block, reply, options), reply);
}

// Commands whose reply data go unchanged into the caller's buffer.
inline Result CopyCommand(MasterState& state, uint8_t interfaceNo, uint8_t code, uint16_t key,
                          const RequestBuffer& request, uint8_t* out, uint8_t block,
                          CommandOptions options = {}) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    if (out == nullptr) return kInvalidArgument;
    Reply reply;
    r = Run(state, ifx, code, key, request, block, reply, options);
    if (r != kOk) return r;
    CopyReply(reply, 0, out, kMaxReplyData);
    return reply.status;
}

}  // namespace fieldbus::canopen
