// The export-list check itself, on a small .def text: it must find the export a table leaves
// out, whatever the file's comments, ordinals and sections.
#include "tests/sweep/export_list.h"

#include <gtest/gtest.h>

namespace sweep {
namespace {

constexpr const char* kDef =
    "; a comment line\n"
    "LIBRARY Sample\n"
    "EXPORTS\n"
    "    Sample_Open @1\n"
    "    Sample_Close @2 ; closes it\n"
    "\tSample_Read=SampleReadImpl @3\n"
    "    Other_Name @4\n";

TEST(ExportList, TheExportsOfADefTextWithoutTheirPrefix) {
    EXPECT_EQ(ParseDefExports(kDef, "Sample_"),
              (std::vector<std::string>{"Open", "Close", "Read", "Other_Name"}));
}

TEST(ExportList, AnExportNoRowBeginsWithIsReported) {
    const std::vector<std::string> exports = ParseDefExports(kDef, "Sample_");
    EXPECT_EQ(ExportsWithoutRow(exports, {"Open of a closed port", "Close", "Other_Name twice",
                                          "Reader of something else", "a row about Read"}),
              (std::vector<std::string>{"Read"}));
    EXPECT_TRUE(ExportsWithoutRow(exports, {"Open", "Close", "Read", "Other_Name"}).empty());
}

TEST(ExportList, AMissingDefFileListsNothingAndCoversNothing) {
    EXPECT_TRUE(DefExports("/nonexistent/Sample.def", "Sample_").empty());
    EXPECT_FALSE(CoversEveryExport("/nonexistent/Sample.def", "Sample_", {"Open"}));
}

}  // namespace
}  // namespace sweep
