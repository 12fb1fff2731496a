// The driver's texts: header, parameters, filters, addresses, written values, raw CAN texts and
// the serial converters' ASCII frame lines; and the board-type tables.
#include <gtest/gtest.h>

#include <string>

#include "hmidriver/ascii_can_frame.h"
#include "hmidriver/board_types.h"
#include "hmidriver/header_parser.h"
#include "hmidriver/text_fields.h"
#include "hmidriver/value_text.h"

namespace fieldbus::calder {
namespace {

constexpr int32_t Raw(uint32_t v) {
    return static_cast<int32_t>(kRawFlag | v);
}

TEST(BoardTypes, NamesMatchExactlyAndGiveTheirValueKind) {
    struct Case {
        const char* name;
        std::optional<BoardKind> kind;
        ValueKind valueKind;
    } cases[] = {
        {"KestrelPM", BoardKind::KestrelPM, ValueKind::Real},
        {"Tessel", BoardKind::Tessel, ValueKind::Integer},
        {"Orrin", BoardKind::Orrin, ValueKind::Integer},
        {"Marlow", BoardKind::Marlow, ValueKind::Integer},
        {"Pellam", BoardKind::Pellam, ValueKind::Integer},
        {"Lorca", BoardKind::Lorca, ValueKind::Text},
        {"BrevikD", BoardKind::BrevikD, ValueKind::Text},
        {"Tamsin", BoardKind::Tamsin, ValueKind::Text},
        {"TamsinH1", BoardKind::TamsinH1, ValueKind::Text},
        {"TamsinH2", BoardKind::TamsinH2, ValueKind::Text},
        {"Vantor2", BoardKind::Vantor2, ValueKind::Text},
        {"Vantor4", BoardKind::Vantor4, ValueKind::Text},
        {"Kestrel", BoardKind::Kestrel, ValueKind::Text},
        {"marlow", std::nullopt, ValueKind::None},
        {"Marlow ", std::nullopt, ValueKind::None},
        {"Tamsin1", std::nullopt, ValueKind::None},
        {"", std::nullopt, ValueKind::None},
        {"SableW", std::nullopt, ValueKind::None},
        {"KestrelPMKestrelPM", std::nullopt, ValueKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindBoardKind(c.name), c.kind);
        if (c.kind) {
            EXPECT_EQ(ValueKindOf(*c.kind), c.valueKind);
        }
    }
    EXPECT_EQ(BoardTypeTable()[18].data(), std::string("Marlow"));
    EXPECT_EQ(BoardTypeTable()[1][0], '\0');
}

TEST(BoardTypes, AcceptedNamesAreTheSlotModuleKinds) {
    for (const char* name : {"SableWPM", "DorvanW", "QuorraW", "SableW"}) {
        EXPECT_TRUE(IsAcceptedName(name)) << name;
        EXPECT_FALSE(FindBoardKind(name).has_value()) << name;
    }
    EXPECT_FALSE(IsAcceptedName("Sable"));
    EXPECT_FALSE(IsAcceptedName("Marlow"));
}

TEST(TextFields, NumbersReadTheirDigitsAndSaturate) {
    EXPECT_EQ(ReadDecimal("42"), 42);
    EXPECT_EQ(ReadDecimal(" -7x"), -7);
    EXPECT_EQ(ReadDecimal("abc"), 0);
    EXPECT_EQ(ReadDecimal("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(ReadDecimal("-99999999999999999999"), INT32_MIN);
    EXPECT_EQ(ReadHex("7FF"), 0x7FFu);
    EXPECT_EQ(ReadHex("1cG"), 0x1Cu);
    EXPECT_EQ(ReadHex("FFFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadHex(""), 0u);
    EXPECT_EQ(ReadThousandths("62.5f"), 62500u);
    EXPECT_EQ(ReadThousandths("125"), 125000u);
    EXPECT_EQ(ReadThousandths("0.0019"), 1u);
    EXPECT_EQ(ReadThousandths("-5"), 0u);
    EXPECT_EQ(ReadThousandths("99999999999"), 0x7FFFFFFFu);
}

TEST(TextFields, SplitSkipsEmptyPiecesAndStoresAtMostItsRoom) {
    std::array<std::string_view, 3> pieces;
    ASSERT_EQ(SplitText("::a::b:c:d", ':', pieces), 3u);
    EXPECT_EQ(pieces[0], "a");
    EXPECT_EQ(pieces[1], "b");
    EXPECT_EQ(pieces[2], "c");
    EXPECT_EQ(SplitText("", ':', pieces), 0u);
}

TEST(Parameters, PiecesBecomeIndicesOrRawValues) {
    struct Case {
        const char* token;
        std::vector<int32_t> entries;
    } cases[] = {
        {"4_0_031Ch_125f", {4, 0, Raw(0x031C), Raw(125000)}},
        {"9", {8}},
        {"-1", {8}},
        {"1Ch", {Raw(0x1C)}},
        {"62.5f", {Raw(62500)}},
        {"12345h", {Raw(0x1234)}},  // at most the first four characters
        {"1fh", {Raw(0x1F)}},       // "h" is looked for first
        {"h", {Raw(0)}},
        {"x", {0}},
        {"6__2", {6, 2}},
        {"1_2_3_4_5_6_7_8_1_2_3_4", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2}},  // at most ten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        ParameterList p;
        p.acceptanceCodes.fill(7);
        ParseParameters(c.token, p);
        ASSERT_EQ(p.count, c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(p.entries[i], c.entries[i]) << i;
        for (size_t i = c.entries.size(); i < kMaxParameters; ++i) EXPECT_EQ(p.entries[i], 0);
        EXPECT_EQ(p.acceptanceCodes[0], 0u);
        EXPECT_EQ(p.acceptanceMasks[9], 0xFFFFFFFFu);
    }
}

TEST(Parameters, BitRatesOfIndicesAndRawValues) {
    EXPECT_EQ(BitRateOf(4), 125000u);
    EXPECT_EQ(BitRateOf(8), 1000000u);
    EXPECT_EQ(BitRateOf(0), 0u);
    EXPECT_EQ(BitRateOf(Raw(62500)), 62500u);
}

TEST(Filters, EachGroupGivesItsPortsCodeAndMask) {
    ParameterList p;
    p.Reset();
    ParseFilters("0h7FFh_100hFh_h1h2h3", p);
    EXPECT_EQ(p.acceptanceCodes[0], 0u);
    EXPECT_EQ(p.acceptanceMasks[0], 0x7FFu);
    EXPECT_EQ(p.acceptanceCodes[1], 0x100u);
    EXPECT_EQ(p.acceptanceMasks[1], 0xFu);
    EXPECT_EQ(p.acceptanceCodes[2], 1u);  // empty pieces skipped; the last mask wins
    EXPECT_EQ(p.acceptanceMasks[2], 3u);
    EXPECT_EQ(p.acceptanceMasks[3], 0xFFFFFFFFu);

    ParameterList many;
    many.Reset();
    ParseFilters("1_2_3_4_5_6_7_8_9_A_B_C", many);
    EXPECT_EQ(many.acceptanceCodes[9], 0xAu);  // groups beyond ten are not read
}

struct HeaderFixture : ::testing::Test {
    OpenBoards open;
    ParsedHeader header;
};

TEST_F(HeaderFixture, TheSpecimenHeaderOpensAFourPortBoardWithItsPortsAndFilter) {
    ASSERT_TRUE(ParseHeader("Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh", open, header));
    EXPECT_EQ(header.kind, BoardKind::Vantor4);
    EXPECT_EQ(header.valueKind, ValueKind::Text);
    EXPECT_EQ(header.board, 1);
    EXPECT_EQ(header.parameters.count, 4);
    EXPECT_EQ(header.parameters.entries[0], 4);
    EXPECT_EQ(header.parameters.entries[1], 0);
    EXPECT_EQ(header.parameters.entries[2], Raw(0x031C));
    EXPECT_EQ(header.parameters.entries[3], Raw(125000));
    EXPECT_EQ(header.parameters.acceptanceCodes[0], 0u);
    EXPECT_EQ(header.parameters.acceptanceMasks[0], 0xFFFFFFFFu);
}

TEST_F(HeaderFixture, BoardNumbersWrapAndStayWhenLeftOut) {
    ASSERT_TRUE(ParseHeader("Marlow:300", open, header));
    EXPECT_EQ(header.board, 44);
    ASSERT_TRUE(ParseHeader("Tessel", open, header));
    EXPECT_EQ(header.board, 44);
    ASSERT_TRUE(ParseHeader("Tessel:-1", open, header));
    EXPECT_EQ(header.board, 255);
}

TEST_F(HeaderFixture, AnUnknownNameGivesKindZeroAndReal) {
    header.kind = BoardKind::Marlow;
    EXPECT_FALSE(ParseHeader("Nothing:3", open, header));
    EXPECT_EQ(header.kind, BoardKind::KestrelPM);
    EXPECT_EQ(header.valueKind, ValueKind::Real);
    EXPECT_FALSE(ParseHeader("SableW:1", open, header));
    EXPECT_FALSE(ParseHeader("", open, header));
    EXPECT_FALSE(ParseHeader(":::", open, header));
}

TEST_F(HeaderFixture, ParametersStayWithoutTheTokenAndForAnOpenBoard) {
    ASSERT_TRUE(ParseHeader("Vantor2:1:4_5:0h7FFh", open, header));
    ASSERT_TRUE(ParseHeader("Vantor2:2", open, header));
    EXPECT_EQ(header.parameters.count, 2);
    EXPECT_EQ(header.parameters.entries[1], 5);
    EXPECT_EQ(header.parameters.acceptanceMasks[0], 0x7FFu);

    open.SetOpen({BoardKind::Vantor2, 1}, true);
    ASSERT_TRUE(ParseHeader("Vantor2:1:8_8_8:1h2h", open, header));
    EXPECT_EQ(header.parameters.entries[0], 4);
    EXPECT_EQ(header.parameters.acceptanceMasks[0], 0x7FFu);

    // A parameter token resets the filters of every port.
    ASSERT_TRUE(ParseHeader("Vantor2:3:1", open, header));
    EXPECT_EQ(header.parameters.acceptanceMasks[0], 0xFFFFFFFFu);
}

TEST(Texts, RuntimeBuffersAreReadUpToTheirLimit) {
    std::string longHeader = "Marlow:3:" + std::string(200, '1');
    EXPECT_EQ(BoundedText(longHeader.c_str(), kMaxHeaderText).size(), kMaxHeaderText);
    EXPECT_EQ(BoundedText("abc", kMaxHeaderText), "abc");
    EXPECT_TRUE(BoundedText(nullptr, kMaxHeaderText).empty());
    EXPECT_EQ(BoardTypeName("Lorca:4:1"), "Lorca");
    EXPECT_EQ(BoardTypeName("Lorca"), "Lorca");
}

TEST(Addresses, FieldsParseAndMissingOnesKeepTheirPreviousValue) {
    ParsedAddress a;
    ParseAddress("2:181:1:4:0", a);
    EXPECT_EQ(a.f1, 2);
    EXPECT_EQ(a.f2, 0x181u);
    EXPECT_EQ(a.f3, 1);
    EXPECT_EQ(a.f4, 4);
    EXPECT_EQ(a.f5, 0);

    a.f5 = 9;
    ParseAddress("3:1FFFFFFF", a);
    EXPECT_EQ(a.f1, 3);
    EXPECT_EQ(a.f2, 0x1FFFFFFFu);
    EXPECT_EQ(a.f3, 1);
    EXPECT_EQ(a.f4, 4);
    EXPECT_EQ(a.f5, 0);  // absent: 0

    ParseAddress("", a);
    EXPECT_EQ(a.f1, 3);
    EXPECT_EQ(a.f2, 0x1FFFFFFFu);

    ParseAddress("1:0:0", a);
    EXPECT_EQ(a.f1, 1);
    EXPECT_EQ(a.f2, 0u);
    EXPECT_EQ(a.f3, 0);
    EXPECT_EQ(a.f4, 4);

    ParseAddress("257:123456789:300:5:1:9", a);  // a sixth token is not read
    EXPECT_EQ(a.f1, 1);
    EXPECT_EQ(a.f2, 0xFFFFFFFFu);
    EXPECT_EQ(a.f3, 44);
    EXPECT_EQ(a.f5, 1);
}

TEST(WrittenValues, HexTextsByDataLength) {
    struct Case {
        const char* text;
        uint8_t length;
        uint32_t low, high;
    } cases[] = {
        {"11223344", 4, 0x11223344, 0},
        {"11223344", 2, 0x1122, 0},
        {"1122334455", 5, 0x11223344, 0x5},  // the ninth character is skipped
        {"11223344_55667788", 8, 0x11223344, 0x55667788},
        {"11223344_5566778899AA", 12, 0x11223344, 0x55667788},  // at most 8 digits a word
        {"AB", 4, 0xAB, 0},                                     // the text ends early
        {"zz", 2, 0, 0},
        {"", 8, 0, 0},
        {"11223344", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.length));
        const ValueWords v = DecodeHexValue(c.text, c.length);
        EXPECT_EQ(v.low, c.low);
        EXPECT_EQ(v.high, c.high);
    }
    const auto bytes = ValueBytes({0x11223344, 0x55667788});
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
}

TEST(CanTexts, FramesFormatWithTheirDataAsLittleEndianWords) {
    CanFrame f;
    f.id = 0x123;
    f.length = 2;
    f.data = {0xAA, 0xBB};
    std::array<char, kTextValueSize> text{};
    FormatCanText(f, 0, 0, text);
    EXPECT_STREQ(text.data(), "123_0_2_0_0000BBAA_00000000_0_0");

    f.id = 0x1ABCDEF0;
    f.idFormat = 1;
    f.remote = 1;
    f.length = 12;
    f.data = {1, 2, 3, 4, 5, 6, 7, 8};
    FormatCanText(f, 4000000000u, 7, text);
    EXPECT_STREQ(text.data(), "1ABCDEF0_1_8_1_04030201_08070605_4000000000_7");

    std::array<char, 8> small{};
    FormatCanText(f, 0, 0, small);
    EXPECT_STREQ(small.data(), "1ABCDEF");
}

TEST(AsciiFrames, LinesForEachFrameKind) {
    struct Case {
        uint32_t id;
        uint8_t format, length, remote;
        std::array<uint8_t, 8> data;
        const char* line;
    } cases[] = {
        {0x123, 0, 4, 0, {0x44, 0x33, 0x22, 0x11}, "t123444332211\r"},
        {0x7FF, 0, 0, 0, {}, "t7FF0\r"},
        {0x923, 0, 1, 0, {0xAB}, "t1231AB\r"},  // 11 bits
        {0x123, 0, 8, 1, {1, 2}, "T1238\r"},    // remote: no data
        {0x1ABCDEF0, 1, 2, 0, {0xDE, 0xAD}, "e1ABCDEF02DEAD\r"},
        {0xFFFFFFFF, 1, 0, 1, {}, "E1FFFFFFF0\r"},
        {0x1, 1, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, "e0000000180102030405060708\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CanFrame f{c.id, c.format, c.length, c.remote, c.data};
        AsciiFrameLine buffer;
        const auto line = EncodeAsciiFrame(f, buffer);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, c.line);
    }
    AsciiFrameLine buffer;
    EXPECT_FALSE(EncodeAsciiFrame(CanFrame{0x1, 2, 1, 0, {}}, buffer));
    EXPECT_FALSE(EncodeAsciiFrame(CanFrame{0x1, 0, 9, 0, {}}, buffer));
}

TEST(AsciiFrames, ReceivedLinesDecode) {
    struct Case {
        const char* line;
        uint32_t id;
        uint8_t format, length, remote;
        std::array<uint8_t, 8> data;
    } cases[] = {
        {"t1232AABB\r", 0x123, 0, 2, 0, {0xAA, 0xBB}},
        {"t1232aabb\r", 0x123, 0, 2, 0, {0xAA, 0xBB}},
        {"T1234\r", 0x123, 0, 4, 1, {}},
        {"e1ABCDEF01FF\r", 0x1ABCDEF0, 1, 1, 0, {0xFF}},
        {"E000001000\r", 0x100, 1, 0, 1, {}},
        {"t123F0102030405060708090A\r", 0x123, 0, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"t1238AA", 0x123, 0, 8, 0, {0xAA}},  // cut short: the missing bytes read 0
        {"t1", 0x1, 0, 0, 0, {}},
        {"!\r", 0, 0, 0, 0, {}},
        {"\a", 0, 0, 0, 0, {}},
        {"", 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CanFrame f = DecodeAsciiFrame(c.line);
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.idFormat, c.format);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.remote, c.remote);
        EXPECT_EQ(f.data, c.data);
    }
}

}  // namespace
}  // namespace fieldbus::calder
