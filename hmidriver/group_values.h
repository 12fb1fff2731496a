// The values of one read group, by the item's position, and the runtime's value records they are
// handed over in.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "hmidriver/board_types.h"
#include "hmidriver/value_text.h"

namespace fieldbus::calder {

inline constexpr size_t kMaxGroupItems = 512;
inline constexpr size_t kMaxTextItems = 32;
inline constexpr size_t kRecordSize = 96;
inline constexpr size_t kRecordValueOffset = 8;

struct GroupValues {
    std::array<float, kMaxGroupItems> reals{};
    // Two words per item, low first: the 8 data bytes of a CAN value.
    std::array<std::array<uint32_t, 2>, kMaxGroupItems> integers{};
    std::array<std::array<char, kTextValueSize>, kMaxTextItems> texts{};

    void Clear();
};

// How many items of a value kind a group holds.
size_t GroupCapacity(ValueKind kind);

// Where a back-end puts the value of the item it reads (only the member of its kind is set).
struct ItemValue {
    float* real = nullptr;
    std::array<uint32_t, 2>* integer = nullptr;
    std::span<char> text;
};
ItemValue ItemAt(GroupValues& values, ValueKind kind, size_t position);

// Fills `count` records (kRecordSize bytes each) from the values: kind, then the real widened
// to a double, the low word of the integer, or the text with its terminator. Records beyond the
// group's capacity are left as they are. Returns the number filled.
size_t FillRecords(const GroupValues& values, ValueKind kind, std::span<uint8_t> records);

}  // namespace fieldbus::calder
