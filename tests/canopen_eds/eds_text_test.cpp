// The reader on its own: value lookup, number syntax, text-mode reading and the path rule.
#include "canopen/core/eds/eds_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "canopen/core/eds/eds_loader.h"
#include "tests/canopen_eds/eds_test_support.h"

namespace fieldbus::canopen {
namespace {

constexpr std::string_view kKey = "DefaultValue";

// Looks a value up without a file: Assign supplies the text directly, so the path can be empty.
// The three outcomes (nothing, too long, a value) are folded into one optional string that the
// table can compare.
std::optional<std::string> Find(std::string_view text, std::string_view section) {
    EdsText eds("", 5);
    eds.Assign(text);
    EdsValue value;
    const size_t n = eds.FindValue(section, kKey, value);
    // 0 stands for a missing section, a missing key and an empty value alike; a caller cannot tell
    // them apart.
    if (n == 0) return std::nullopt;
    if (n == kEdsValueTooLong) return "<too long>";
    // These have to be EXPECT checks, since a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(n, value.length);
    EXPECT_EQ(value.chars[n], '\0');
    return std::string(value.View());
}

TEST(EdsFindValue, FollowsTheSubstringRules) {
    const std::string ninetyNine(99, '7');
    const std::string hundred(100, '7');
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        std::optional<std::string> expected;
    } cases[] = {
        {"plain", "[1005]\nDefaultValue=0x80\n", "[1005]", "0x80"},
        {"leading spaces go, trailing stay", "[1005]\nDefaultValue=   0x80  \n", "[1005]",
         "0x80  "},
        {"spaces before the equals sign", "[1005]\nDefaultValue = 0x80\n", "[1005]", "0x80"},
        {"first occurrence of the section", "[1005]\nDefaultValue=1\n[1005]\nDefaultValue=2\n",
         "[1005]", "1"},
        {"key only in a later section", "[1005]\nAccessType=rw\n[1006]\nDefaultValue=7\n", "[1005]",
         std::nullopt},
        {"key in the last section", "[1000]\nX=1\n[1005]\nDefaultValue=7\n", "[1005]", "7"},
        {"last line without a line end", "[1005]\nDefaultValue=0x80", "[1005]", std::nullopt},
        {"nothing after the equals sign", "[1005]\nDefaultValue=\n", "[1005]", std::nullopt},
        {"only spaces after the equals sign", "[1005]\nDefaultValue=    \n", "[1005]",
         std::nullopt},
        {"key without equals sign", "[1005]\nDefaultValue\n", "[1005]", std::nullopt},
        {"section names are case-sensitive", "[1a00sub0]\nDefaultValue=1\n", "[1A00sub0]",
         std::nullopt},
        {"key names are case-sensitive", "[1005]\ndefaultvalue=1\n", "[1005]", std::nullopt},
        {"missing section", "[1006]\nDefaultValue=1\n", "[1005]", std::nullopt},
        {"99 characters fit", "[1005]\nDefaultValue=" + ninetyNine + "\n", "[1005]", ninetyNine},
        {"100 characters are refused", "[1005]\nDefaultValue=" + hundred + "\n", "[1005]",
         "<too long>"},
        {"a CR of a lone CR line end stays", "[1005]\nDefaultValue=5\r\n", "[1005]", "5\r"},
        {"text mode removes CR LF", TextModeText("[1005]\r\nDefaultValue=5\r\n"), "[1005]", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.text, c.section), c.expected) << c.what;
}

// The conversion does not look at its own output again: CR CR LF loses only the CR directly before
// the LF and ends as CR LF. In the second string the CR is the last character, with nothing after
// it to compare.
TEST(EdsTextMode, OnlyCrLfPairsBecomeLf) {
    EXPECT_EQ(TextModeText("a\r\nb\rc\n\r\r\n"), "a\nb\rc\n\r\n");
    EXPECT_EQ(TextModeText("end\r"), "end\r");
}

std::optional<uint32_t> Parse(std::string_view value, uint8_t nodeId = 5) {
    EdsText eds("", nodeId);
    // A recognisable start value: if ParseNumber returned kOk without writing, this number would
    // come back and match no table entry.
    uint32_t number = 0xDEADBEEF;
    const Result r = eds.ParseNumber(value, number);
    if (r == kEdsValue) return std::nullopt;
    EXPECT_EQ(r, kOk);
    return number;
}

TEST(EdsParseNumber, NodeIdExpressions) {
    struct Case {
        const char* value;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"$NODEID+0x200", 0x205},
        {"0x200+$NODEID", 0x205},
        {"$NODEID+512", 0x205},
        {"512+$NODEID", 0x205},
        {"$nodeid+0x200", 0x205},
        {"$NodeID + 0x200", 0x205},
        {"$NODEID +0x80", 0x85},
        {"$NODEID   +   384", 389},
        {"0x180 + $NODEID", 0x185},
        {"0x00000180+$NODEID", 0x185},
        {"$NODEID+0x00000080", 0x85},
        {"0xC0000180+$NODEID", 0xC0000185},
        {"$NODEID+0x80000300", 0x80000305},
        {"0x000000180+$NODEID", 0x185},  // nine digits in front of "+" fit
        {"123456789+$NODEID", 123456794},
        {"0xFFFFFFFF+$NODEID", 4},  // unsigned 32-bit arithmetic
        {"$NODEX+1", std::nullopt},
        {"$NODEID", std::nullopt},  // no "+"
        {"$NODEID+", std::nullopt},
        {"$NODEID+   ", std::nullopt},
        {"$NOD", std::nullopt},
        {"0x80+$NODEID+$NODE", std::nullopt},    // every "$" must start $NODEID
        {"0x0000000180+$NODEID", std::nullopt},  // ten digits in front of "+": refused, not cut
        {"1234567890+$NODEID", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.value), c.expected) << c.value;
}

