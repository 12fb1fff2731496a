// Typed SDO values: the bytes a typed write sends (little-endian, two's complement, IEEE 754
// single) and the text the same bytes read back as.
#include "tools/fieldbus/support/values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools_test {
namespace {

using fieldbus::tools::EncodeValue;
using fieldbus::tools::ShowValue;
using fieldbus::tools::ValueType;

struct RoundTrip {
    ValueType type;
    const char* written;
    std::vector<uint8_t> bytes;
    const char* shown;
};

TEST(TypedValues, WrittenBytesReadBackAsTheSameValue) {
    const RoundTrip cases[] = {
        {ValueType::U8, "200", {0xC8}, "200 (0xC8)"},
        {ValueType::U16, "0x1234", {0x34, 0x12}, "4660 (0x1234)"},
        {ValueType::U32, "4000000000", {0x00, 0x28, 0x6B, 0xEE}, "4000000000 (0xEE6B2800)"},
        {ValueType::I8, "-5", {0xFB}, "-5"},
        {ValueType::I16, "-300", {0xD4, 0xFE}, "-300"},
        {ValueType::I32, "-2147483648", {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
        {ValueType::Real32, "1.5", {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
        {ValueType::Text, "hello", {'h', 'e', 'l', 'l', 'o'}, "\"hello\""},
        {ValueType::Hex, "01 02 0a", {0x01, 0x02, 0x0A}, "01 02 0A"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(EncodeValue(c.type, c.written, bytes, error)) << error;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(ShowValue(c.type, bytes.data(), bytes.size()).text, c.shown);
    }
}

TEST(TypedValues, ValuesOutsideTheTypeAreRefusedAndOddLengthsShownAsBytes) {
    const std::pair<ValueType, const char*> refused[] = {
        {ValueType::U8, "256"},     {ValueType::I8, "128"},         {ValueType::I16, "-32769"},
        {ValueType::U32, "-1"},     {ValueType::I32, "2147483648"}, {ValueType::Real32, "1e39"},
        {ValueType::Real32, "nan"}, {ValueType::Hex, "0g"},
    };
    for (const auto& [type, text] : refused) {
        SCOPED_TRACE(text);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(EncodeValue(type, text, bytes, error));
        EXPECT_THAT(error, ::testing::HasSubstr(std::string("'") + text + "'"));
    }
    const uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(ShowValue(ValueType::U32, three, 3).text, "01 02 03 (3 bytes, not a u32)");
}

}  // namespace
}  // namespace tools_test
