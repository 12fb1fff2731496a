// A serial CAN converter as the host sees it: a pseudo-terminal published at COM port n, speaking
// the ASCII frame lines ("t"/"T" + 3 hex ID digits, "e"/"E" + 8, one length digit, the data bytes,
// a carriage return) both ways, with a CanPort on a simulated bus behind it. It answers the
// commands "S..." (the bus set-up commands) with "!" and anything it does not understand with a
// BEL; a frame line goes onto the bus unanswered, and every frame from the bus comes to the host as
// a line. Reply lines end with a carriage return; hex digits are upper case. A converter with a
// fixed line speed hears only a host whose line is set to it (at any other speed it answers
// nothing, as a real one hears only noise).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/can_bus/can_bus.h"
#include "sim/pty/pty_line.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::serialcan {

// The host's lines the converter keeps for TakeHostLines: the newest this many (a ring, so a
// converter that serves a long session stays at constant memory).
inline constexpr size_t kHostLineRecords = 4096;

struct ConverterOptions {
    unsigned portNumber = 1;
    // 0: answers at any line speed; else only at this one (bit/s).
    uint32_t lineSpeed = 0;
    std::shared_ptr<can::CanBus> bus = std::make_shared<can::CanBus>();
};

class SerialCanConverter {
  public:
    explicit SerialCanConverter(ConverterOptions options = {});
    ~SerialCanConverter();
    SerialCanConverter(const SerialCanConverter&) = delete;
    SerialCanConverter& operator=(const SerialCanConverter&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();

    can::CanPort& Port() { return port_; }
    const std::shared_ptr<can::CanBus>& Bus() const { return port_.Bus(); }
    // The lines the host sent (with their carriage return) since the last call, oldest first: at
    // most the newest kHostLineRecords.
    std::vector<std::string> TakeHostLines();
    // Writes these characters to the host as they are (a line cut short, noise), after what is
    // queued before them.
    void InjectToHost(const std::string& text);
    // The line speed the host last set (0 when it cannot be read).
    uint32_t HostLineSpeed() const;
    // Where the host opens the converter (COM n of FIELDBUS_COM_PATTERN), and the pty behind it.
    const std::string& PortPath() const { return line_.PortPath(); }
    const std::string& DevicePath() const { return line_.DevicePath(); }

  private:
    void Serve();
    void OnLine(const std::string& line);
    void Write(const std::string& text);
    bool HearsHost() const;

    ConverterOptions options_;
    PtyLine line_;
    can::CanPort port_;
    std::mutex mutex_;
    BoundedLog<std::string> hostLines_{kHostLineRecords};
    std::string injected_;
    std::string partial_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Formats a frame as the converter sends it (upper-case hex, ending in a carriage return).
std::string FrameLine(const can::Frame& frame);

}  // namespace fieldbus::sim::serialcan
