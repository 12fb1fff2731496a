// Reassembles serial frames (0x3A, length L, L payload bytes) from the byte stream of a port,
// whatever the read boundaries. Bytes between frames that are not 0x3A are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fieldbus::canopen {

inline constexpr uint8_t kFrameStart = 0x3A;
// 0x3A and the length byte in front of every payload.
inline constexpr size_t kFrameHeader = 2;

class FrameAssembler {
  public:
    // Scans one read's bytes; calls onPayload(std::span<const uint8_t>) for every complete frame
    // before the scan goes on.
    template <typename OnPayload>
    void Feed(std::span<const uint8_t> b, OnPayload&& onPayload) {
        size_t i = 0;
        const size_t n = b.size();
        while (i < n) {
            if (held_ == 0) {
                while (i < n && b[i] != kFrameStart) ++i;
                if (i == n) return;
                if (i + 1 == n) {
                    frame_[0] = kFrameStart;
                    held_ = 1;
                    return;
                }
                const size_t length = b[i + 1];
                if (i + kFrameHeader + length <= n) {
                    onPayload(b.subspan(i + kFrameHeader, length));
                    i += kFrameHeader + length;
                    continue;
                }
                std::memcpy(frame_.data(), b.data() + i, n - i);
                held_ = n - i;
                return;
            }
            // Completing a held frame: r more bytes are needed (the length byte among them
            // when only the 0x3A is held).
            const size_t needed =
                held_ == 1 ? size_t{b[i]} + 1 : size_t{frame_[1]} + kFrameHeader - held_;
            const size_t available = n - i;
            if (needed > available) {
                std::memcpy(frame_.data() + held_, b.data() + i, available);
                held_ += available;
                return;
            }
            std::memcpy(frame_.data() + held_, b.data() + i, needed);
            i += needed;
            const size_t length = frame_[1];
            held_ = 0;
            onPayload(std::span<const uint8_t>(frame_.data() + kFrameHeader, length));
        }
    }

    // Drops a partly assembled frame.
    void Reset() { held_ = 0; }
    size_t Held() const { return held_; }

  private:
    // A frame is at most 257 bytes, so it always fits.
    std::array<uint8_t, 512> frame_{};
    size_t held_ = 0;
};

}  // namespace fieldbus::canopen
