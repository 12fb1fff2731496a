// eds check on the crafted fixtures: what a load would send and what the loader would skip or
// refuse, as the product's own EDS reader sees it (a dry run; no interface is opened).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace tools_test {
namespace {

using Json = nlohmann::json;
using ::testing::HasSubstr;

// What one EDS file must give. The warnings have to match in number as well as in text, while the
// sends may leave steps out: an empty sends list checks nothing about the steps, but an empty
// warnings list demands that there are none.
struct Fixture {
    const char* file;
    const char* loadResult;             // start of "load result"
    std::vector<std::string> sends;     // parts of the "what" column, in this order
    std::vector<std::string> warnings;  // parts of the warnings, one each, in this order
};

TEST(EdsCheck, CraftedFixturesShowWhatALoadWouldDo) {
    // All rows assume node 5. By CANopen's default numbering EMCY is then 0x080 + 5 = 0x085, and
    // receive PDOs 1 to 4 are 0x200, 0x300, 0x400 and 0x500 plus 5. In the row of invalid COB-IDs,
    // 0x7FF is the highest 11-bit value and is accepted, 0x800 is one too many, and the others
    // have bits set far above bit 10. A PDO refused this way does not stop the ones after it, and
    // the load still ends with RES_OK.
    const Fixture fixtures[] = {
        {"minimal.eds", "RES_OK (0)", {"node 5, mode 2", "node 5, start"}, {}},
        {"nodeid_forms.eds",
         "RES_OK (0)",
         {"SYNC COB-ID 0x080", "EMCY COB-ID 0x085", "receive PDO 1, COB-ID 0x205",
          "receive PDO 2, COB-ID 0x305", "receive PDO 3, COB-ID 0x405",
          "receive PDO 4, COB-ID 0x505", "receive PDO 5, COB-ID 0x605"},
         {}},
        {"rpdo_gap.eds",
         "RES_OK (0)",
         {"receive PDO 1, COB-ID 0x205", "receive PDO 2, COB-ID 0x305"},
         {"receive PDO 4 ([1403sub1]) comes after a gap: [1402sub1] is missing"}},
        {"invalid_cobids.eds",
         "RES_OK (0)",
         {"transmit PDO 2, COB-ID 0x285", "transmit PDO 4, COB-ID 0x7FF",
          "transmit PDO 5, COB-ID 0x585", "transmit PDO 8, COB-ID 0x780"},
         {"transmit PDO 1: COB-ID 0x80000185 in [1800sub1] is not a valid 11-bit COB-ID (bit 31",
          "transmit PDO 3: COB-ID 0x800", "transmit PDO 6: COB-ID 0x20000680",
          "transmit PDO 7: COB-ID 0xC0000680"}},
        {"mapping_counts.eds",
         "RES_OK (0)",
         {"transmit PDO 1, COB-ID 0x185, type 255, event timer 100 ms, mapping 0x6000 sub 1 (8 "
          "bits)",
          "transmit PDO 2, COB-ID 0x285, type 1, event timer 0 ms, mapping none"},
         {"mapping entry [1A00sub2] is missing; the loader maps only the 1 entries",
          "[1A01sub0] announces 9 mapping entries, more than 8"}},
        {"sync_malformed.eds",
         "RES_EDS_VALUE (51)",
         {"node 5, start"},
         {"the SYNC COB-ID in [1005] is a malformed $NODEID expression"}},
        {"emcy_nodeid_alone.eds", "RES_EDS_VALUE (51)", {}, {"the EMCY COB-ID in [1014]"}},
        {"long_sync_value.eds",
         "RES_EDS_VALUE (51)",
         {},
         {"the SYNC COB-ID in [1005] is longer than 99 characters"}},
        {"long_cobid_values.eds",
         "RES_OK (0)",
         {"receive PDO 3, COB-ID 0x405"},
         {"receive PDO 1: the COB-ID in [1400sub1] is a malformed $NODEID expression",
          "receive PDO 2: the COB-ID in [1401sub1] is longer than 99 characters"}},
        {"pdo_cobid_malformed.eds",
         "RES_OK (0)",
         {"receive PDO 2, COB-ID 0x305"},
         {"receive PDO 1: the COB-ID in [1400sub1] is a malformed $NODEID expression"}},
        {"device_type_missing.eds", "RES_EDS_VALUE (51)", {}, {"[1000] has no DefaultValue"}},
        {"lowercase_sections.eds",
         "RES_OK (0)",
         {"transmit PDO 1, COB-ID 0x185, type 255, event timer 0 ms, mapping none"},
         {"section [1a00sub0] has lower-case hex digits; the loader looks for [1A00sub0]",
          "section [1a00sub1] has lower-case hex digits",
          "section [1801Sub1] writes \"sub\" as \"Sub\""}},
    };
    // The trace adds the file name to each failure, since all rows share the same checks.
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        const Finished run =
            Fieldbus({"--json", "canopen", "eds", "check",
                      std::string(FIELDBUS_EDS_DIR "/crafted/") + f.file, "--node", "5"});
        // The exit code follows from the expected result: a text starting with RES_OK asks for 0,
        // and one such as "RES_EDS_VALUE (51)" asks for 1.
        EXPECT_EQ(run.exitCode, std::string(f.loadResult).rfind("RES_OK", 0) == 0 ? 0 : 1);
        const Json j = Json::parse(run.out);
        // rfind with position 0 returns 0 only when the text starts with the expected part, so
        // whatever follows the number is left open.
        EXPECT_EQ(j["load result"].get<std::string>().rfind(f.loadResult, 0), 0u)
            << j["load result"];
        EXPECT_FALSE(j.contains("calls")) << "a dry run calls no library function";
        // The position is kept across all parts of a fixture, which is what enforces their order:
        // each search goes on from the step where the last part was found. Steps in between are
        // passed over. Once a part is not found, the position stays at the end and every later
        // part fails too.
        size_t at = 0;
        for (const std::string& send : f.sends) {
            while (at < j["steps"].size() &&
                   j["steps"][at]["what"].get<std::string>().find(send) == std::string::npos)
                ++at;
            EXPECT_LT(at, j["steps"].size()) << "no step (in order) with: " << send;
        }
        // The key may be absent when there is nothing to warn about, and an empty array then
        // stands in for it.
        const Json warnings = j.value("warnings", Json::array());
        // The counts must agree before the loop indexes both lists. A mismatch ends the whole
        // test, so the fixtures after this one are not looked at.
        ASSERT_EQ(warnings.size(), f.warnings.size()) << warnings.dump(1);
        for (size_t w = 0; w < f.warnings.size(); ++w)
            EXPECT_THAT(warnings[w].get<std::string>(), HasSubstr(f.warnings[w]));
    }
}

TEST(EdsCheck, HumanFormListsTheStepsAndAMissingFileIsRefused) {
    const Finished run = Fieldbus(
        {"canopen", "eds", "check", FIELDBUS_EDS_DIR "/crafted/rpdo_gap.eds", "--node", "5"});
    EXPECT_EQ(run.exitCode, 0);
    // Two spaces separate the name of the call from the "what" text that the JSON form gives under
    // its own key.
    EXPECT_THAT(run.out, HasSubstr("InstallPDO_List  receive PDO 1, COB-ID 0x205"));
    EXPECT_THAT(run.out, HasSubstr("warning: receive PDO 4 ([1403sub1]) comes after a gap"));
    const Finished missing = Fieldbus({"canopen", "eds", "check", "/nonexistent.eds"});
    // A file that does not exist is refused as a wrong argument, with exit code 2, unlike the 1 of
    // a file that is read but would not load.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(missing.err, HasSubstr("FILE: File does not exist: /nonexistent.eds"));
}

}  // namespace
}  // namespace tools_test
