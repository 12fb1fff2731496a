/*
 * Turns command-line text into numbers, node and device descriptions and bytes, and builds the
 * CLI11 validators that refuse bad text with a message. A validator returns an empty string to
 * accept. Range and NameOrNumber also rewrite the argument to plain decimal, so CLI11 converts the
 * normalised text. The node and USB checks leave the text alone, and ParseSimNode and
 * ParseUsbDevice split it again later, so each pair must keep to the same syntax.
 */
#include "tools/fieldbus/support/arguments.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace fieldbus::tools {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string RangeText(long long lo, long long hi) {
    return std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace

std::optional<long long> ParseInteger(const std::string& text) {
    // strtoull would skip leading blanks, so they are refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    const bool negative = text[0] == '-';
    const std::string digits = negative || text[0] == '+' ? text.substr(1) : text;
    // Stops a second sign such as "--5", which strtoull would otherwise accept. A letter such as
    // "a5" passes here but fails below, where base 10 consumes none of it.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    int base = 10;
    std::string body = digits;
    // Only the 0x prefix changes the base, so "010" is ten, not octal eight. A bare "0x" is too
    // short to match and fails at the 'x' in base 10.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body = body.substr(2);
    }
    if (body.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(body.c_str(), &end, base);
    // Text left over after the number refuses the whole argument ("12a"). The limit of 2^62 keeps
    // the cast and the negation within long long.
    if (*end != '\0' || errno == ERANGE || magnitude > (1ULL << 62)) return std::nullopt;
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

CLI::Validator Range(long long lo, long long hi) {
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string {
            const auto value = ParseInteger(text);
            if (!value)
                return "'" + text + "' is not a number (allowed: " + RangeText(lo, hi) + ")";
            if (*value < lo || *value > hi)
                return text + " is outside the allowed range " + RangeText(lo, hi);
            // "0x10" becomes "16" here, so the option's own conversion sees only decimal digits.
            text = std::to_string(*value);
            return "";
        },
        RangeText(lo, hi));
}

CLI::Validator NameOrNumber(std::vector<NamedCode> names, long long lo, long long hi) {
    std::string allowed;
    for (const NamedCode& n : names) allowed += std::string(allowed.empty() ? "" : ", ") + n.name;
    allowed += " or a number " + RangeText(lo, hi);
    return CLI::Validator(
        [names, lo, hi, allowed](std::string& text) -> std::string {
            for (const NamedCode& n : names) {
                // Only the typed text is lower-cased, so the names in the table must be lower case
                // to match. Names are tried before numbers.
                if (Lower(text) == n.name) {
                    text = std::to_string(n.value);
                    return "";
                }
            }
            const auto value = ParseInteger(text);
            if (!value || *value < lo || *value > hi)
                return "'" + text + "' is not allowed (allowed: " + allowed + ")";
            text = std::to_string(*value);
            return "";
        },
        allowed);
}

CLI::Validator SimNodeCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const size_t equals = text.find('=');
            // Without '=', find gives npos and substr takes the whole text, so "5" and "5=a.eds"
            // both yield id 5.
            const auto id = ParseInteger(text.substr(0, equals));
            if (!id || *id < 1 || *id > 127)
                return "'" + text + "' needs a node id from 1 to 127 (ID or ID=FILE.eds)";
            if (equals != std::string::npos && equals + 1 == text.size())
                return "'" + text + "' names no EDS file after '='";
            return "";
        },
        "ID[=FILE.eds]");
}

SimNodeArg ParseSimNode(const std::string& text) {
    const size_t equals = text.find('=');
    SimNodeArg node;
    // The 0 stands for text that SimNodeCheck would have refused; checked text gives 1 to 127.
    node.id = static_cast<uint8_t>(ParseInteger(text.substr(0, equals)).value_or(0));
    if (equals != std::string::npos) node.eds = text.substr(equals + 1);
    return node;
}

CLI::Validator UsbDeviceCheck(unsigned maxPort) {
    return CLI::Validator(
        [maxPort](std::string& text) -> std::string {
            if (!text.empty() && text[0] == '/') return "";
            std::string number = text;
            // "COM3", "com3" and "3" all lead to port 3; a leading '/' was already accepted above
            // as a device path, without looking at the device.
            if (Lower(number).rfind("com", 0) == 0) number = number.substr(3);
            const auto port = ParseInteger(number);
            if (!port || *port < 1 || *port > static_cast<long long>(maxPort))
                return "'" + text + "' is neither COM1 to COM" + std::to_string(maxPort) +
                       " (or a number 1 to " + std::to_string(maxPort) +
                       ") nor a device path such as /dev/ttyUSB0";
            return "";
        },
        "COMn|DEVICE");
}

UsbDevice ParseUsbDevice(const std::string& text) {
    if (!text.empty() && text[0] == '/') return UsbDevice{1, text};
    std::string number = text;
    if (Lower(number).rfind("com", 0) == 0) number = number.substr(3);
    return UsbDevice{static_cast<unsigned>(ParseInteger(number).value_or(0)), ""};
}

CLI::Validator WritableFile() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const size_t slash = text.find_last_of('/');
            // The folder is what counts, since the file may not exist yet: "out.txt" checks ".",
            // "/out.txt" checks "/" and "logs/out.txt" checks "logs".
            const std::string folder =
                slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
            if (access(folder.c_str(), W_OK) != 0)
                return "'" + text + "': the folder " + folder +
                       " does not exist or is not writable";
            return "";
        },
        "FILE");
}

// Separators are dropped wherever they stand, so "0 1" is the single byte 01. An odd number of
// digits, as in "01 2", gives nullopt, while empty text gives an empty list.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == ',' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// The bytes 0x0A and 0xFF give "0A FF", with no trailing blank; a length of 0 gives "" without
// reading data.
std::string HexBytes(const uint8_t* data, size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        if (i > 0) text += ' ';
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return text;
}

}  // namespace fieldbus::tools