TEST(EdsParseNumber, PlainNumbersNeverFail) {
    struct Case {
        const char* value;
        uint32_t expected;
    } cases[] = {
        {"0x180", 0x180},
        {"384", 384},
        {"0X180", 0},  // upper-case X: decimal, stops at the X
        {"abc", 0},
        {"0x", 0},
        {"12abc", 12},
        {"0xFFg", 0xFF},
        {"  42", 42},      // the unsigned-long conversion skips leading white space
        {"0x0x12", 0x12},  // and takes one more hexadecimal prefix
        {"-1", 0xFFFFFFFF},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF},   // beyond 32 bits: saturated, never wrapped
        {"0x100000180", 0xFFFFFFFF},  // not cut to 0x180
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.value), c.expected) << c.value;
}

// Values other than the default 5 show that the node is really added: 0x180 + 127 = 0x1FF. Node 0
// adds nothing and is not refused here.
TEST(EdsParseNumber, NodeIdStandsForTheLoadsNode) {
    EXPECT_EQ(Parse("$NODEID+0x180", 127), 0x1FFu);
    EXPECT_EQ(Parse("$NODEID+0x180", 0), 0x180u);
}

class EdsLoadFile : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path =
            (std::filesystem::temp_directory_path() / (prefix_ + name)).string();
        std::ofstream(path, std::ios::binary) << bytes;
        written_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& p : written_) std::remove(p.c_str());
    }

  private:
    // The process ID keeps test processes that run at the same time from overwriting or deleting
    // each other's files.
    std::string prefix_ = "eds_text_test_" + std::to_string(::getpid()) + "_";
    std::vector<std::string> written_;
};

TEST_F(EdsLoadFile, ReadsInTextMode) {
    EdsText eds(Write("crlf.eds", "[1005]\r\nDefaultValue=0x80\r\n"), 1);
    // The length after conversion: "[1005]" and LF are 7 characters, "DefaultValue=0x80" and LF
    // are 18. The file itself has 27 bytes.
    EXPECT_EQ(eds.Load(), 25u);
    EdsValue value;
    EXPECT_EQ(eds.FindValue("[1005]", kKey, value), 4u);
    EXPECT_EQ(value.View(), "0x80");
}

// An empty file, a missing one, a directory and an empty path all end the same way, so a length of
// 0 is the only failure sign a caller has to check.
TEST_F(EdsLoadFile, NothingReadIsLengthZero) {
    EXPECT_EQ(EdsText(Write("empty.eds", ""), 1).Load(), 0u);
    EXPECT_EQ(EdsText("/nonexistent/dir/x.eds", 1).Load(), 0u);
    EXPECT_EQ(EdsText(std::filesystem::temp_directory_path().string(), 1).Load(), 0u);
    EXPECT_EQ(EdsText("", 1).Load(), 0u);
}

// Only regular files are read, and only up to the size limit: a FIFO must not block the load,
// a device must not fill the memory.
TEST_F(EdsLoadFile, WhatIsNotARegularFileOrTooLargeIsRefused) {
    const std::string fifo = Write("fifo.eds", "");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(EdsText(fifo, 1).Load(), 0u);
    EXPECT_EQ(EdsText("/dev/zero", 1).Load(), 0u);

    const std::string big = Write("big.eds", "[1000]\nDefaultValue=1\n");
    std::filesystem::resize_file(big, kMaxEdsFileBytes + 1);
    EXPECT_EQ(EdsText(big, 1).Load(), 0u);
    std::filesystem::resize_file(big, kMaxEdsFileBytes);
    EXPECT_EQ(EdsText(big, 1).Load(), kMaxEdsFileBytes);

    // A symbolic link to an EDS file is read like the file.
    const std::string file = Write("linked.eds", "[1000]\nDefaultValue=1\n");
    const std::string link = Write("link.eds", "");
    std::remove(link.c_str());
    std::filesystem::create_symlink(file, link);
    EXPECT_EQ(EdsText(link, 1).Load(), 22u);
}

