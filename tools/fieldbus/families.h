// The add functions of the families, one file each (<family>_family.cpp).
#pragma once

#include "tools/fieldbus/command_tree.h"

namespace fieldbus::tools {

void AddCanopenCommands(CLI::App& family, CommandTree& tree);
void AddDevicenetCommands(CLI::App& family, CommandTree& tree);
void AddFirmwareCommands(CLI::App& family, CommandTree& tree);
void AddPowermeterCommands(CLI::App& family, CommandTree& tree);
void AddHmiCommands(CLI::App& family, CommandTree& tree);
void AddDemoCommands(CLI::App& family, CommandTree& tree);

}  // namespace fieldbus::tools
