#include "tools/fieldbus/support/devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fieldbus::tools {

std::string DeviceOpenProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    const int error = errno;
    std::string text = std::strerror(error);
    if (error == EACCES)
        text += " (your user needs access to the device: the dialout group, see README.md)";
    return text;
}

}  // namespace fieldbus::tools
