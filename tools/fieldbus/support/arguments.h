// Argument checks shared by the subcommands. Every argument is checked while the command line
// is parsed (CLI11 validators) or, for checks that join several arguments, in the command's own
// check step; both come before anything is opened or sent. A wrong argument names itself and
// what it allows.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// CLI11's validator, by name only (see command_tree.h).
namespace CLI {
class Validator;
}  // namespace CLI

namespace fieldbus::tools {

// An argument refused after parsing (exit code 2, like a parse error).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Exit codes of the fieldbus command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // an operation or the device failed
inline constexpr int kExitUsage = 2;   // an argument was refused; nothing was sent

// A whole decimal or 0x-hexadecimal integer ("-5", "0x1018"); nullopt for anything else.
std::optional<long long> ParseInteger(const std::string& text);

// A validator: an integer from lo to hi ("NODE: 300 is outside 1 to 127").
CLI::Validator Range(long long lo, long long hi);

// A named code with its number: "start" = 0x01.
struct NamedCode {
    const char* name;
    long long value;
};
// A validator and transform: one of the names (any case) or a number from lo to hi; the
// argument becomes the number.
CLI::Validator NameOrNumber(std::vector<NamedCode> names, long long lo, long long hi);

// "5" or "5=path/to/file.eds": a simulated CANopen node.
struct SimNodeArg {
    uint8_t id = 0;
    std::string eds;
};
CLI::Validator SimNodeCheck();
SimNodeArg ParseSimNode(const std::string& text);

// --usb COMn|n|DEVICE: a COM port number, or a device path (reached as COM1 through
// FIELDBUS_COM_PATTERN set to the path for this process).
struct UsbDevice {
    unsigned port = 0;       // 1 to 255
    std::string devicePath;  // empty: the port's path from FIELDBUS_COM_PATTERN
};
CLI::Validator UsbDeviceCheck(unsigned maxPort);
UsbDevice ParseUsbDevice(const std::string& text);

// A file the command will write: its folder exists and may be written to.
CLI::Validator WritableFile();

// Hexadecimal bytes "01 02 0a", "01020A" or "01:02:0a".
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text);
std::string HexBytes(const uint8_t* data, size_t length);

}  // namespace fieldbus::tools
