// One OS serial port: opened without sharing, raw 8-bit line settings, reads and writes bounded
// by time-outs. POSIX termios on Linux (works with USB converters and pseudo-terminals alike),
// DCB and COMMTIMEOUTS on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fieldbus::serial {

enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2 };

struct LineSettings {
    uint32_t baud = 921600;
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    uint8_t stopBits = 1;
};

struct Timeouts {
    // A read waits at most this long for the first byte; 0 returns at once with what is there.
    uint32_t readTotalMs = 0;
    // A write may take at most this long for the whole buffer.
    uint32_t writeTotalMs = 100;
};

enum class OpenError { None, Open, Timeouts, LineSettings };

class SerialPort {
  public:
    // Opens `path` (see os::ComPortPath) for reading and writing, without sharing: a second
    // opening of the same device fails while this one is open.
    static std::unique_ptr<SerialPort> Open(const std::string& path, const LineSettings& line,
                                            const Timeouts& timeouts, OpenError* error = nullptr);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Bytes read (possibly 0 when nothing came within the read time-out), or -1 when the read
    // failed (for instance the device was unplugged).
    long Read(uint8_t* buffer, size_t capacity);
    // Like Read, with an explicit time-out for this call.
    long ReadFor(uint8_t* buffer, size_t capacity, uint32_t timeoutMs);
    // Bytes written (fewer than asked when the write time-out ran out), or -1 on failure.
    long Write(const uint8_t* data, size_t length);
    // Bytes waiting to be read, or 0.
    size_t BytesWaiting() const;
    void DiscardInput();

  private:
    SerialPort(intptr_t handle, const Timeouts& timeouts) : handle_(handle), timeouts_(timeouts) {}
    intptr_t handle_;
    Timeouts timeouts_;
};

}  // namespace fieldbus::serial
