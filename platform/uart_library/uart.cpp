// libUART.so / UART.dll: COM ports 1 to 255 over the OS serial ports. One table of open ports
// under one lock (the library's one instance, created at load); each call takes a reference to
// its port, so a port closed by another thread stays valid until the call returns.
#include "platform/uart.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "platform/c_boundary.h"
#include "platform/os/os.h"
#include "platform/serial/serial_port.h"

namespace {

using fieldbus::serial::SerialPort;

constexpr uint32_t kWriteTimeoutMs = 1000;
// The elapsed time leaves through a uint16_t, so it is capped: cast uncapped, 70000 ms would be
// reported as 4464.
constexpr uint32_t kMaxElapsedMs = 0xFFFF;

// A slot is non-null exactly while its port counts as open. The lock guards the slots, not the
// traffic on a port, so a long receive on one port does not hold up calls on the others.
class PortTable {
  public:
    // The lock stays held while the OS port is opened, so two threads cannot both find the slot
    // empty and open the same port.
    uint16_t Open(uint8_t port, const fieldbus::serial::LineSettings& line) {
        if (port == 0) return UART_ERR_INVALID_PORT;
        std::lock_guard guard(lock_);
        if (ports_[port] != nullptr) return UART_ERR_ALREADY_OPEN;
        fieldbus::serial::OpenError error = fieldbus::serial::OpenError::None;
        std::unique_ptr<SerialPort> opened =
            SerialPort::Open(fieldbus::os::ComPortPath(port), line, {0, kWriteTimeoutMs}, &error);
        if (opened == nullptr)
            return error == fieldbus::serial::OpenError::Open ? UART_ERR_OPEN : UART_ERR_SETTINGS;
        ports_[port] = std::move(opened);
        return UART_OK;
    }

    uint16_t Close(uint8_t port) {
        if (port == 0) return UART_ERR_INVALID_PORT;
        // Declared outside the locked block so that the table's reference is dropped after the
        // lock is released. If another call still uses the port, the object lives until that call
        // returns, while Find already reports it as not open.
        std::shared_ptr<SerialPort> closing;
        {
            std::lock_guard guard(lock_);
            if (ports_[port] == nullptr) return UART_ERR_NOT_OPEN;
            closing = std::move(ports_[port]);
        }
        return UART_OK;
    }

    // The open port, or null with the code why not.
    std::shared_ptr<SerialPort> Find(uint8_t port, uint16_t& code) {
        if (port == 0) {
            code = UART_ERR_INVALID_PORT;
            return nullptr;
        }
        std::lock_guard guard(lock_);
        code = ports_[port] != nullptr ? UART_OK : UART_ERR_NOT_OPEN;
        // The copy is made before the guard releases the lock, so a concurrent Close cannot
        // destroy the port under the caller.
        return ports_[port];
    }

  private:
    std::mutex lock_;
    std::array<std::shared_ptr<SerialPort>, UART_LAST_PORT + 1> ports_{};
};

PortTable& Ports() {
    return fieldbus::TheLibrary<PortTable>();
}

// Writes `line` only after the codes have passed, so false leaves it unchanged. The baud rate is
// not checked here.
bool ToLine(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
            fieldbus::serial::LineSettings& line) {
    if (dataBits < 5 || dataBits > 8 || parity > UART_PARITY_EVEN || stopBits > UART_STOP_BITS_TWO)
        return false;
    line.baud = baud;
    line.dataBits = dataBits;
    line.parity = static_cast<fieldbus::serial::Parity>(parity);
    line.stopBits = stopBits == UART_STOP_BITS_TWO ? 2 : 1;
    return true;
}

// Reads up to `count` bytes until `done` says stop, within `timeoutMs` in all.
template <typename Done>
uint16_t ReadUntil(SerialPort& port, uint8_t* buffer, uint32_t count, uint32_t timeoutMs,
                   size_t chunk, uint32_t& got, Done&& done) {
    // Measured once for the whole call, not per read: with a timeoutMs of 100 and 30 ms gone, the
    // next read may wait 70 ms.
    const uint32_t start = fieldbus::os::TickCountMs();
    got = 0;
    while (got < count && !done()) {
        const uint32_t elapsed = fieldbus::os::ElapsedMs(start, fieldbus::os::TickCountMs());
        const uint32_t left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        const size_t want = std::min<size_t>(count - got, chunk);
        long n = port.ReadFor(buffer + got, want, left);
        if (n < 0) return UART_ERR_READ;
        // An empty read ends the loop only if it had no time left to wait. Once the time is up,
        // reads go on while each brings bytes, so a timeoutMs of 0 can still take queued data.
        if (n == 0 && left == 0) return UART_ERR_TIMEOUT;
        got += static_cast<uint32_t>(n);
    }
    return UART_OK;
}

}  // namespace

