// Programs on PellamU: the fieldbus command with --pci, and the simulated boards that a user's
// own process finds through FIELDBUS_SIM_PCI_BOARDS.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pellam_test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Runs `command` through the shell, standard error with standard output.
ProgramRun RunCommand(const std::string& command) {
    ProgramRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(FieldbusCommand, ReachesAPciBoardThroughPellamU) {
    const ProgramRun run =
        RunCommand(std::string("'") + FIELDBUS_PROGRAM + "' canopen --pci 3 sdo read 5 0x1018 1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("simulated PCI board 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Pellam_InitMaster(board 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Pellam_SDOReadData(board 3, node 5, 0x1018 sub 1) -> RES_OK (0)"),
              std::string::npos)
        << run.output;
}

TEST(FieldbusCommand, FindsTheBoardsOfTheSimulationSetting) {
    const ProgramRun run =
        RunCommand(std::string("FIELDBUS_SIM_PCI_BOARDS=2 FIELDBUS_SIM_PCI_NODES=6 '") +
                   FIELDBUS_PROGRAM + "' canopen --pci 1 nmt 6 1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Board 1 came from the setting: the command did not have to put one in.
    EXPECT_EQ(run.output.find("simulated PCI board"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Pellam_NMTChangeState(board 1, node 6, start) -> RES_OK (0)"),
              std::string::npos)
        << run.output;
}

TEST(FieldbusCommand, RefusesABoardNumberAbove15) {
    const ProgramRun run =
        RunCommand(std::string("'") + FIELDBUS_PROGRAM + "' canopen --pci 16 sdo read 5 0x1018 1");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("--pci: 16 is outside the allowed range 0 to 15"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace pellam_test
