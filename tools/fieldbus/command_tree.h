// The fieldbus command's tree of subcommands. Each family (canopen, devicenet, firmware, ...)
// adds its subcommands from its own file; the families are registered in one table
// (families.cpp). A leaf subcommand carries an action that runs only after the whole command
// line has parsed and every argument has passed its checks, so nothing is opened or sent
// for a command line that is refused.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>

// The command line's classes, by name only: the files that build or read the tree include
// CLI11 themselves (it is costly to compile, and most of the tool's files need none of it).
namespace CLI {
class App;
}  // namespace CLI

namespace fieldbus::tools {

using Action = std::function<int()>;

class CommandTree {
  public:
    // A subcommand that needs one of its own subcommands.
    CLI::App* Group(CLI::App& parent, const std::string& name, const std::string& description);
    // A subcommand that does something; returns it for its options.
    CLI::App* Leaf(CLI::App& parent, const std::string& name, const std::string& description,
                   Action action);
    // Makes a group act by itself (a family without subcommands, such as demo).
    void Act(CLI::App& group, Action action);
    // The action of the leaf the command line chose, or nullptr.
    const Action* Chosen(const CLI::App& root) const;

  private:
    std::map<const CLI::App*, Action> actions_;
};

struct Family {
    const char* name;
    const char* description;
    void (*add)(CLI::App& family, CommandTree& tree);
};

// Every family of the command, in the order of --help.
std::span<const Family> Families();

// For a family whose library is not part of this build yet: says so, exit code 1.
int NotBuiltYet(const std::string& command, const std::string& what);

// The whole command: parse, check, run. Exit codes of support/arguments.h.
int RunFieldbus(int argc, const char* const* argv);

}  // namespace fieldbus::tools
