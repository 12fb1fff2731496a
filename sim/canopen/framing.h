// The converter's serial framing, both ways: 0x3A, payload length (1 to 255), payload; no
// checksum, no terminator.
#pragma once

#include <functional>

#include "sim/canopen/bytes.h"

namespace fieldbus::sim::canopen {

constexpr uint8_t kFrameStart = 0x3A;
constexpr size_t kMaxPayload = 255;

// The frame of one payload of 1 to 255 bytes (longer payloads are cut at 255).
Bytes EncodeFrame(ByteView payload);

// Reassembles frames from bytes that arrive in pieces of any size. Bytes before a 0x3A are
// skipped; a frame whose length byte is 0 carries nothing and is dropped.
class FrameAssembler {
  public:
    using Sink = std::function<void(ByteView payload)>;
    void Feed(ByteView bytes, const Sink& onPayload);
    void Reset() { held_.clear(); }
    bool HoldsPartialFrame() const { return !held_.empty(); }

  private:
    Bytes held_;  // 0x3A, length, payload bytes so far
};

}  // namespace fieldbus::sim::canopen