FIELDBUS_CREATE_AT_LOAD(PortTable)

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Open_Com(uint8_t port, uint32_t baud, uint8_t dataBits,
                                             uint8_t parity, uint8_t stopBits) noexcept {
    fieldbus::serial::LineSettings line;
    if (port == 0) return UART_ERR_INVALID_PORT;
    if (!ToLine(baud, dataBits, parity, stopBits, line)) return UART_ERR_SETTINGS;
    // Opening allocates (the device path, the port): an allocation failure is a port that could
    // not be opened. The other functions allocate nothing.
    FIELDBUS_GUARDED(UART_ERR_OPEN, Ports().Open(port, line))
}

FIELDBUS_API uint16_t FIELDBUS_CALL Close_Com(uint8_t port) noexcept {
    return Ports().Close(port);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Send_Binary(uint8_t port, const uint8_t* data,
                                                uint32_t count) noexcept {
    uint16_t code = UART_OK;
    std::shared_ptr<SerialPort> p = Ports().Find(port, code);
    if (p == nullptr) return code;
    // Sending nothing succeeds on an open port even with a null `data`, so this test comes before
    // the pointer test.
    if (count == 0) return UART_OK;
    if (data == nullptr) return UART_ERR_ARGUMENT;
    long n = p->Write(data, count);
    return n == static_cast<long>(count) ? UART_OK : UART_ERR_WRITE;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Receive_Binary(uint8_t port, uint8_t* buffer,
                                                   uint32_t timeoutMs, uint32_t count,
                                                   uint16_t* elapsedMs) noexcept {
    const uint32_t start = fieldbus::os::TickCountMs();
    uint16_t code = UART_OK;
    std::shared_ptr<SerialPort> p = Ports().Find(port, code);
    if (p != nullptr && count > 0 && buffer == nullptr) code = UART_ERR_ARGUMENT;
    if (p != nullptr && code == UART_OK) {
        uint32_t got = 0;
        // The predicate never stops the read: it ends with `count` bytes, an error or the
        // time-out. A count of 0 succeeds at once.
        code = ReadUntil(*p, buffer, count, timeoutMs, count, got, [] { return false; });
    }
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<uint16_t>(
            std::min(fieldbus::os::ElapsedMs(start, fieldbus::os::TickCountMs()), kMaxElapsedMs));
    return code;
}

// A port that is not open also gives 0, so the result alone does not tell it from an empty queue.
FIELDBUS_API uint32_t FIELDBUS_CALL DataSizeInCom(uint8_t port) noexcept {
    uint16_t code = UART_OK;
    std::shared_ptr<SerialPort> p = Ports().Find(port, code);
    return p != nullptr ? static_cast<uint32_t>(p->BytesWaiting()) : 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Receive_Line(uint8_t port, char* buffer, uint32_t timeoutMs,
                                                 uint32_t capacity, uint32_t* received) noexcept {
    if (received != nullptr) *received = 0;
    uint16_t code = UART_OK;
    std::shared_ptr<SerialPort> p = Ports().Find(port, code);
    if (p == nullptr) return code;
    if (buffer == nullptr) return UART_ERR_ARGUMENT;
    // A capacity of 0 promises a buffer of at least UART_LINE_CAPACITY bytes.
    if (capacity == 0) capacity = UART_LINE_CAPACITY;
    // One byte at a time: nothing after the line end may leave the port's input queue.
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    uint32_t got = 0;
    // One byte is kept back for the terminator. A capacity of 1 therefore reads nothing and ends
    // as UART_ERR_LINE_TOO_LONG with an empty string.
    code = ReadUntil(*p, bytes, capacity - 1, timeoutMs, 1, got,
                     [&] { return got > 0 && (bytes[got - 1] == '\r' || bytes[got - 1] == 0x07); });
    // ReadUntil returns UART_OK for a line end and for a full buffer alike, so the last byte
    // decides. With capacity 4, "AB\r" is a complete line and "ABC" is too long.
    const bool ended = got > 0 && (bytes[got - 1] == '\r' || bytes[got - 1] == 0x07);
    if (code == UART_OK && !ended) code = UART_ERR_LINE_TOO_LONG;
    // Also reached after a time-out or read error, so the caller gets the part received so far,
    // terminated and counted.
    buffer[got] = '\0';
    if (received != nullptr) *received = got;
    return code;
}

}  // extern "C"
