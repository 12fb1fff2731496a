// In-memory stand-ins for the serial-port and trace libraries, handed to a TesselLibrary of the
// test's own as function tables: a device script answers each frame the library sends, every
// call is recorded, and trace lines are collected. No ports, no threads, no real time: a receive
// that runs out of bytes waits its whole time-out on the library's virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devicenet/usb/serial_binding.h"
#include "devicenet/usb/tessel_library.h"
#include "devicenet/usb/trace_output.h"
#include "tests/support/virtual_clock.h"

namespace tessel_test {

using Bytes = std::vector<uint8_t>;
namespace usb = fieldbus::devicenet::usb;

inline constexpr uint16_t kFakeNotOpen = 5;
inline constexpr uint16_t kFakeNoDevice = 2;
inline constexpr uint16_t kFakeTimeout = 7;

struct ReceiveCall {
    uint8_t port;
    uint32_t timeoutMs;
    uint32_t count;
};

struct FakeWorld {
    // Ports that open; a port's device answers each sent frame with `answer(port, frame)`.
    std::set<uint8_t> present;
    std::function<Bytes(uint8_t port, const Bytes& frame)> answer;
    std::map<uint8_t, Bytes> incoming;
    // Bytes that reach a port's input at a virtual time (clock->now), in order.
    std::map<uint8_t, std::vector<std::pair<uint32_t, Bytes>>> scheduled;
    std::set<uint8_t> open;
    std::vector<uint8_t> opened, closed;
    std::vector<Bytes> sent;
    std::vector<ReceiveCall> receives;
    uint16_t sendCode = 0;
    // Receive codes by call number (0 = the first receive), for failing a stage.
    std::map<size_t, uint16_t> receiveFailures;
    std::vector<std::string> lines;
    std::set<uint16_t> enabledIds;  // empty set: all enabled
    bool allIdsEnabled = true;
    uint16_t startAnswer = 1;
    // The clock of the library under test; receives that time out advance it.
    fieldbus::test::VirtualClock* clock = nullptr;
};

FakeWorld& World();

// Serial and trace function tables bound to World().
usb::SerialFunctions FakeSerialFunctions();
usb::TraceFunctions FakeTraceFunctions();

// A reply frame of the DeviceNet command set: header {'@', code, 0, '!'}, length, parameters.
Bytes CommandReply(uint8_t code, const Bytes& params);
Bytes ErrorReply(uint8_t code, uint16_t error);
// A loader reply: 6 header bytes, the 32-bit length, the parameters.
Bytes LoaderReply(uint8_t command, const Bytes& params);

// A library over the fakes, with World() reset.
struct FakeTessel {
    FakeTessel();
    usb::SerialBinding serial;
    usb::TraceOutput trace;
    fieldbus::test::VirtualClock clock;
    usb::TesselLibrary library;
};

// The lines with every "(<digits> ms)" written as "(N ms)".
std::vector<std::string> Normalised(const std::vector<std::string>& lines);

}  // namespace tessel_test
