// The EDS job slots: one per interface, holding the arguments of a load, its result and, for an
// asynchronous load, the worker thread that runs it. They live in the library's state object.
//
// A slot is idle (status 0, no worker), running (status 40), finished with success (0 with a
// worker) or finished with failure (any other status). The status is written by the thread that
// runs the load, as its last act, and read by callers of EDS_Load; `lock` serialises the
// decisions of EDS_Load calls on one slot (EDS_Load never holds it while a load runs or while it
// waits for one).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "canopen/core/eds/eds_text.h"
#include "platform/os/os.h"
#include "platform/os/sync.h"

namespace fieldbus::canopen {

class MasterState;

inline constexpr unsigned kMaxEdsJobs = 8;

// The waiter's channel on which the end of job `index`'s load is announced: the interface
// channel of the same number (a wake-up there costs other waits of it only one more look).
inline uint8_t EdsJobChannel(unsigned index) {
    return static_cast<uint8_t>(index);
}

struct EdsJob {
    // Narrow, NUL-terminated; empty when the caller's path was refused (too long, or not
    // convertible), which then reads as a file that cannot be opened.
    std::array<char, kEdsPathChars> path{};
    uint8_t interfaceNo = 0;
    uint8_t nodeId = 0;
    uint16_t addValue1 = 0;
    uint16_t addValue2 = 0;
    std::atomic<uint16_t> status{0};
    os::Thread worker;
    os::ModulePin pin;  // keeps the library loaded while the worker runs
    os::Mutex lock;
};

class EdsJobTable {
  public:
    EdsJob& Job(unsigned index) { return jobs_[index]; }
    unsigned IndexOf(const EdsJob& job) const { return static_cast<unsigned>(&job - jobs_.data()); }
    const std::atomic<bool>& Stopping() const { return stopping_; }

    // The state is going away: every load still running gives up at its next step (a wait in
    // progress is ended by resetting the slots), and every worker is joined.
    void StopAll(MasterState& state);

  private:
    std::array<EdsJob, kMaxEdsJobs> jobs_;
    std::atomic<bool> stopping_{false};
};

// The whole load on the calling thread: reads the file, configures the node, releases the text
// and stores the result in the job's status as the last act. Returns the result too.
Result ConfigureNodeFromEds(MasterState& state, EdsJob& job, uint8_t InterfaceNo, uint8_t NodeId,
                            uint16_t AddValue1, uint16_t AddValue2, const char* Path);

// The body of a worker thread: the load with the job's stored arguments.
void EdsWorker(MasterState& state, EdsJob& job) noexcept;

}  // namespace fieldbus::canopen
