// Win32 implementation of the serial port: DCB line settings and COMMTIMEOUTS.
#include "platform/os/win32/windows_headers.h"
#include "platform/serial/serial_port.h"

namespace fieldbus::serial {

namespace {

HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Read time-outs for "wait at most `readTotalMs` for the first byte, then return what is there";
// 0 returns at once with whatever is waiting, possibly nothing.
bool ApplyTimeouts(HANDLE handle, uint32_t readTotalMs, uint32_t writeTotalMs) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = readTotalMs == 0 ? 0 : MAXDWORD;
    t.ReadTotalTimeoutConstant = readTotalMs;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeTotalMs;
    return SetCommTimeouts(handle, &t) != 0;
}

// Sets baud rate, data bits, parity and stop bits with parity checking off; every other setting
// stays as the port had it.
bool ApplyLine(HANDLE handle, const LineSettings& line) {
    if (line.dataBits < 5 || line.dataBits > 8) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle, &dcb)) return false;
    dcb.BaudRate = line.baud;
    dcb.ByteSize = line.dataBits;
    switch (line.parity) {
        case Parity::None:
            dcb.Parity = NOPARITY;
            break;
        case Parity::Odd:
            dcb.Parity = ODDPARITY;
            break;
        case Parity::Even:
            dcb.Parity = EVENPARITY;
            break;
    }
    dcb.StopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = FALSE;
    return SetCommState(handle, &dcb) != 0;
}

DWORD Clamp(size_t length) {
    return length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, const LineSettings& line,
                                             const Timeouts& timeouts, OpenError* error) {
    auto fail = [error](OpenError e) {
        if (error != nullptr) *error = e;
        return nullptr;
    };
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(OpenError::Open);
    if (!ApplyTimeouts(handle, timeouts.readTotalMs, timeouts.writeTotalMs)) {
        CloseHandle(handle);
        return fail(OpenError::Timeouts);
    }
    if (!ApplyLine(handle, line)) {
        CloseHandle(handle);
        return fail(OpenError::LineSettings);
    }
    if (error != nullptr) *error = OpenError::None;
    return std::unique_ptr<SerialPort>(
        new SerialPort(reinterpret_cast<intptr_t>(handle), timeouts));
}

SerialPort::~SerialPort() {
    CloseHandle(AsHandle(handle_));
}

long SerialPort::Read(uint8_t* buffer, size_t capacity) {
    return ReadFor(buffer, capacity, timeouts_.readTotalMs);
}

long SerialPort::ReadFor(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
    HANDLE handle = AsHandle(handle_);
    bool own = timeoutMs != timeouts_.readTotalMs;
    if (own && !ApplyTimeouts(handle, timeoutMs, timeouts_.writeTotalMs)) return -1;
    DWORD read = 0;
    BOOL ok = ReadFile(handle, buffer, Clamp(capacity), &read, nullptr);
    if (own) ApplyTimeouts(handle, timeouts_.readTotalMs, timeouts_.writeTotalMs);
    if (!ok) return -1;
    return static_cast<long>(read);
}

long SerialPort::Write(const uint8_t* data, size_t length) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), data, Clamp(length), &written, nullptr)) {
        // Some drivers report a write time-out as a failure; it is a short write all the same.
        DWORD code = GetLastError();
        if (code == ERROR_SEM_TIMEOUT || code == ERROR_TIMEOUT || written > 0)
            return static_cast<long>(written);
        return -1;
    }
    return static_cast<long>(written);
}

size_t SerialPort::BytesWaiting() const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(AsHandle(handle_), &errors, &status)) return 0;
    return status.cbInQue;
}

void SerialPort::DiscardInput() {
    PurgeComm(AsHandle(handle_), PURGE_RXCLEAR);
}

}  // namespace fieldbus::serial
