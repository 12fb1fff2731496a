// The tool's result-code tables against the public result headers, read here on their own: every
// code a header defines is in the tool's table with its number and a meaning, and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tools/fieldbus/support/result_codes.h"

namespace tools_test {
namespace {

using fieldbus::tools::ResultRow;

std::map<std::string, long> Defines(const std::string& header, const std::string& prefix) {
    std::ifstream in(header);
    std::map<std::string, long> codes;
    // The prefix must follow "#define " directly, so RES_ does not pick up names starting with
    // DNET_RES_. A line such as "#define RES_TIMEOUT 35" yields the name RES_TIMEOUT and the
    // number 35.
    const std::regex define("^#define (" + prefix + "[A-Z0-9_]+) ([0-9]+)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, define)) codes[m[1]] = std::stol(m[2]);
    return codes;
}

// Comparing whole maps works in both directions: a code missing from the table, one the header
// lacks and a differing number all fail.
void ExpectSame(const std::map<std::string, long>& header, std::span<const ResultRow> rows) {
    std::map<std::string, long> table;
    for (const ResultRow& r : rows) {
        table[r.name] = r.code;
        EXPECT_GT(std::string(r.meaning).size(), 3u) << r.name << " has no meaning";
        EXPECT_EQ(std::string(r.meaning).find('\n'), std::string::npos) << r.name;
    }
    // A header that cannot be opened yields an empty map, which would equal an empty table, so
    // that case is caught separately.
    EXPECT_FALSE(header.empty());
    EXPECT_EQ(table, header);
}

TEST(ResultTables, MatchThePublicHeaders) {
    ExpectSame(Defines(FIELDBUS_INCLUDE_DIR "/CanopenResults.h", "RES_"),
               fieldbus::tools::CanopenResultRows());
    ExpectSame(Defines(FIELDBUS_INCLUDE_DIR "/DevicenetResults.h", "DNET_RES_"),
               fieldbus::tools::DevicenetResultRows());
    ExpectSame(Defines(FIELDBUS_INCLUDE_DIR "/SableW_PM.h", "SABLEPM_RES_"),
               fieldbus::tools::PowermeterResultRows());
}

TEST(ResultTables, CodesOutsideTheHeadersSayWhatTheyAre) {
    using fieldbus::tools::ResultFamily;
    using fieldbus::tools::ResultText;
    EXPECT_EQ(ResultText(ResultFamily::Canopen, 35).rfind("RES_TIMEOUT (35): ", 0), 0u);
    // A number without a name in the table is shown bare, followed by where it comes from; in the
    // DeviceNet family, 10007 and 7 get different explanations.
    EXPECT_EQ(ResultText(ResultFamily::Canopen, 102),
              "102: a status of the interface firmware for the command, passed through");
    EXPECT_EQ(
        ResultText(ResultFamily::Devicenet, 10007).rfind("10007: the driver or serial-port", 0),
        0u);
    EXPECT_EQ(ResultText(ResultFamily::Devicenet, 7).rfind("7: an error code of the DeviceNet", 0),
              0u);
    EXPECT_STREQ(fieldbus::tools::SdoAbortMeaning(0x06090011), "sub-index does not exist");
    // An unknown abort code must give an empty string and not a null pointer, which EXPECT_STREQ
    // tells apart.
    EXPECT_STREQ(fieldbus::tools::SdoAbortMeaning(0x12345678), "");
}

}  // namespace
}  // namespace tools_test
