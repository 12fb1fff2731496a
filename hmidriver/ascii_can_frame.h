// The ASCII frame lines of the serial CAN converters: "t" + 3 hex digits of an 11-bit ID (remote:
// "T"), or "e" + 8 hex digits of a 29-bit ID (remote: "E"), one hex digit of the data length,
// the data bytes as two hex digits each (none for a remote frame), a carriage return.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "hmidriver/value_text.h"

namespace fieldbus::calder {

// Longest line: "e", 8 ID digits, the length digit, 16 data digits and the carriage return.
inline constexpr size_t kMaxAsciiFrame = 27;
using AsciiFrameLine = std::array<char, kMaxAsciiFrame + 1>;

// The line for a frame (upper-case hex digits, ending in "\r"), or nothing for an ID format other
// than 0 and 1 or a data length above 8.
std::optional<std::string_view> EncodeAsciiFrame(const CanFrame& frame, AsciiFrameLine& line);

// A received line: a first character other than t, T, e, E gives all fields 0. Digits may be of
// either case; a length above 8 reads as 8; fields cut short by the end of the line read the
// digits that are there.
CanFrame DecodeAsciiFrame(std::string_view line);

}  // namespace fieldbus::calder
