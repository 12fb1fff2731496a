#include "tools/fieldbus/command_tree.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"

#ifndef FIELDBUS_VERSION
#error "FIELDBUS_VERSION comes from the project version in CMake"
#endif

namespace fieldbus::tools {

CLI::App* CommandTree::Group(CLI::App& parent, const std::string& name,
                             const std::string& description) {
    CLI::App* group = parent.add_subcommand(name, description);
    group->require_subcommand(1);
    group->fallthrough();
    return group;
}

CLI::App* CommandTree::Leaf(CLI::App& parent, const std::string& name,
                            const std::string& description, Action action) {
    CLI::App* leaf = parent.add_subcommand(name, description);
    leaf->fallthrough();
    actions_[leaf] = std::move(action);
    return leaf;
}

void CommandTree::Act(CLI::App& group, Action action) {
    group.require_subcommand(0);
    actions_[&group] = std::move(action);
}

const Action* CommandTree::Chosen(const CLI::App& root) const {
    const CLI::App* app = &root;
    for (;;) {
        const auto chosen = app->get_subcommands();
        if (chosen.empty()) break;
        app = chosen.front();
    }
    const auto found = actions_.find(app);
    return found == actions_.end() ? nullptr : &found->second;
}

int NotBuiltYet(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "fieldbus %s: not built yet: %s is not part of this build.\n",
                 command.c_str(), what.c_str());
    return kExitFailed;
}

namespace {

// The option `name` of `app` or of a parent it falls through to.
const CLI::Option* FindOption(const CLI::App* app, const std::string& name) {
    for (; app != nullptr; app = app->get_parent())
        if (const CLI::Option* o = app->get_option_no_throw(name)) return o;
    return nullptr;
}

// Follows the words of a command line down the tree; the first word that is no subcommand
// where one is needed gets a message that names it and what is there instead.
std::string UnknownSubcommand(const CLI::App& root, int argc, const char* const* argv) {
    const CLI::App* at = &root;
    std::string path = "fieldbus";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() > 1 && word[0] == '-') {
            const std::string name = word.substr(0, word.find('='));
            const CLI::Option* o = FindOption(at, name);
            if (o != nullptr && o->get_expected_min() > 0 && word.find('=') == std::string::npos)
                ++i;
            continue;
        }
        const auto subs = at->get_subcommands([](const CLI::App*) { return true; });
        if (subs.empty()) return "";
        const CLI::App* next = nullptr;
        std::string names;
        for (const CLI::App* sub : subs) {
            if (sub->get_name() == word) next = sub;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (next == nullptr)
            return path + ": '" + word + "' is not a subcommand (one of: " + names + ")";
        at = next;
        path += " " + word;
    }
    return "";
}

// The command line names --json (parsing may have failed before it set the flag).
bool AsksForJson(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json") return true;
    return false;
}

// A refused command line: the reason on standard error and, for --json, one object with "ok"
// false and the reason on standard output, so a script has something to parse. Nothing was
// opened or sent.
int Refuse(const std::string& reason, bool json) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", reason.c_str());
    if (json) {
        Output& out = Output::Get();
        out.SetJson(true);
        out.Field("refused", reason);
        out.Finish(false);
    }
    return kExitUsage;
}

}  // namespace

int RunFieldbus(int argc, const char* const* argv) {
    CLI::App app{
        "The fieldbus host libraries from the command line. Without a device option every "
        "command runs against the simulated world, started in this process."};
    app.name("fieldbus");
    app.set_version_flag("--version", std::string("fieldbus ") + FIELDBUS_VERSION);
    bool json = false;
    app.add_flag("--json", json, "print one JSON object instead of lines and tables");
    app.require_subcommand(1);
    CommandTree tree;
    for (const Family& family : Families()) {
        CLI::App* sub = tree.Group(app, family.name, family.description);
        family.add(*sub, tree);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string unknown = UnknownSubcommand(app, argc, argv);
        return Refuse(unknown.empty() ? std::string(e.what()) : unknown, AsksForJson(argc, argv));
    }
    const Action* action = tree.Chosen(app);
    if (action == nullptr) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return kExitUsage;
    }
    Output::Get().SetJson(json);
    try {
        return (*action)();
    } catch (const UsageError& e) {
        return Refuse(e.what(), json);
    }
}

}  // namespace fieldbus::tools
