// termios implementation of the serial port.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/serial_port.h"

namespace fieldbus::serial {

namespace {

speed_t BaudConstant(uint32_t baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

bool ApplyLine(int fd, const LineSettings& line) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    speed_t speed = BaudConstant(line.baud);
    if (speed == B0) return false;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (line.dataBits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return false;
    }
    if (line.parity == Parity::Odd) tio.c_cflag |= PARENB | PARODD;
    if (line.parity == Parity::Even) tio.c_cflag |= PARENB;
    if (line.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Takes the port's exclusive lock. The lock of a handle this process has just closed can
// outlast its close() by a moment while the kernel finishes releasing the file (seen under load
// as a reopen refused right after a close), so a refused lock is asked for again for up to
// kLockRetryMs before the port counts as held by another handle.
constexpr int kLockRetryMs = 20;
bool LockExclusively(int fd) {
    for (int attempt = 0;; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (attempt >= kLockRetryMs) return false;
        const timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, const LineSettings& line,
                                             const Timeouts& timeouts, OpenError* error) {
    auto fail = [error](OpenError e) {
        if (error != nullptr) *error = e;
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(OpenError::Open);
    // No sharing: a port already opened by another handle is refused, as on Windows.
    if (!LockExclusively(fd)) {
        ::close(fd);
        return fail(OpenError::Open);
    }
    if (!isatty(fd)) {
        ::close(fd);
        return fail(OpenError::Timeouts);
    }
    if (!ApplyLine(fd, line)) {
        ::close(fd);
        return fail(OpenError::LineSettings);
    }
    if (error != nullptr) *error = OpenError::None;
    return std::unique_ptr<SerialPort>(new SerialPort(fd, timeouts));
}

SerialPort::~SerialPort() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

long SerialPort::Read(uint8_t* buffer, size_t capacity) {
    return ReadFor(buffer, capacity, timeouts_.readTotalMs);
}

long SerialPort::ReadFor(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
    int fd = static_cast<int>(handle_);
    for (;;) {
        // A wait asks poll first (one call when nothing is there yet); a look without a wait
        // reads at once. A tty in polling mode (VMIN 0, VTIME 0) reads 0 bytes when empty, so
        // only poll tells an empty line from one that has gone (a hang-up).
        if (timeoutMs == 0) {
            ssize_t n = ::read(fd, buffer, capacity);
            if (n > 0) return static_cast<long>(n);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return 0;
        if ((p.revents & (POLLERR | POLLNVAL)) != 0) return -1;
        if ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0) return -1;
        ssize_t n = ::read(fd, buffer, capacity);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        return 0;
    }
}

long SerialPort::Write(const uint8_t* data, size_t length) {
    int fd = static_cast<int>(handle_);
    size_t done = 0;
    uint64_t deadline = NowMs() + timeouts_.writeTotalMs;
    while (done < length) {
        ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return done > 0 ? static_cast<long>(done) : -1;
        uint64_t now = NowMs();
        if (now >= deadline) break;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (r < 0 && errno != EINTR) return done > 0 ? static_cast<long>(done) : -1;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return done > 0 ? static_cast<long>(done) : -1;
    }
    return static_cast<long>(done);
}

size_t SerialPort::BytesWaiting() const {
    int count = 0;
    if (ioctl(static_cast<int>(handle_), FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}

void SerialPort::DiscardInput() {
    tcflush(static_cast<int>(handle_), TCIFLUSH);
}

}  // namespace fieldbus::serial
