// The loader's own reader of an EDS file (the INI-style device description text): the whole file
// in memory, value lookups by plain case-sensitive substring search, and the number syntax of
// EDS values including the "$NODEID" expressions. There is no general INI parser and no index:
// every lookup searches the text from its start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "canopen/core/result_codes.h"

namespace fieldbus::canopen {

// A file name of at most 255 narrow characters and its terminator.
inline constexpr size_t kEdsPathChars = 256;
// A value of at most 99 characters and its terminator.
inline constexpr size_t kEdsValueChars = 100;
// The number in front of "+" in "0x180+$NODEID": at most 9 characters and a terminator.
inline constexpr size_t kEdsOperandChars = 10;

// The largest EDS file the loader reads; real ones stay well under 1 MiB. A larger file, or
// anything that is not a regular file (a FIFO, a device), is refused like a missing one.
inline constexpr size_t kMaxEdsFileBytes = 8 * 1024 * 1024;

// FindValue's answer for a value that does not fit the value buffer: it is refused, never cut.
inline constexpr size_t kEdsValueTooLong = kEdsValueChars;

struct EdsValue {
    std::array<char, kEdsValueChars> chars{};
    size_t length = 0;
    std::string_view View() const { return {chars.data(), length}; }
};

// File bytes as text mode reads them: every CR LF becomes one LF; nothing else changes.
std::string TextModeText(std::string_view bytes);

// The unsigned-long conversion of the target platform (32-bit unsigned long): leading white
// space, an optional sign, for base 16 an optional "0x"/"0X", then the digits of the base up to
// the first other character. No digits read as 0; a value beyond 32 bits reads as 0xFFFFFFFF.
uint32_t ReadUnsignedLong(std::string_view text, unsigned base);

class EdsText {
  public:
    // `path` longer than 255 characters, or empty, names no file: Load then reads nothing.
    EdsText(std::string_view path, uint8_t nodeId);

    // Reads the file in text mode; returns the length, 0 when the file cannot be opened or read,
    // is empty, is not a regular file or is larger than kMaxEdsFileBytes.
    size_t Load();
    // Takes text that has already been read (tests, fuzzing, benchmarks).
    void Assign(std::string_view text) { text_.assign(text); }

    size_t Length() const { return text_.size(); }
    uint8_t NodeId() const { return nodeId_; }

    // The value of `key` in `section` (the full header text, such as "[1005]"): its length, with
    // the value in `value`; 0 when not found or empty; kEdsValueTooLong (value left empty) when
    // it has more than 99 characters.
    size_t FindValue(std::string_view section, std::string_view key, EdsValue& value) const;

    // kOk with `number` set, or kEdsValue for a malformed "$NODEID" expression or a number in
    // front of "+" longer than 9 characters. A plain number never fails.
    Result ParseNumber(std::string_view value, uint32_t& number) const;

  private:
    std::array<char, kEdsPathChars> path_{};
    std::string text_;
    uint8_t nodeId_;
};

}  // namespace fieldbus::canopen
