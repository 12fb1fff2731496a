// Running the fieldbus programs as a user does: a process with arguments and environment, its
// exit code and what it wrote on standard output and standard error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools_test {

struct Finished {
    int exitCode = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

// Runs `program` with `args` in the environment of this process changed by `env` (a value of
// nullopt removes the variable) and waits for it. It runs in a temporary folder of its own.
Finished Run(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env = {});

// The fieldbus command of this build.
inline Finished Fieldbus(const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env = {}) {
    return Run(FIELDBUS_PROGRAM, args, env);
}

}  // namespace tools_test
