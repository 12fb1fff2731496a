// The stand-alone fieldbus-sim program: it names the path of each port it serves, answers on
// it, and stops cleanly on SIGINT, taking its port away.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/canopen/pty_converter.h"
#include "tests/sim_canopen/raw_port.h"

extern char** environ;

namespace fieldbus::sim::canopen {
namespace {

TEST(FieldbusSimProgram, ServesItsPortUntilInterrupted) {
    ComPatternFolder folder;
    ASSERT_TRUE(folder.Ok());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string eds = FIELDBUS_EDS_DIR "/cia301_minimal.eds";
    std::string program = FIELDBUS_SIM_PROGRAM;
    std::vector<std::string> args = {program,  "--port",       "7", "--node", "5=" + eds, "--busy",
                                     "0x10=3", "--serial-can", "8"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    ASSERT_NE(lines, nullptr);
    // One "serving" line per device, each naming the path its port has.
    std::string serving, servingSerialCan;
    char line[512];
    while ((serving.empty() || servingSerialCan.empty()) &&
           std::fgets(line, sizeof line, lines) != nullptr) {
        const std::string text(line);
        if (text.rfind("serving COM7 ", 0) == 0) serving = text;
        if (text.rfind("serving COM8 ", 0) == 0) servingSerialCan = text;
    }
    const std::string path = folder.Folder() + "/COM7";
    EXPECT_NE(serving.find("serving COM7 at " + path + " (pty /dev/"), std::string::npos)
        << serving;
    EXPECT_NE(servingSerialCan.find("serving COM8 at " + folder.Folder() + "/COM8 (pty /dev/"),
              std::string::npos)
        << servingSerialCan;

    {
        testing::RawPort port(path);
        ASSERT_TRUE(port.Ok());
        EXPECT_EQ(port.Call(Bytes{0x02, 1, 3}), (Bytes{0x82, 1, 0, 0}));
        // Object 0x1018 sub 1 of the EDS file, read through busy answers in real time.
        auto reply = port.Call(Bytes{0x10, 5, 0x18, 0x10, 1});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(Bytes(reply->begin(), reply->begin() + 7),
                  (Bytes{0x10, 5, 0, 0x43, 0x18, 0x10, 1}));
    }
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0);
    fclose(lines);
}

}  // namespace
}  // namespace fieldbus::sim::canopen
