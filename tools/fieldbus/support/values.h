// Typed values of SDO transfers: the CANopen basic types as the object dictionary stores them
// (little-endian), written from text and shown as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fieldbus/support/output.h"

namespace fieldbus::tools {

enum class ValueType { Auto, U8, U16, U32, I8, I16, I32, Real32, Text, Hex };

// The names a user gives: u8 u16 u32 i8 i16 i32 real32 text hex (and auto for reading).
inline constexpr const char* kValueTypeNames = "u8, u16, u32, i8, i16, i32, real32, text, hex";
std::optional<ValueType> ParseValueType(const std::string& name);
const char* ValueTypeName(ValueType type);

// The bytes of `text` as `type`; an error text that names the type's range when it does not fit.
bool EncodeValue(ValueType type, const std::string& text, std::vector<uint8_t>& bytes,
                 std::string& error);

// A value read back: its text and its JSON form. Auto shows 1, 2 and 4 bytes as an unsigned
// number, printable bytes as text and anything else as hex bytes.
struct ShownValue {
    std::string text;
    Json json;
};
ShownValue ShowValue(ValueType type, const uint8_t* data, size_t length);

}  // namespace fieldbus::tools
