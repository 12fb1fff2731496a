#include "canopen/core/eds/eds_job.h"

#include <cstring>

#include "canopen/core/eds/eds_configure.h"
#include "canopen/core/master_state.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {
constexpr uint32_t kStopLookMs = 1;
}  // namespace

void EdsJobTable::StopAll(MasterState& state) {
    stopping_.store(true, std::memory_order_release);
    if (os::ModulePin::ThreadsEndBeforeUnload()) {
        // Running workers pin the library: it is unloaded with workers only at process exit,
        // when the OS has ended them already.
        for (EdsJob& job : jobs_) {
            os::LockGuard guard(job.lock);
            if (!job.worker.joinable()) continue;
            job.worker.detach();
            job.pin.Forget();
        }
        return;
    }
    for (unsigned index = 0; index < jobs_.size(); ++index) {
        EdsJob& job = jobs_[index];
        os::LockGuard guard(job.lock);
        if (!job.worker.joinable()) continue;
        // A worker that sent its request just before it saw the stop would wait out its time-out;
        // resetting the slots ends such a wait at once.
        for (;;) {
            const uint64_t mark = state.waiter().Mark(EdsJobChannel(index));
            if (job.status.load(std::memory_order_acquire) != kPending) break;
            for (unsigned i = 0; i < state.traits().interfaceCount; ++i)
                state.ResetInterfaceSlots(static_cast<uint8_t>(i));
            state.waiter().Wait(EdsJobChannel(index), mark, kStopLookMs, kStopLookMs);
        }
        job.worker.join();
        job.pin.Forget();  // the library is on its way out already
    }
}

Result ConfigureNodeFromEds(MasterState& state, EdsJob& job, uint8_t InterfaceNo, uint8_t NodeId,
                            uint16_t AddValue1, uint16_t AddValue2, const char* Path) {
    Result result = kOk;
    {
        EdsText text(std::string_view(Path, strnlen(Path, kEdsPathChars)), NodeId);
        if (text.Load() == 0) {
            result = kEdsFile;
        } else {
            CoreNodeTarget target(state, InterfaceNo, NodeId, AddValue1, AddValue2,
                                  state.EdsJobs().Stopping());
            result = ConfigureNode(text, target);
        }
    }
    // The slot's "still running" code must never become a load's result.
    if (result == kPending || result == kSent) result = kTimeout;
    job.status.store(result, std::memory_order_release);
    // Callers waiting for the load's end look again now.
    state.waiter().Notify(EdsJobChannel(state.EdsJobs().IndexOf(job)));
    return result;
}

void EdsWorker(MasterState& state, EdsJob& job) noexcept {
    try {
        ConfigureNodeFromEds(state, job, job.interfaceNo, job.nodeId, job.addValue1, job.addValue2,
                             job.path.data());
    } catch (...) {
        job.status.store(kNoMemory, std::memory_order_release);
        state.waiter().Notify(EdsJobChannel(state.EdsJobs().IndexOf(job)));
    }
}

}  // namespace fieldbus::canopen
