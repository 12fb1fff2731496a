// "Lorca" (serial CAN converter on a COM port), "BrevikD" (Ethernet converter on a virtual COM
// port) and "Tamsin" (USB converter on a virtual COM port): ASCII frame lines over the serial-port
// library. The board number is the COM port; F2 is the CAN ID, F3 the ID format, F4 the data
// length, F5 the remote flag; values are raw CAN texts.
#include <array>
#include <string_view>

#include "hmidriver/ascii_can_frame.h"
#include "hmidriver/backends.h"
#include "platform/uart.h"

namespace fieldbus::calder {

namespace {

constexpr uint8_t kDataBits = 8;
constexpr uint8_t kParity = 0;
constexpr uint8_t kStopBits = 0;
constexpr uint32_t kBrevikBaud = 115200;
constexpr uint32_t kTamsinBaud = 921600;
// The line speeds the Lorca search tries, in this order.
constexpr std::array<uint32_t, 8> kLorcaSearch = {115200, 9600, 57600, 38400,
                                                  19200,  4800, 1200,  2400};
constexpr uint32_t kCheckTimeoutMs = 500;
constexpr uint32_t kSearchPauseMs = 100;
constexpr uint32_t kReadTimeoutMs = 3000;
constexpr int32_t kNoAnswer = 1;
// A reply line of the serial-port library: the driver passes capacity 0, for which the library
// writes at most UART_LINE_CAPACITY bytes, terminator included.
constexpr size_t kLineBuffer = 256;
static_assert(kLineBuffer >= UART_LINE_CAPACITY, "a reply line must fit the line buffer");

class SerialCanBoard final : public BoardBackend {
  public:
    SerialCanBoard(const SerialPortLibrary& library, SerialConverterKind kind)
        : lib_(library), kind_(kind) {}

    int32_t Open(uint8_t port, const ParameterList&, BoardHandle& handle) override {
        if (lib_.Open == nullptr) return kErrUnknownBoard;
        if (kind_ != SerialConverterKind::Lorca) {
            const uint32_t baud = kind_ == SerialConverterKind::BrevikD ? kBrevikBaud : kTamsinBaud;
            if (const uint16_t r = lib_.Open(port, baud, kDataBits, kParity, kStopBits)) return r;
            handle.Listed();
            return kOk;
        }
        int32_t result = kNoAnswer;
        for (size_t i = 0; i < kLorcaSearch.size(); ++i) {
            if (i > 0 && lib_.SleepMs != nullptr) lib_.SleepMs(kSearchPauseMs);
            const uint16_t opened = lib_.Open(port, kLorcaSearch[i], kDataBits, kParity, kStopBits);
            if (opened != 0) {
                result = opened;
                continue;
            }
            const bool first = Answers(port, "S\r");
            const bool second = Answers(port, "S83\r");
            if (first && second) {
                handle.Listed();
                return kOk;
            }
            lib_.Close(port);
            result = kNoAnswer;
        }
        return result;
    }

    void Close(uint8_t port) override {
        if (lib_.Close != nullptr) lib_.Close(port);
    }

    int32_t Read(uint8_t port, ParsedAddress& address, ItemValue value, BoardHandle&) override {
        if (!value.text.empty()) value.text[0] = '\0';
        if (lib_.BytesWaiting(port) == 0) return kOk;
        std::array<char, kLineBuffer> line{};
        uint32_t received = 0;
        if (const uint16_t r = lib_.ReceiveLine(port, line.data(), kReadTimeoutMs, 0, &received))
            return r;
        const CanFrame frame = DecodeAsciiFrame(TextOf(line));
        address.f2 = frame.id;
        address.f3 = frame.idFormat;
        address.f4 = frame.length;
        address.f5 = frame.remote;
        FormatCanText(frame, 0, 0, value.text);
        return kOk;
    }

    int32_t Write(uint8_t port, const ParsedAddress& address, ValueWords value) override {
        CanFrame frame;
        frame.id = address.f2;
        frame.idFormat = address.f3;
        frame.length = address.f4;
        frame.remote = address.f5 != 0 ? 1 : 0;
        frame.data = ValueBytes(value);
        AsciiFrameLine buffer;
        const auto line = EncodeAsciiFrame(frame, buffer);
        if (!line) return kErrAddress;
        const uint16_t r = lib_.Send(port, reinterpret_cast<const uint8_t*>(line->data()),
                                     static_cast<uint32_t>(line->size()));
        // The Ethernet converter's port reports the send unreliably: its writes count as done.
        return kind_ == SerialConverterKind::BrevikD ? kOk : r;
    }

  private:
    static std::string_view TextOf(const std::array<char, kLineBuffer>& line) {
        size_t n = 0;
        while (n < line.size() && line[n] != '\0') ++n;
        return {line.data(), n};
    }

    // Sends a command line and reads one reply: true when it begins with "!".
    bool Answers(uint8_t port, std::string_view command) {
        if (lib_.Send(port, reinterpret_cast<const uint8_t*>(command.data()),
                      static_cast<uint32_t>(command.size())) != 0)
            return false;
        std::array<char, kLineBuffer> line{};
        uint32_t received = 0;
        const uint16_t r = lib_.ReceiveLine(port, line.data(), kCheckTimeoutMs, 0, &received);
        return r == 0 && line[0] == '!';
    }

    SerialPortLibrary lib_;
    SerialConverterKind kind_;
};

}  // namespace

std::unique_ptr<BoardBackend> MakeSerialCanBackend(const SerialPortLibrary& library,
                                                   SerialConverterKind kind) {
    return std::make_unique<SerialCanBoard>(library, kind);
}

}  // namespace fieldbus::calder
