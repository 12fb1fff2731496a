#include "hmidriver/value_text.h"

#include <algorithm>
#include <cstdio>

#include "hmidriver/text_fields.h"
#include "platform/byte_order.h"

namespace fieldbus::calder {

namespace {

constexpr size_t kWordDigits = 8;

// Reads the hex digits of the `count` characters from `offset` (fewer where the text ends).
uint32_t HexWindow(std::string_view text, size_t offset, size_t count) {
    if (offset >= text.size()) return 0;
    return ReadHex(text.substr(offset, std::min(count, kWordDigits)));
}

}  // namespace

std::array<uint8_t, 8> ValueBytes(ValueWords value) {
    std::array<uint8_t, 8> bytes{};
    PutU32(bytes.data(), value.low);
    PutU32(bytes.data() + 4, value.high);
    return bytes;
}

ValueWords DecodeHexValue(std::string_view text, uint8_t dataLength) {
    ValueWords value;
    if (dataLength <= 4) {
        value.low = HexWindow(text, 0, 2u * dataLength);
        return value;
    }
    value.low = HexWindow(text, 0, kWordDigits);
    value.high = HexWindow(text, kWordDigits + 1, 2u * dataLength - kWordDigits);
    return value;
}

void FormatCanText(const CanFrame& frame, uint32_t extra1, uint32_t extra2, std::span<char> out) {
    if (out.empty()) return;
    const uint8_t length = std::min(frame.length, kMaxCanData);
    std::snprintf(out.data(), out.size(), "%X_%d_%d_%d_%08X_%08X_%lu_%lu",
                  static_cast<unsigned>(frame.id), frame.idFormat, length, frame.remote,
                  static_cast<unsigned>(GetU32(frame.data.data())),
                  static_cast<unsigned>(GetU32(frame.data.data() + 4)),
                  static_cast<unsigned long>(extra1), static_cast<unsigned long>(extra2));
}

}  // namespace fieldbus::calder
