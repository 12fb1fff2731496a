#include "powermeter/command_exchange.h"

#include <algorithm>

#include "devicenet/core/frame.h"
#include "powermeter/gateway_layout.h"

namespace fieldbus::powermeter {

namespace {
// The driver keeps a finite queue; this bounds the discarding even for a driver that never
// reports an empty mailbox.
constexpr int kMaxLateReplies = 64;
}  // namespace

void CommandExchange::DiscardLateReplies(uint8_t slot, std::span<uint8_t> reply) {
    for (int i = 0; i < kMaxLateReplies && driver_.ReceiveCmd(slot, reply) == 0; ++i) {
    }
}

bool CommandExchange::AwaitReply(uint8_t slot, std::span<uint8_t> reply) {
    // The buffer is emptied before the wait, so that bytes the next message does not cover
    // cannot keep an earlier reply's (the driver's length output is not relied on).
    std::fill(reply.begin(), reply.end(), 0);
    const uint32_t start = clock_.TickMs();
    for (;;) {
        const uint16_t code = driver_.ReceiveCmd(slot, reply);
        if (os::ElapsedMs(start, clock_.TickMs()) >= kCommandTimeoutMs) return false;
        if (code == 0) return true;
        clock_.SleepMs(kPollIntervalMs);
    }
}

Result CommandExchange::Exchange(uint8_t slot, std::span<const uint8_t> frame,
                                 std::span<uint8_t> reply) {
    for (int attempt = 0; attempt < kAttemptsPerCommand; ++attempt) {
        DiscardLateReplies(slot, reply);
        if (uint16_t e = driver_.SendCmd(slot, frame); e != 0) return DriverError(e);
        if (AwaitReply(slot, reply)) return devicenet::ReplyResult(reply);
    }
    return kNoReply;
}

}  // namespace fieldbus::powermeter
