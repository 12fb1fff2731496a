#include "tests/tessel/fake_serial.h"

#include <algorithm>
#include <regex>

#include "devicenet/core/frame.h"
#include "platform/byte_order.h"

namespace tessel_test {

namespace {

uint16_t FIELDBUS_CALL FakeOpen(uint8_t port, uint32_t, uint8_t, uint8_t, uint8_t) noexcept {
    FakeWorld& w = World();
    w.opened.push_back(port);
    if (w.present.count(port) == 0) return kFakeNoDevice;
    w.open.insert(port);
    return 0;
}

uint16_t FIELDBUS_CALL FakeClose(uint8_t port) noexcept {
    FakeWorld& w = World();
    w.closed.push_back(port);
    return w.open.erase(port) != 0 ? 0 : kFakeNotOpen;
}

// The frame is recorded before any check, so `sent` also holds frames refused by `sendCode` or a
// closed port.
uint16_t FIELDBUS_CALL FakeSend(uint8_t port, const uint8_t* data, uint32_t count) noexcept {
    FakeWorld& w = World();
    Bytes frame(data, data + count);
    w.sent.push_back(frame);
    if (w.sendCode != 0) return w.sendCode;
    if (w.open.count(port) == 0) return kFakeNotOpen;
    if (w.answer) {
        Bytes reply = w.answer(port, frame);
        w.incoming[port].insert(w.incoming[port].end(), reply.begin(), reply.end());
    }
    return 0;
}

// Moves the scheduled bytes that are due into the port's input.
void Deliver(FakeWorld& w, uint8_t port) {
    auto& due = w.scheduled[port];
    while (!due.empty() && w.clock != nullptr &&
           static_cast<int32_t>(w.clock->now - due.front().first) >= 0) {
        Bytes& in = w.incoming[port];
        in.insert(in.end(), due.front().second.begin(), due.front().second.end());
        due.erase(due.begin());
    }
}

// Waits (on the virtual clock) until `count` bytes are there or `timeoutMs` has passed.
uint16_t FIELDBUS_CALL FakeReceive(uint8_t port, uint8_t* buffer, uint32_t timeoutMs,
                                   uint32_t count, uint16_t* elapsed) noexcept {
    FakeWorld& w = World();
    const size_t call = w.receives.size();
    w.receives.push_back({port, timeoutMs, count});
    if (elapsed != nullptr) *elapsed = 3;
    if (auto f = w.receiveFailures.find(call); f != w.receiveFailures.end()) return f->second;
    Bytes& in = w.incoming[port];
    uint32_t left = timeoutMs;
    for (Deliver(w, port); in.size() < count; Deliver(w, port)) {
        const auto& due = w.scheduled[port];
        const uint32_t next =
            due.empty() || w.clock == nullptr ? UINT32_MAX : due.front().first - w.clock->now;
        const uint32_t step = std::min(next, left);
        if (w.clock != nullptr) w.clock->Advance(step);
        left -= step;
        if (next > step) break;  // the time-out came first
    }
    const size_t n = std::min<size_t>(count, in.size());
    std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    return n == count ? 0 : kFakeTimeout;
}

uint32_t FIELDBUS_CALL FakeDataSize(uint8_t port) noexcept {
    Deliver(World(), port);
    return static_cast<uint32_t>(World().incoming[port].size());
}

uint16_t FIELDBUS_CALL FakeTracery(uint16_t traceId, const char* text) noexcept {
    World().lines.push_back(std::to_string(traceId) + "|" + text);
    return 0;
}
uint16_t FIELDBUS_CALL FakeColor(uint16_t, uint32_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL FakeMedium(uint16_t, uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL FakeFile(uint16_t, const char*) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL FakeStart() noexcept {
    return World().startAnswer;
}
uint16_t FIELDBUS_CALL FakeStop() noexcept {
    World().lines.push_back("stopped");
    return 0;
}
uint16_t FIELDBUS_CALL FakeList(uint8_t*, uint16_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL FakeSetEnable(uint16_t, uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL FakeGetEnable(uint16_t id) noexcept {
    const FakeWorld& w = World();
    // `enabledIds` counts only while `allIdsEnabled` is false; an empty set then enables no id.
    return w.allIdsEnabled || w.enabledIds.count(id) != 0 ? 1 : 0;
}

}  // namespace

// The function tables carry no context pointer, so the fakes reach their state through this single
// instance.
FakeWorld& World() {
    static FakeWorld world;
    return world;
}

usb::SerialFunctions FakeSerialFunctions() {
    return {&FakeOpen, &FakeClose, &FakeSend, &FakeReceive, &FakeDataSize};
}

usb::TraceFunctions FakeTraceFunctions() {
    return {&FakeTracery, &FakeColor, &FakeMedium,    &FakeFile,     &FakeStart,
            &FakeStop,    &FakeList,  &FakeSetEnable, &FakeGetEnable};
}

Bytes CommandReply(uint8_t code, const Bytes& params) {
    Bytes r = {'@', code, 0, '!'};
    fieldbus::AppendU16(r, static_cast<uint16_t>(params.size()));
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

Bytes ErrorReply(uint8_t code, uint16_t error) {
    Bytes r = {'@', code, 0, '!'};
    fieldbus::AppendU16(r, fieldbus::devicenet::kErrorReplyMark);
    fieldbus::AppendU16(r, error);
    return r;
}

Bytes LoaderReply(uint8_t command, const Bytes& params) {
    Bytes r = {'F', 'I', 'R', '@', command, '!'};
    fieldbus::AppendU32(r, static_cast<uint32_t>(params.size()));
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

FakeTessel::FakeTessel() : serial(FakeSerialFunctions()), library(serial, trace, clock) {
    World() = FakeWorld{};
    World().clock = &clock;
    trace.BindFunctions(FakeTraceFunctions());
}

// Makes lines comparable across runs: "(12 ms)" and "(3 ms)" both become "(N ms)".
std::vector<std::string> Normalised(const std::vector<std::string>& lines) {
    static const std::regex ms("\\([0-9]+ ms\\)");
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(std::regex_replace(l, ms, "(N ms)"));
    return out;
}

}  // namespace tessel_test
