// In-memory fakes for CANopen core tests: a virtual clock, and a transport that records every
// payload and lets a test answer it like an interface would. No threads, no real time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "canopen/core/dispatcher.h"
#include "canopen/core/master_state.h"
#include "canopen/core/transport.h"
#include "canopen/core/waiter.h"

namespace fieldbus::canopen::testing {

using Bytes = std::vector<uint8_t>;

// Virtual milliseconds: a sleep advances time (a yield by 1 ms) and runs the test's hook.
class FakeClock final : public Clock {
  public:
    uint32_t TickMs() override { return now; }
    void SleepMs(uint32_t ms) override {
        now += ms == 0 ? 1 : ms;
        ++sleeps;
        if (onSleep) onSleep();
    }
    uint32_t now = 5'000'000;
    unsigned sleeps = 0;
    std::function<void()> onSleep;
};

// Interface n (1 to 16) is interface index n-1 when opened with Open(n).
class RecordingTransport final : public Transport {
  public:
    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override {
        if (interfaceNo == 0) return kInvalidPort;
        if (interfaceNo > open.size() || !open[interfaceNo - 1]) return kNotInitialised;
        interfaceIndex = static_cast<uint8_t>(interfaceNo - 1);
        return kOk;
    }
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override {
        if (interfaceIndex >= open.size() || !open[interfaceIndex]) return false;
        interfaceNo = static_cast<uint8_t>(interfaceIndex + 1);
        return true;
    }
    Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool) override {
        sent.emplace_back(payload.begin(), payload.end());
        sentOn.push_back(interfaceIndex);
        if (!failures.empty()) {
            Result r = failures.front();
            failures.erase(failures.begin());
            if (r != kOk) return r;
        }
        // A copy: the hook may dispatch replies that send again and grow `sent`.
        const Bytes copy = sent.back();
        if (onSend) onSend(interfaceIndex, copy);
        return kOk;
    }

    std::array<bool, 16> open{};
    std::vector<Bytes> sent;
    std::vector<uint8_t> sentOn;
    // Results of the next sends, in order (kOk passes the payload on to onSend).
    std::vector<Result> failures;
    std::function<void(uint8_t interfaceIndex, const Bytes& payload)> onSend;
};

// A state object of a build, with interface 1 open and its master initialised (node id 0x7F).
struct CoreWorld {
    explicit CoreWorld(const BuildTraits& traits = kSerialTraits)
        : waiter(clock), state(std::make_unique<MasterState>(traits, transport, clock, waiter)) {
        transport.open[0] = true;
        state->MasterNodeId(0).store(0x7F);
    }
    void Reply(const Bytes& payload, uint8_t interfaceIndex = 0) {
        Dispatch(*state, interfaceIndex, payload);
    }
    // Payloads sent so far that are not result polls.
    std::vector<Bytes> Requests() const {
        std::vector<Bytes> out;
        for (const Bytes& p : transport.sent)
            if (!p.empty() && p[0] != 0x60) out.push_back(p);
        return out;
    }

    FakeClock clock;
    RecordingTransport transport;
    PollingWaiter waiter;
    std::unique_ptr<MasterState> state;
};

}  // namespace fieldbus::canopen::testing
