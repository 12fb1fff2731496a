// The HMI runtime emulator as a user runs it: fieldbus hmi over its simulated world, with tags
// from a file and from the command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace calder_test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

ProgramRun RunHmi(const std::string& arguments) {
    ProgramRun run;
    FILE* pipe =
        popen((std::string("'") + FIELDBUS_PROGRAM + "' hmi " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

bool Shows(const ProgramRun& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

TEST(FieldbusHmi, ReadsItsSimulatedWorldsTags) {
    const ProgramRun run = RunHmi("");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Shows(run, "driver: v1.02 (Varnholt CAN Series Driver)")) << run.output;
    EXPECT_TRUE(Shows(run, "0:181:1:4:0      integer  1144201745 (0x44332211)")) << run.output;
    EXPECT_TRUE(Shows(run, "0:7:0            real     230.5")) << run.output;
    EXPECT_TRUE(Shows(run, "123_0_2_0_0000BBAA_00000000_1_0")) << run.output;
}

TEST(FieldbusHmi, TagsFromAFileAndTheCommandLineWithTheirErrors) {
    char folder[] = "/tmp/fieldbus_hmi_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string tags = std::string(folder) + "/tags.txt";
    std::ofstream(tags) << "# meters\nKestrelPM:15 0:7:1 real\nUnknown:1 0:7:0\n";
    const ProgramRun run = RunHmi("--tags '" + tags + "' Marlow:3:6 0:181:1:9:0");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Shows(run, "0:7:1            real     49.98")) << run.output;
    // The unknown header became the default one, which names the same board.
    EXPECT_TRUE(Shows(run, "KestrelPM:15             0:7:0            real     230.5"))
        << run.output;
    EXPECT_TRUE(Shows(run, "Marlow:3:6: the group stopped with error -1002")) << run.output;

    std::ofstream(tags) << "Marlow:3\n";
    const ProgramRun bad = RunHmi("--tags '" + tags + "'");
    EXPECT_EQ(bad.exitCode, 2) << "a refused tag list is an argument error: nothing starts";
    EXPECT_TRUE(Shows(bad, "line 1: a tag needs an address")) << bad.output;
    unlink(tags.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace calder_test
