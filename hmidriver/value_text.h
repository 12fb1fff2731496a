// Values as texts: the hex text of a written text value, and raw CAN frames as value texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace fieldbus::calder {

inline constexpr size_t kTextValueSize = 80;  // characters of a text value, terminator included
inline constexpr uint8_t kMaxCanData = 8;

// The value a write sends: two 32-bit words, low first; its bytes go out lowest first.
struct ValueWords {
    uint32_t low = 0;
    uint32_t high = 0;
};
std::array<uint8_t, 8> ValueBytes(ValueWords value);

// A text value of hex digits for a write of `dataLength` bytes: up to 4, the first 2 * length
// characters are the low word; above 4, the first 8 are the low word, one character is skipped
// and the next 2 * length - 8 (at most 8) are the high word.
ValueWords DecodeHexValue(std::string_view text, uint8_t dataLength);

struct CanFrame {
    uint32_t id = 0;
    uint8_t idFormat = 0;  // 0 11-bit, 1 29-bit
    uint8_t length = 0;    // at most kMaxCanData
    uint8_t remote = 0;
    std::array<uint8_t, 8> data{};
};

// "%X_%d_%d_%d_%08X_%08X_%lu_%lu": ID, format, length, remote flag, data bytes 0 to 3 and 4 to 7
// as little-endian words, then the two extra words. Always terminated within `out`.
void FormatCanText(const CanFrame& frame, uint32_t extra1, uint32_t extra2, std::span<char> out);

}  // namespace fieldbus::calder
