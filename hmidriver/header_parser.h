// The header text "type:board[:parameters[:filters]]" and the address text "F1:F2:F3:F4:F5",
// parsed into the driver's one parsed header and one parsed address. Each parse overwrites what
// the text gives and keeps the previous values where the text leaves them out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hmidriver/board_types.h"
#include "hmidriver/open_boards.h"

namespace fieldbus::calder {

inline constexpr size_t kMaxHeaderText = 99;
inline constexpr size_t kMaxAddressText = 51;
inline constexpr size_t kMaxParameters = 10;
inline constexpr uint32_t kRawFlag = 0x80000000u;
inline constexpr int32_t kMaxBitRateIndex = 8;

// Bit rates in bit/s by index.
inline constexpr std::array<uint32_t, 9> kBitRateTable = {0,      10000,  20000,  50000,  125000,
                                                          250000, 500000, 800000, 1000000};

// A parameter entry: with its top bit set a raw value (the low 31 bits), else an index 0 to 8.
inline bool IsRaw(int32_t entry) {
    return (static_cast<uint32_t>(entry) & kRawFlag) != 0;
}
inline uint32_t RawValue(int32_t entry) {
    return static_cast<uint32_t>(entry) & ~kRawFlag;
}
// The bit rate in bit/s a parameter names: a raw value as it is, an index from kBitRateTable.
uint32_t BitRateOf(int32_t entry);

struct ParameterList {
    std::array<int32_t, kMaxParameters> entries{};
    uint8_t count = 0;
    std::array<uint32_t, kMaxParameters> acceptanceCodes{};
    std::array<uint32_t, kMaxParameters> acceptanceMasks{};

    // No parameters; every port accepts all.
    void Reset();
    // Parameter p (1-based); 0 beyond the list.
    int32_t Parameter(size_t p) const { return p >= 1 && p <= entries.size() ? entries[p - 1] : 0; }
};

struct ParsedHeader {
    BoardKind kind = BoardKind::KestrelPM;
    ValueKind valueKind = ValueKind::None;  // None until the first header is parsed
    uint8_t board = 0;
    ParameterList parameters;

    BoardId Id() const { return {kind, board}; }
};

struct ParsedAddress {
    uint8_t f1 = 0;
    uint32_t f2 = 0;
    uint8_t f3 = 0;
    uint8_t f4 = 0;
    uint8_t f5 = 0;
};

// The text of a runtime buffer up to its terminator, at most `limit` characters.
std::string_view BoundedText(const char* text, size_t limit);

// The board-type name of a header: the text before the first ':'.
std::string_view BoardTypeName(std::string_view header);

// Parses a header. False when its board-type name is unknown (kind 0, value kind real). The
// parameters and filters are read only while the board it names is not open.
bool ParseHeader(std::string_view header, const OpenBoards& open, ParsedHeader& parsed);

// The parameter token alone: entries, count, codes and masks are reset, then filled.
void ParseParameters(std::string_view token, ParameterList& parameters);
// The filter token alone: code and mask of port g + 1 from group g.
void ParseFilters(std::string_view token, ParameterList& parameters);

void ParseAddress(std::string_view address, ParsedAddress& parsed);

}  // namespace fieldbus::calder
