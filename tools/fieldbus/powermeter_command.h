// The power-meter subcommands of the fieldbus command.
#pragma once

#include <string>
#include <vector>

namespace fieldbus::tools {

// fieldbus powermeter list | read METER INDEX | record METER, through libSableW_PM.so against
// the simulated controller; 0 on success, 2 for a usage error.
int Powermeter(const std::vector<std::string>& args);

}  // namespace fieldbus::tools
