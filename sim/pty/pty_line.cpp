#include "sim/pty/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/os/os.h"

namespace fieldbus::sim {

namespace {

// Reads errno, so it must run before a cleanup call such as close can overwrite it.
std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

uint32_t SpeedOf(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        case B460800:
            return 460800;
        case B921600:
            return 921600;
        default:
            return 0;
    }
}

}  // namespace

bool PtyLine::Open(unsigned portNumber, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    Close();
    const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
    if (pattern == nullptr || *pattern == '\0') {
        *error = "FIELDBUS_COM_PATTERN is not set; the line is published only there";
        return false;
    }
    const std::string path = os::ComPortPath(portNumber);
    struct stat st {};
    // lstat looks at the link itself, so a dangling symlink from an earlier process passes and is
    // replaced.
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        *error = path + " exists and is not a symlink";
        return false;
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        *error = Reason("pseudo-terminal");
        if (master >= 0) close(master);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        *error = Reason("pty slave");
        close(master);
        return false;
    }
    // Raw from the start: nothing the device sends is echoed or translated.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B921600);
    cfsetospeed(&tio, B921600);
    tcsetattr(slave, TCSANOW, &tio);

    std::error_code ec;
    const std::filesystem::path link(path);
    std::filesystem::create_directories(link.parent_path(), ec);
    // Renaming a finished link over the path replaces an old one in one step; the path is never
    // missing in between.
    const std::filesystem::path temp = path + ".new" + std::to_string(getpid());
    std::filesystem::remove(temp, ec);
    std::filesystem::create_symlink(name, temp, ec);
    if (!ec) std::filesystem::rename(temp, link, ec);
    if (ec) {
        *error = "publishing " + path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        close(slave);
        close(master);
        return false;
    }
    master_ = master;
    slave_ = slave;
    portPath_ = path;
    devicePath_ = name;
    return true;
}

void PtyLine::Close() {
    if (master_ < 0) return;
    std::error_code ec;
    // Another line may have republished the path since; its link must stay.
    if (std::filesystem::read_symlink(portPath_, ec) == devicePath_)
        std::filesystem::remove(portPath_, ec);
    close(master_);
    close(slave_);
    master_ = slave_ = -1;
}

uint32_t PtyLine::HostLineSpeed() const {
    termios tio{};
    if (master_ < 0 || tcgetattr(master_, &tio) != 0) return 0;
    return SpeedOf(cfgetospeed(&tio));
}

}  // namespace fieldbus::sim
