// Real devices: why a device path cannot be opened, in the operating system's words.
#pragma once

#include <string>

namespace fieldbus::tools {

// "" when the path opens; else the OS error, with a hint for a permission problem.
std::string DeviceOpenProblem(const std::string& path);

}  // namespace fieldbus::tools
