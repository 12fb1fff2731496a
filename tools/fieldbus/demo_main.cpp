// fieldbus-demo: the same as `fieldbus demo` (kept for the programs and scripts that call it).
#include <vector>

#include "tools/fieldbus/command_tree.h"

int main(int argc, char** argv) {
    std::vector<const char*> args = {"fieldbus", "demo"};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    return fieldbus::tools::RunFieldbus(static_cast<int>(args.size()), args.data());
}
