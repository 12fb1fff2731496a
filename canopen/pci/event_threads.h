// One event thread per board: started when InitMaster has sent its request, stopped by
// ShutdownMaster (and before a new InitMaster sends again). Each thread runs `turn` over and over
// until it is told to stop; what a turn does is the build's (master_lifecycle.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kestrel.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

class EventThreads {
  public:
    // One turn of board `board`'s thread; `stop` is set once the thread is told to stop.
    using Turn = std::function<void(uint8_t board, const std::atomic<bool>& stop)>;

    explicit EventThreads(Turn turn) : turn_(std::move(turn)) {}
    ~EventThreads() { StopAll(); }
    EventThreads(const EventThreads&) = delete;
    EventThreads& operator=(const EventThreads&) = delete;

    void Start(uint8_t board);
    // Returns once the thread has ended; called from the thread itself (a callback that shuts
    // its board down), it returns at once and the thread ends when the callback returns.
    void Stop(uint8_t board);
    bool Running(uint8_t board);
    // Stops every thread (library unload). True when threads were left to the OS instead: where a
    // pinned library goes only at process exit, once the OS has ended them (Windows).
    bool StopAll();

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> ended;  // set when the thread leaves its loop
        os::ModulePin pin;                         // keeps the library loaded while the thread runs
    };
    // A thread that stopped itself from one of its callbacks; joined once it has ended.
    struct Orphan {
        std::thread thread;
        os::ModulePin pin;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void JoinOrphans(bool all);

    Turn turn_;
    std::mutex lock_;  // every entry and orphans_
    std::array<Entry, KESTREL_BOARD_COUNT> entries_;
    std::vector<Orphan> orphans_;
    bool unloading_ = false;
};

}  // namespace fieldbus::canopen
