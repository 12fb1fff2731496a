#include "hmidriver/text_fields.h"

namespace fieldbus::calder {

namespace {

std::string_view SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

size_t SplitText(std::string_view text, char separator, std::span<std::string_view> out) {
    size_t count = 0;
    ForEachPiece(text, separator, [&](std::string_view piece) {
        if (count < out.size()) out[count++] = piece;
    });
    return count;
}

int32_t ReadDecimal(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

uint32_t ReadHex(std::string_view text) {
    text = SkipBlanks(text);
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) break;
        value = (value << 4) | static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

uint32_t ReadThousandths(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr uint64_t kLimit = 0x7FFFFFFF;
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
        if (whole > kLimit) whole = kLimit + 1;
    }
    uint64_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        // Three fraction digits make the thousandths; further digits are truncated away.
        uint64_t scale = 100;
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            fraction += static_cast<uint64_t>(text[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (negative) return 0;
    const uint64_t value = whole * 1000 + fraction;
    return static_cast<uint32_t>(value > kLimit ? kLimit : value);
}

}  // namespace fieldbus::calder