TEST_F(EdsLoadFile, PathOf256CharactersIsRefusedNotCut) {
    // A file whose path has exactly 255 characters: one character more must not be cut away to
    // name it.
    const size_t used = Write("", "").size();
    const std::string file =
        Write(std::string(255 - used - 4, 'n') + ".eds", "[1000]\nDefaultValue=1\n");
    ASSERT_EQ(file.size(), 255u);
    EXPECT_GT(EdsText(file, 1).Load(), 0u);
    EXPECT_EQ(EdsText(file + "x", 1).Load(), 0u);
}

// Writes the low byte first whatever the host's byte order, then a two-byte terminator. Units are
// copied unchecked, so unpaired surrogates can be passed in. The returned vector must outlive the
// use of its data(); in the calls below it lasts until Narrow has returned.
std::vector<uint8_t> Utf16(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::optional<std::string> Narrow(const void* path) {
    std::array<char, kEdsPathChars> out;
    // With no zero bytes beforehand, a missing terminator cannot go unnoticed, and the check after
    // a refusal proves that NarrowPath itself emptied the buffer.
    out.fill('x');
    if (!NarrowPath(path, out)) {
        EXPECT_EQ(out[0], '\0');
        return std::nullopt;
    }
    return std::string(out.data());
}

TEST(EdsPath, NarrowOrUtf16) {
    EXPECT_EQ(Narrow("node.eds"), "node.eds");
    EXPECT_EQ(Narrow(Utf16(u"dir/node.eds").data()), "dir/node.eds");
    // One narrow character: the second byte is 0, so it is read as UTF-16 text.
    const char oneChar[4] = {'a', 0, 0, 0};
    EXPECT_EQ(Narrow(oneChar), "a");
    EXPECT_EQ(Narrow(Utf16(u"kn\u00f6del-\u4e00.eds").data()),
              "kn\xc3\xb6"
              "del-\xe4\xb8\x80.eds");
    EXPECT_EQ(Narrow(Utf16(u"a\U0001F600").data()), "a\xf0\x9f\x98\x80");
    // The first two bytes decide: UTF-16 text that starts with a character whose two bytes are
    // both non-zero is taken for narrow text.
    EXPECT_EQ(Narrow(Utf16(u"\u4e01\u4e02").data()), "\x01\x4e\x02\x4e");
    EXPECT_EQ(Narrow(Utf16(u"bad\xd800x").data()), std::nullopt);
    EXPECT_EQ(Narrow(Utf16(u"bad\xdc00").data()), std::nullopt);
}

// Each form is read only as far as it shows itself to be there: buffers of exactly the text's
// size (the address sanitizer catches a byte read beyond them).
TEST(EdsPath, ReadsNoFurtherThanTheTextsOwnTerminator) {
    auto exact = [](std::vector<uint8_t> bytes) {
        auto buffer = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.get());
        return buffer;
    };
    EXPECT_EQ(Narrow(exact({'a', 'b', 0}).get()), "ab");
    EXPECT_EQ(Narrow(exact({'a', 0, 0, 0}).get()), "a");
    EXPECT_EQ(Narrow(exact({'a', 0, 'b', 0, 0, 0}).get()), "ab");
    EXPECT_EQ(Narrow(exact({0, 0}).get()), "");
    EXPECT_EQ(Narrow(exact({0x00, 0x4e, 0, 0}).get()), "\xe4\xb8\x80");
    EXPECT_EQ(Narrow(exact({0x00, 0xd8, 0x00, 0xdc, 0, 0}).get()), "\xf0\x90\x80\x80");
}

// The limit of 255 counts the narrow bytes produced, not the characters read, and it is the same
// for both input forms.
TEST(EdsPath, LongPathsAreRefusedNotCut) {
    const std::string fits(255, 'p');
    const std::string over(256, 'p');
    EXPECT_EQ(Narrow(fits.c_str()), fits);
    EXPECT_EQ(Narrow(over.c_str()), std::nullopt);
    EXPECT_EQ(Narrow(Utf16(std::u16string(255, u'p')).data()), fits);
    EXPECT_EQ(Narrow(Utf16(std::u16string(256, u'p')).data()), std::nullopt);
    // 128 two-byte characters are 256 narrow bytes.
    EXPECT_EQ(Narrow(Utf16(std::u16string(128, u'\u00e9')).data()), std::nullopt);
}

}  // namespace
}  // namespace fieldbus::canopen
