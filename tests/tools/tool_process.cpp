/*
 * Runs a program as a child process and returns its exit code with all it wrote to standard output
 * and standard error. Run lays the caller's variables over this process's environment, starts the
 * program in a fresh temporary folder with both outputs sent to files there, and waits for it to
 * end. Only then are the files read and the folder removed.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tools_test {

namespace {

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Finished Run(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env) {
    char folder[] = "/tmp/fieldbus-tool-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return {};
    const std::string outPath = std::string(folder) + "/out";
    const std::string errPath = std::string(folder) + "/err";

    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The split is at the first '=', so a value may contain more of them.
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envText is complete before pointers into it are taken, because a later push_back could move
    // the strings.
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each run in a folder of its own: what a library leaves in the current directory (the
    // segment files of large uploads) goes with it.
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Files, unlike pipes, cannot fill up and block the child while this process waits for it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Finished finished;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and is reported as -1.
        finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    finished.out = ReadFile(outPath);
    finished.err = ReadFile(errPath);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return finished;
}

}  // namespace tools_test
