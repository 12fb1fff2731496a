#include "tools/fieldbus/support/devices.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fieldbus::tools {

std::string DeviceOpenProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        std::string text = std::strerror(error);
        if (error == EACCES)
            text += " (your user needs access to the device: the dialout group, see README.md)";
        return text;
    }
    // A file that opens but takes no line settings is not a serial port (the library sets them).
    termios settings{};
    const bool serial = ::tcgetattr(fd, &settings) == 0;
    const int error = errno;
    ::close(fd);
    if (!serial) return std::string("not a serial port (") + std::strerror(error) + ")";
    return "";
}

}  // namespace fieldbus::tools
