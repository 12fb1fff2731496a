// The USB converter transport: the DeviceNet command exchange (a send, then the 6-byte header and
// the data or error-code stage) and the firmware loader's exchange (10-byte header with a 32-bit
// length), both over the bound serial-port library, with their trace lines.
#pragma once

#include <cstdint>
#include <span>

#include "devicenet/core/seams.h"
#include "devicenet/usb/serial_binding.h"
#include "devicenet/usb/trace_output.h"
#include "platform/os/clock.h"

namespace fieldbus::devicenet::usb {

// The reply buffer: the 6-byte header and at most 513 parameter bytes. It is refilled with the
// character '0' before every exchange.
inline constexpr size_t kReplyBufferSize = 519;
inline constexpr uint8_t kReplyFill = 0x30;

// Serial line of every converter: 921600 bit/s, 8 data bits, parity code 0, stop-bit code 1.
inline constexpr uint32_t kBaud = 921600;
inline constexpr uint8_t kDataBits = 8;
inline constexpr uint8_t kParity = 0;
inline constexpr uint8_t kStopBits = 1;

// Loader frames: "FIR@", command, '!', 32-bit parameter length; replies: 6 header bytes, the
// 32-bit length (four 0xFF bytes mark an error reply), the parameters.
inline constexpr size_t kLoaderHeaderSize = 10;
inline constexpr size_t kLoaderCommandOffset = 4;
inline constexpr size_t kLoaderSeparatorOffset = 5;
inline constexpr size_t kLoaderLengthOffset = 6;
inline constexpr uint32_t kLoaderErrorMark = 0xFFFFFFFF;
inline constexpr uint32_t kLoaderPauseMs = 10;

// A data stage ends once the line has been silent this long: twice the operation's time-out.
constexpr uint32_t SilenceLimit(uint32_t timeoutMs) {
    return 2 * timeoutMs;
}

// The host's own waits (the loader's pause) and the times of the trace lines go through `clock`;
// the serial library's receives wait by themselves, up to the time-out they are given.
class UsbTransport final : public Transport {
  public:
    UsbTransport(const SerialBinding& serial, const TraceOutput& trace, os::Clock& clock)
        : serial_(serial), trace_(trace), clock_(clock) {}

    Result ExchangeCommand(uint8_t port, std::span<const uint8_t> frame, std::span<uint8_t> reply,
                           uint16_t timeoutMs, Operation op) override;
    Result LoaderExchange(uint8_t port, std::span<const uint8_t> frame, std::span<uint8_t> reply,
                          uint32_t timeoutMs, uint16_t messageId);

    // Open_Com with the converter's line: 0 or 10000 + the library's code.
    Result Open(uint8_t port);
    // Close_Com's code unchanged.
    Result Close(uint8_t port);
    // Send_Binary without an exchange; the library's code, or kSerialUnbound.
    Result SendOnly(uint8_t port, std::span<const uint8_t> frame);

  private:
    bool CanExchange() const;
    // Bytes left on the line by an earlier reply (one that came after its time-out, or the rest
    // of one refused as too long) would be read as the next reply: they are dropped before a
    // command is sent.
    void DiscardStaleInput(uint8_t port, std::span<uint8_t> scratch);
    Result Send(uint8_t port, std::span<const uint8_t> frame, uint16_t messageId);
    uint16_t Receive(uint8_t port, uint8_t* buffer, uint32_t timeoutMs, uint32_t count,
                     uint16_t* elapsedMs);
    // The bytes waiting in the port's input queue (0 without DataSizeInCom).
    uint32_t Waiting(uint8_t port) const;
    // The data stage: reads the `count` announced parameter bytes. While they keep coming it may
    // take `budgetMs` in all (the time-out that grows with the announced length); once the line
    // has been silent for `silenceMs` it ends with the serial library's time-out code. A header
    // that announces more than the device sends thus holds the library lock for `silenceMs`,
    // not for the whole budget. Returns 0 or the code of the receive that failed.
    uint16_t ReceiveData(uint8_t port, uint8_t* buffer, uint32_t count, uint32_t budgetMs,
                         uint32_t silenceMs, uint16_t* elapsedMs);
    // Milliseconds since `start`, for the trace lines.
    int Since(uint32_t start) const;

    const SerialBinding& serial_;
    const TraceOutput& trace_;
    os::Clock& clock_;
};

}  // namespace fieldbus::devicenet::usb
