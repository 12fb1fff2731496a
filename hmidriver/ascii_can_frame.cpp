/*
 * Converts CAN frames to and from a text line: a type letter, 3 or 8 hex identifier digits, one
 * length digit, two hex digits per data byte and a carriage return. The encoder refuses frames it
 * cannot express, while the decoder returns a frame for any line.
 */
#include "hmidriver/ascii_can_frame.h"

#include <algorithm>

#include "hmidriver/text_fields.h"

namespace fieldbus::calder {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Put has no bounds check, so the line must hold the longest frame and its terminator: 28
// characters with 8 data bytes.
class LineWriter {
  public:
    explicit LineWriter(AsciiFrameLine& line) : line_(line) {}
    void Put(char c) { line_[size_++] = c; }
    // Highest digit first, zero-padded: 0x1A in 3 digits gives 01A.
    void Hex(uint32_t value, int digits) {
        for (int d = digits - 1; d >= 0; --d) Put(kHexDigits[(value >> (4 * d)) & 0xF]);
    }
    std::string_view Text() {
        line_[size_] = '\0';
        return {line_.data(), size_};
    }

  private:
    AsciiFrameLine& line_;
    size_t size_ = 0;
};

// The hex value of `count` characters from `offset`, fewer where the line ends.
uint32_t Field(std::string_view line, size_t offset, size_t count) {
    // substr throws when the offset lies past the end, so missing fields read as 0.
    if (offset >= line.size()) return 0;
    return ReadHex(line.substr(offset, count));
}

}  // namespace

std::optional<std::string_view> EncodeAsciiFrame(const CanFrame& frame, AsciiFrameLine& line) {
    if (frame.idFormat > 1 || frame.length > kMaxCanData) return std::nullopt;
    LineWriter out(line);
    if (frame.idFormat == 0) {
        out.Put(frame.remote ? 'T' : 't');
        out.Hex(frame.id & 0x7FF, 3);
    } else {
        out.Put(frame.remote ? 'E' : 'e');
        out.Hex(frame.id & 0x1FFFFFFF, 8);
    }
    out.Hex(frame.length, 1);
    if (!frame.remote)
        for (uint8_t i = 0; i < frame.length; ++i) out.Hex(frame.data[i], 2);
    out.Put('\r');
    return out.Text();
}

CanFrame DecodeAsciiFrame(std::string_view line) {
    CanFrame frame;
    if (line.empty()) return frame;
    size_t idDigits = 0;
    switch (line[0]) {
        case 't':
        case 'T':
            idDigits = 3;
            break;
        case 'e':
        case 'E':
            idDigits = 8;
            frame.idFormat = 1;
            break;
        default:
            return frame;
    }
    frame.remote = (line[0] == 'T' || line[0] == 'E') ? 1 : 0;
    frame.id = Field(line, 1, idDigits);
    // A length digit of F reads as 15 and is cut to kMaxCanData, which keeps the loop below inside
    // frame.data.
    frame.length =
        static_cast<uint8_t>(std::min<uint32_t>(Field(line, 1 + idDigits, 1), kMaxCanData));
    if (!frame.remote)
        for (uint8_t i = 0; i < frame.length; ++i)
            frame.data[i] = static_cast<uint8_t>(Field(line, 2 + idDigits + 2u * i, 2));
    return frame;
}

}  // namespace fieldbus::calder
