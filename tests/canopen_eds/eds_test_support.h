// Helpers of the EDS loader tests: fixture paths, an interface that answers every command with a
// status chosen per command code (or stays silent), the decoding of the requests a load sent,
// and a thread-safe world for the tests that run loads on worker threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "canopen/core/dispatcher.h"
#include "canopen/core/master_state.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen::testing {

inline std::string CraftedEds(const std::string& name) {
    return std::string(FIELDBUS_EDS_DATA) + "/crafted/" + name;
}

inline constexpr uint8_t kResultPollCode = 0x60;

// The commands a load sends, and the node the tests configure.
inline constexpr uint8_t kAddNode = 0x0A;
inline constexpr uint8_t kNmt = 0x0E;
inline constexpr uint8_t kInstallPdoList = 0x1C;
inline constexpr uint8_t kSetSync = 0x1E;
inline constexpr uint8_t kSetEmcy = 0x1F;
inline constexpr uint8_t kNode = 5;

// How the simulated interface answers: status 0 unless told otherwise; silent codes get no
// answer at all.
struct Answers {
    std::map<uint8_t, uint8_t> status;
    std::set<uint8_t> silent;

    // The status reply for a node-keyed request, or nothing.
    bool ReplyFor(const Bytes& request, Bytes& reply) const {
        if (request.size() < 2 || request[0] == kResultPollCode) return false;
        const uint8_t code = request[0];
        if (silent.count(code) != 0) return false;
        const auto it = status.find(code);
        reply = {static_cast<uint8_t>(0x80 | code), request[1], 0,
                 it == status.end() ? uint8_t{0} : it->second};
        return true;
    }
};

inline void AnswerRequests(CoreWorld& world, Answers answers) {
    world.transport.onSend = [&world, answers](uint8_t ifx, const Bytes& p) {
        Bytes reply;
        if (answers.ReplyFor(p, reply)) world.Reply(reply, ifx);
    };
}

inline std::vector<uint8_t> Codes(const std::vector<Bytes>& requests) {
    std::vector<uint8_t> codes;
    for (const Bytes& r : requests) codes.push_back(r[0]);
    return codes;
}

inline uint16_t U16At(const Bytes& p, size_t i) {
    return static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
}

// One InstallPDO_List request as the interface receives it.
struct InstalledPdo {
    uint16_t cobId;
    uint8_t rxTx;
    uint16_t pdoNo;
    uint8_t txType;
    uint16_t eventTimer;
    std::vector<uint32_t> entries;
    bool operator==(const InstalledPdo&) const = default;
};

inline std::vector<InstalledPdo> Pdos(const std::vector<Bytes>& requests) {
    std::vector<InstalledPdo> pdos;
    for (const Bytes& p : requests) {
        if (p[0] != 0x1C) continue;
        InstalledPdo pdo{U16At(p, 2), p[4], U16At(p, 5), p[7], U16At(p, 8), {}};
        for (unsigned k = 0; k < p[10]; ++k)
            pdo.entries.push_back(static_cast<uint32_t>(U16At(p, 11 + 4 * k)) |
                                  (static_cast<uint32_t>(U16At(p, 13 + 4 * k)) << 16));
        pdos.push_back(pdo);
    }
    return pdos;
}

// The COB-ID of the first request with `code` (SetSYNC_List 0x1E, SetEMCY_List 0x1F), or -1.
inline int CobIdSent(const std::vector<Bytes>& requests, uint8_t code) {
    for (const Bytes& p : requests)
        if (p[0] == code) return U16At(p, 2);
    return -1;
}

// Virtual time that several threads may read and advance.
class SharedClock final : public Clock {
  public:
    uint32_t TickMs() override { return now.load(); }
    void SleepMs(uint32_t ms) override {
        now += ms == 0 ? 1 : ms;
        ++sleeps;
        std::this_thread::yield();
        if (onSleep) onSleep();
    }
    std::atomic<uint32_t> now{5'000'000};
    std::atomic<unsigned> sleeps{0};
    std::function<void()> onSleep;  // set before any thread runs
};

// A recording transport that worker threads may use at the same time. `onRequest` runs on the
// sending thread, outside the lock, and may block it (a test holds a load there).
class SharedTransport final : public Transport {
  public:
    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override {
        if (interfaceNo == 0) return kInvalidPort;
        if (interfaceNo > open.size() || !open[interfaceNo - 1].load()) return kNotInitialised;
        interfaceIndex = static_cast<uint8_t>(interfaceNo - 1);
        return kOk;
    }
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override {
        if (interfaceIndex >= open.size() || !open[interfaceIndex].load()) return false;
        interfaceNo = static_cast<uint8_t>(interfaceIndex + 1);
        return true;
    }
    Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool) override {
        Bytes p(payload.begin(), payload.end());
        {
            std::lock_guard<std::mutex> guard(lock);
            sent.push_back(p);
        }
        if (onRequest) onRequest(interfaceIndex, p);
        return kOk;
    }
    std::vector<Bytes> Requests() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Bytes> out;
        for (const Bytes& p : sent)
            if (p[0] != kResultPollCode) out.push_back(p);
        return out;
    }

    std::array<std::atomic<bool>, 16> open{};
    std::function<void(uint8_t interfaceIndex, const Bytes& payload)> onRequest;  // set before use

  private:
    std::mutex lock;
    std::vector<Bytes> sent;
};

// A thread-safe state object with interfaces 1 and 2 open and initialised.
struct SharedWorld {
    explicit SharedWorld(const BuildTraits& traits = kSerialTraits)
        : waiter(clock), state(std::make_unique<MasterState>(traits, transport, clock, waiter)) {
        for (uint8_t i = 0; i < 2; ++i) {
            transport.open[i] = true;
            state->MasterNodeId(i).store(0x7F);
        }
    }
    // Answers as `answers` says; `hold` (optional) runs first and may block the sending thread.
    void Answer(Answers answers, std::function<void(const Bytes&)> hold = {}) {
        transport.onRequest = [this, answers, hold](uint8_t ifx, const Bytes& p) {
            if (hold && p[0] != kResultPollCode) hold(p);
            Bytes reply;
            if (answers.ReplyFor(p, reply)) Dispatch(*state, ifx, reply);
        };
    }

    SharedClock clock;
    SharedTransport transport;
    PollingWaiter waiter;
    std::unique_ptr<MasterState> state;
};

// A one-shot gate: Wait blocks until Open.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait(guard, [this] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace fieldbus::canopen::testing
