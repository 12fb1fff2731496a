// fieldbus powermeter: the subcommands print the gateway's list and the meters' values with their
// names and units.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sablepm_test {
namespace {

// The program's standard output and exit status.
std::pair<std::string, int> RunTool(const std::string& arguments) {
    const std::string command = std::string(FIELDBUS_PROGRAM) + " powermeter " + arguments;
    // popen runs the line through a shell, so the arguments may hold a redirection such as
    // 2>/dev/null. Only standard output is captured.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    std::string out;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The loop has read to the end of the output, so the program is not stuck writing while pclose
    // waits for it. pclose returns a wait status, which the tests compare only with 0.
    return {out, pclose(pipe)};
}

TEST(PmTool, ListsReadsAndTabulates) {
    auto [list, listStatus] = RunTool("list");
    EXPECT_EQ(listStatus, 0);
    EXPECT_NE(list.find("4 meter(s)"), std::string::npos) << list;
    EXPECT_NE(list.find("3       4      1 (does not answer)"), std::string::npos) << list;

    auto [value, valueStatus] = RunTool("read 2 6");
    EXPECT_EQ(valueStatus, 0);
    // 12.25 is 1.53125 times 2 to the power 3, which as a 32-bit float is 0x41440000.
    EXPECT_NE(value.find("meter 2 value 6 (current L1): 12.250 A  [0x41440000]"), std::string::npos)
        << value;

    auto [record, recordStatus] = RunTool("record 4");
    EXPECT_EQ(recordStatus, 0);
    EXPECT_NE(record.find("status 1 (does not answer)"), std::string::npos) << record;
    const size_t row = record.find("\n26  frequency");
    ASSERT_NE(row, std::string::npos) << record;
    // Cuts out this one row, up to its line end, so a 50.000 or Hz elsewhere in the table cannot
    // satisfy the checks.
    const std::string line = record.substr(row + 1, record.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find(" 50.000 "), std::string::npos) << line;
    EXPECT_NE(line.find("Hz"), std::string::npos)
        << "the last values of a meter that dropped off the bus\n"
        << record;

    EXPECT_NE(RunTool("read 9 0").second, 0) << "meter 9 is not listed";
    EXPECT_NE(RunTool("read 1 36 2>/dev/null").second, 0) << "no value 36";
}

}  // namespace
}  // namespace sablepm_test
