// Threads, locks and auto-reset events. Written on the C++ standard library, which maps them onto
// the OS primitives of both platforms.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace fieldbus::os {

using Mutex = std::mutex;
using LockGuard = std::lock_guard<std::mutex>;
using Thread = std::thread;

// An event that, once set, releases exactly one wait and resets itself (a Windows auto-reset
// event). A Set with nobody waiting stays set until the next wait.
class AutoResetEvent {
  public:
    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }
    // True when the event was set within `timeoutMs`; the event is reset again.
    bool Wait(uint32_t timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace fieldbus::os
