// What every stress case of this folder shares: the time each thread keeps calling, the runner
// that starts the threads and ends the process when a call hangs, and the failures the threads
// report for the test thread to show.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_for.h"

namespace stress {

// How long each thread of a case keeps calling: long enough to mix the threads well, short
// enough for a case to take a few seconds at most under the sanitizers.
inline constexpr std::chrono::milliseconds kLoadTime{1500};

// Runs `body(thread, iteration)` on `threads` threads until kLoadTime has passed (at least one
// iteration each). Threads that have not all finished within a generous deadline mean a call
// hangs: the process then ends, since the threads cannot be joined.
inline void RunThreads(unsigned threads, const std::function<void(unsigned, unsigned)>& body) {
    std::atomic<unsigned> finished{0};
    const auto end = std::chrono::steady_clock::now() + kLoadTime;
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            unsigned i = 0;
            do body(t, i++);
            while (std::chrono::steady_clock::now() < end);
            finished.fetch_add(1);
        });
    if (!fieldbus::test::WaitFor([&] { return finished.load() == threads; },
                                 std::chrono::seconds(60))) {
        std::fprintf(stderr, "%u of %u threads still inside the library: a call hangs\n",
                     threads - finished.load(), threads);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    for (std::thread& t : running) t.join();
}

// Failures that threads report, for the test thread to show (the first kKept of them).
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

}  // namespace stress
