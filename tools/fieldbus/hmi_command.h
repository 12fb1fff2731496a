// fieldbus hmi: the HMI runtime emulator over libCalder.so (see hmi_command.cpp).
#pragma once

#include <string>
#include <vector>

namespace fieldbus::tools {

int HmiCommand(const std::vector<std::string>& args);

}  // namespace fieldbus::tools
