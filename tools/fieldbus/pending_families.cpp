// Families whose libraries are not part of this build yet: each answers "not built yet" until
// its library lands; the family then replaces its function here with its own file
// (<family>_family.cpp) and keeps its row in families.cpp.
#include "tools/fieldbus/families.h"

namespace fieldbus::tools {

namespace {

void NotBuiltFamily(CLI::App& family, CommandTree& tree, const std::string& name,
                    const std::string& what) {
    // Whatever follows is this family's own: taken as extras, not refused by the parent.
    family.fallthrough(false);
    family.allow_extras();
    tree.Act(family, [name, what] { return NotBuiltYet(name, what); });
}

}  // namespace

void AddHmiCommands(CLI::App& family, CommandTree& tree) {
    NotBuiltFamily(family, tree, "hmi", "the HMI driver (libCalder.so)");
}

}  // namespace fieldbus::tools
