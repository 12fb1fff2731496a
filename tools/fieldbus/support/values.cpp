#include "tools/fieldbus/support/values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/fieldbus/support/arguments.h"

namespace fieldbus::tools {

namespace {

struct TypeRow {
    const char* name;
    ValueType type;
    size_t size;  // 0: variable
    bool isSigned;
};
constexpr TypeRow kTypes[] = {
    {"auto", ValueType::Auto, 0, false}, {"u8", ValueType::U8, 1, false},
    {"u16", ValueType::U16, 2, false},   {"u32", ValueType::U32, 4, false},
    {"i8", ValueType::I8, 1, true},      {"i16", ValueType::I16, 2, true},
    {"i32", ValueType::I32, 4, true},    {"real32", ValueType::Real32, 4, false},
    {"text", ValueType::Text, 0, false}, {"hex", ValueType::Hex, 0, false},
};

const TypeRow& Row(ValueType type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type) return row;
    return kTypes[0];
}

uint32_t LittleEndian(const uint8_t* data, size_t length) {
    uint32_t value = 0;
    for (size_t i = 0; i < length && i < 4; ++i) value |= uint32_t(data[i]) << (8 * i);
    return value;
}

bool Printable(const uint8_t* data, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i)
        if (!std::isprint(data[i]) && !(i + 1 == length && data[i] == 0)) return false;
    return true;
}

std::string Hex32(uint32_t value, size_t bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", static_cast<int>(bytes * 2), value);
    return text;
}

}  // namespace

std::optional<ValueType> ParseValueType(const std::string& name) {
    for (const TypeRow& row : kTypes)
        if (name == row.name) return row.type;
    return std::nullopt;
}

const char* ValueTypeName(ValueType type) {
    return Row(type).name;
}

bool EncodeValue(ValueType type, const std::string& text, std::vector<uint8_t>& bytes,
                 std::string& error) {
    const TypeRow& row = Row(type);
    bytes.clear();
    switch (type) {
        case ValueType::Text:
            bytes.assign(text.begin(), text.end());
            return true;
        case ValueType::Hex:
        case ValueType::Auto: {
            auto parsed = ParseHexBytes(text);
            if (!parsed) {
                error = "'" + text + "' is not hexadecimal bytes (such as \"01 02 0A\")";
                return false;
            }
            bytes = *parsed;
            return true;
        }
        case ValueType::Real32: {
            errno = 0;
            char* end = nullptr;
            const float value = std::strtof(text.c_str(), &end);
            if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
                error = "'" + text + "' is not a real32 number (such as 1.5 or -2e3)";
                return false;
            }
            uint32_t raw = 0;
            std::memcpy(&raw, &value, sizeof raw);
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
            return true;
        }
        default:
            break;
    }
    const unsigned bits = static_cast<unsigned>(row.size * 8);
    const long long lo = row.isSigned ? -(1LL << (bits - 1)) : 0;
    const long long hi = row.isSigned ? (1LL << (bits - 1)) - 1 : (1LL << bits) - 1;
    const auto value = ParseInteger(text);
    if (!value || *value < lo || *value > hi) {
        error = "'" + text + "' does not fit " + row.name + " (" + std::to_string(lo) + " to " +
                std::to_string(hi) + ")";
        return false;
    }
    const auto raw = static_cast<unsigned long long>(*value);
    for (size_t i = 0; i < row.size; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    return true;
}

ShownValue ShowValue(ValueType type, const uint8_t* data, size_t length) {
    const TypeRow& row = Row(type);
    if (type == ValueType::Auto) {
        if (length == 1 || length == 2 || length == 4) {
            const uint32_t value = LittleEndian(data, length);
            return {std::to_string(value) + " (" + Hex32(value, length) + ")", value};
        }
        if (Printable(data, length))
            type = ValueType::Text;
        else
            type = ValueType::Hex;
    }
    if (type == ValueType::Text) {
        std::string text(reinterpret_cast<const char*>(data), length);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return {"\"" + text + "\"", text};
    }
    if (type == ValueType::Hex) {
        const std::string hex = HexBytes(data, length);
        return {hex.empty() ? "(no bytes)" : hex, hex};
    }
    if (length != row.size)
        return {HexBytes(data, length) + " (" + std::to_string(length) + " bytes, not a " +
                    row.name + ")",
                HexBytes(data, length)};
    const uint32_t raw = LittleEndian(data, length);
    if (type == ValueType::Real32) {
        float value = 0;
        std::memcpy(&value, &raw, sizeof value);
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return {text, value};
    }
    if (row.isSigned) {
        const unsigned shift = static_cast<unsigned>(32 - 8 * row.size);
        const auto value = static_cast<int32_t>(raw << shift) >> shift;
        return {std::to_string(value), value};
    }
    return {std::to_string(raw) + " (" + Hex32(raw, length) + ")", raw};
}

}  // namespace fieldbus::tools
