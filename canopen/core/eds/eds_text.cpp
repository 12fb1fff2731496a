/*
 * Reads an EDS file into one string and turns pieces of that string into 32-bit numbers. Load (or
 * Assign) has to come first, because until then the text is empty and FindValue answers 0.
 * FindValue copies the raw characters of one value into the caller's buffer, and ParseNumber then
 * interprets them, adding the node id where the value asks for it. Both leave the stored text and
 * node id unchanged, so lookups can run in any order.
 */
#include "canopen/core/eds/eds_text.h"

#include <cstring>
#include <new>

#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {

constexpr std::string_view kNodeIdLetters = "nodeid";
constexpr std::string_view kHexPrefix = "0x";
constexpr uint32_t kUnsignedLongMax = 0xFFFFFFFF;

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Letters past F still get values up to 35 and everything else 99, so one comparison with the base
// ends a number: 'G' gives 16 and stops base 16.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "$" followed by N, O, D, E, I, D, each letter in either case.
bool IsNodeIdToken(std::string_view at) {
    // Keeps at[1 + i] in range. The '$' itself is not tested here, since ParseNumber passes text
    // that starts at one.
    if (at.size() < 1 + kNodeIdLetters.size()) return false;
    for (size_t i = 0; i < kNodeIdLetters.size(); ++i)
        if (Lower(at[1 + i]) != kNodeIdLetters[i]) return false;
    return true;
}

// A number text: hexadecimal after a "0x" prefix (lower-case x only), else decimal.
uint32_t ReadNumberText(std::string_view text) {
    if (text.starts_with(kHexPrefix)) return ReadUnsignedLong(text.substr(kHexPrefix.size()), 16);
    return ReadUnsignedLong(text, 10);
}

}  // namespace

std::string TextModeText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t from = 0;
    for (size_t cr = bytes.find("\r\n"); cr != std::string_view::npos;
         cr = bytes.find("\r\n", from)) {
        text.append(bytes.substr(from, cr - from));
        // Resumes at the LF, so the next piece brings it along: "a\r\nb" appends "a", then "\nb".
        from = cr + 1;
    }
    text.append(bytes.substr(from));
    return text;
}

uint32_t ReadUnsignedLong(std::string_view text, unsigned base) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows it; otherwise the '0' is read as
    // the number and the 'x' ends it.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && Lower(text[i + 1]) == 'x' &&
        DigitValue(text[i + 2]) < 16)
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        value = value * base + static_cast<unsigned>(digit);
        // Clamping keeps the next multiplication within 64 bits. The flag makes the limit win over
        // a minus sign, so "-4294967296" gives 0xFFFFFFFF, not 1.
        if (value > kUnsignedLongMax) {
            overflow = true;
            value = kUnsignedLongMax;
        }
    }
    if (overflow) return kUnsignedLongMax;
    const auto v = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - v) : v;
}

EdsText::EdsText(std::string_view path, uint8_t nodeId) : nodeId_(nodeId) {
    // path_ starts zeroed, which supplies the terminator; a path that is too long leaves it empty,
    // and Load tests for that.
    if (path.size() < kEdsPathChars) std::memcpy(path_.data(), path.data(), path.size());
}

size_t EdsText::Load() {
    // A failed reload must not leave the previous text behind.
    text_.clear();
    if (path_[0] == '\0') return 0;
    try {
        std::string bytes;
        // Only a regular file of a sensible size: a FIFO, a device or a huge file reads as no
        // file at all rather than blocking the load or filling the memory.
        if (os::ReadRegularFile(path_.data(), kMaxEdsFileBytes, bytes) != os::ReadResult::Ok)
            return 0;
        text_ = TextModeText(bytes);
    } catch (const std::bad_alloc&) {
        text_.clear();
    }
    return text_.size();
}

size_t EdsText::FindValue(std::string_view section, std::string_view key, EdsValue& value) const {
    value.length = 0;
    value.chars[0] = '\0';
    const std::string_view text = text_;
    const size_t header = text.find(section);
    if (header == std::string_view::npos) return 0;
    const size_t bodyStart = header + section.size();
    size_t bodyEnd = text.find('[', bodyStart);
    if (bodyEnd == std::string_view::npos) bodyEnd = text.size();
    const size_t keyAt = text.find(key, bodyStart);
    if (keyAt == std::string_view::npos || keyAt >= bodyEnd) return 0;
    const size_t equals = text.find('=', keyAt + key.size());
    if (equals == std::string_view::npos) return 0;
    size_t start = equals + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return 0;
    const size_t length = end - start;
    if (length == 0) return 0;
    // 99 characters still leave room for the terminator. The refusal code is 100, so it cannot be
    // mistaken for a real length.
    if (length >= kEdsValueChars) return kEdsValueTooLong;
    std::memcpy(value.chars.data(), text.data() + start, length);
    value.chars[length] = '\0';
    value.length = length;
    return length;
}

Result EdsText::ParseNumber(std::string_view value, uint32_t& number) const {
    bool hasNodeId = false;
    // One '$' that does not begin the token spoils the whole value, even if another is well
    // formed.
    for (size_t at = value.find('$'); at != std::string_view::npos; at = value.find('$', at + 1)) {
        if (!IsNodeIdToken(value.substr(at))) return kEdsValue;
        hasNodeId = true;
    }
    if (!hasNodeId) {
        number = ReadNumberText(value);
        return kOk;
    }

    size_t operand = std::string_view::npos;
    for (size_t plus = value.find('+'); plus != std::string_view::npos;
         plus = value.find('+', plus + 1)) {
        operand = value.find_first_not_of(' ', plus + 1);
        if (operand != std::string_view::npos) break;
    }
    // A token without an operand after a '+', such as "$NODEID" alone, is refused.
    if (operand == std::string_view::npos) return kEdsValue;

    uint32_t base = 0;
    // With node 5, "$NODEID+0x180" has its operand at the '0', giving 0x180 + 5 = 0x185.
    if (value[operand] != '$') {
        base = ReadNumberText(value.substr(operand));
    } else {
        // The number stands in front of the "+", as in 0x180+$NODEID.
        const bool hex = value.starts_with(kHexPrefix);
        const size_t from = hex ? kHexPrefix.size() : 0;
        size_t to = value.find_first_of(" +", from);
        if (to == std::string_view::npos) to = value.size();
        // The limit counts digits without the prefix: "0x180+$NODEID" has from 2 and to 5, so
        // three characters.
        if (to - from >= kEdsOperandChars) return kEdsValue;
        base = ReadUnsignedLong(value.substr(from, to - from), hex ? 16 : 10);
    }
    // The node id is added once, however many tokens the value holds, and the sum wraps at 32
    // bits.
    number = base + nodeId_;
    return kOk;
}

}  // namespace fieldbus::canopen
