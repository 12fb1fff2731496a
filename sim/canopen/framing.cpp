#include "sim/canopen/framing.h"

#include <algorithm>

namespace fieldbus::sim::canopen {

Bytes EncodeFrame(ByteView payload) {
    const size_t n = std::min(payload.size(), kMaxPayload);
    Bytes frame;
    frame.reserve(n + 2);
    frame.push_back(kFrameStart);
    frame.push_back(static_cast<uint8_t>(n));
    frame.insert(frame.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    return frame;
}

void FrameAssembler::Feed(ByteView bytes, const Sink& onPayload) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (held_.empty()) {
            if (bytes[i++] == kFrameStart) held_.push_back(kFrameStart);
            continue;
        }
        if (held_.size() == 1) {
            held_.push_back(bytes[i++]);
            if (held_[1] == 0) held_.clear();
            continue;
        }
        // Bytes still missing: length 5 with 4 bytes held gives 5 + 2 - 4 = 3.
        const size_t want = static_cast<size_t>(held_[1]) + 2 - held_.size();
        const size_t take = std::min(want, bytes.size() - i);
        held_.insert(held_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                     bytes.begin() + static_cast<std::ptrdiff_t>(i + take));
        i += take;
        if (held_.size() == static_cast<size_t>(held_[1]) + 2) {
            Bytes payload(held_.begin() + 2, held_.end());
            // Emptied before the callback, so a sink that calls HoldsPartialFrame sees no finished
            // frame.
            held_.clear();
            onPayload(payload);
        }
    }
}

}  // namespace fieldbus::sim::canopen
