// Real devices: why a device path cannot be opened, in the operating system's words.
#pragma once

#include <string>

namespace fieldbus::tools {

// "" when the path opens as a serial port; else the OS error, with a hint for a permission
// problem, or "not a serial port" for a file that takes no line settings.
std::string DeviceOpenProblem(const std::string& path);

}  // namespace fieldbus::tools
