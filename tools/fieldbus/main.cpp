// fieldbus: every library of the project from the command line (see README.md).
#include "tools/fieldbus/command_tree.h"

int main(int argc, char** argv) {
    return fieldbus::tools::RunFieldbus(argc, argv);
}
