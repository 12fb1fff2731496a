// Stress cases of the CANopen family, run over every world of tests/canopen_suite (one
// executable per world, canopen_stress_<world>): many threads on one interface and on several,
// event rings with several writers and readers, callbacks that call the getters while events
// arrive, ShutdownMaster while calls are blocked, an EDS load beside other traffic. Every case
// runs its load for a bounded time and checks every result each thread gets; waits have
// generous deadlines, nothing is timed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/canopen_suite/canopen_world.h"

namespace canopen_stress {

namespace sim = canopen_suite::sim;

// A second simulated interface of the world's kind, beside the world's own; started after the
// world (it lives in the world's COM-port folder or on its backplane).
class SecondInterface {
  public:
    virtual ~SecondInterface() = default;
    virtual uint8_t InterfaceNo() const = 0;
    // The number that the event getters report for its events.
    virtual uint8_t EventInterfaceNo() const = 0;
    virtual void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) = 0;
};

// Defined by the world's build file (<world>_stress.cpp).
std::unique_ptr<SecondInterface> StartSecondInterface();

// Failures that threads report, for the test thread to show.
class Failures {
  public:
    void Add(std::string text) {
        std::lock_guard<std::mutex> guard(lock_);
        if (texts_.size() < kKept) texts_.push_back(std::move(text));
        ++count_;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::string Summary() {
        std::lock_guard<std::mutex> guard(lock_);
        std::string out;
        for (const std::string& t : texts_) out += t + "\n";
        return out;
    }

  private:
    static constexpr size_t kKept = 20;
    std::mutex lock_;
    std::vector<std::string> texts_;
    size_t count_ = 0;
};

// How long each thread of a case keeps calling: long enough to mix the threads well, short
// enough for a case to take a few seconds at most under the sanitizers.
inline constexpr std::chrono::milliseconds kLoadTime{1500};

// Runs `body(thread, iteration)` on `threads` threads until kLoadTime has passed (at least one
// iteration each). Returns false when the threads did not all finish within a generous
// deadline: a call hangs (the process then ends, since the threads cannot be joined).
bool RunThreads(unsigned threads, const std::function<void(unsigned, unsigned)>& body);

}  // namespace canopen_stress
