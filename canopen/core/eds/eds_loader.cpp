#include "canopen/core/eds/eds_loader.h"

#include <algorithm>
#include <mutex>

#include "canopen/core/engine.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {

bool CopyNarrow(const uint8_t* bytes, std::array<char, kEdsPathChars>& out) {
    for (size_t i = 0; i < kEdsPathChars; ++i) {
        out[i] = static_cast<char>(bytes[i]);
        if (bytes[i] == 0) return true;
    }
    return false;
}

// Waits for the worker, if any, and makes the slot idle.
void Collect(EdsJob& job) {
    if (job.worker.joinable()) job.worker.join();
    job.pin = os::ModulePin();
    job.status.store(kOk, std::memory_order_release);
}

Result StartWorker(MasterState& state, EdsJob& job) {
    // Set before the worker exists, so that a fast worker's result is never overwritten.
    job.status.store(kPending, std::memory_order_release);
    try {
        job.pin = os::ModulePin(reinterpret_cast<const void*>(&EdsLoad));
        job.worker = os::Thread([&state, &job] { EdsWorker(state, job); });
    } catch (...) {
        job.pin = os::ModulePin();
        job.status.store(kOk, std::memory_order_release);
        return kNoMemory;
    }
    return kSent;
}

}  // namespace

bool NarrowPath(const void* path, std::array<char, kEdsPathChars>& out) {
    const auto* bytes = static_cast<const uint8_t*>(path);
    const bool narrow = bytes[0] != 0 && bytes[1] != 0;
    const bool ok =
        narrow ? CopyNarrow(bytes, out) : os::NarrowFromUtf16(bytes, out.data(), out.size());
    if (!ok) out.fill('\0');
    return ok;
}

Result EdsLoad(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, const void* Path,
               uint16_t AddValue1, uint16_t AddValue2, uint8_t Block) {
    const BuildTraits& traits = state.traits();
    const unsigned jobCount = std::min<unsigned>(traits.edsJobSlots, kMaxEdsJobs);
    uint8_t jobIndex = 0;
    if (traits.edsJobByInterfaceIndex) {
        const Result r = ResolveInterface(state, InterfaceNo, jobIndex);
        if (r != kOk) return r;
        if (jobIndex >= jobCount) return kNotInitialised;
    } else {
        if (InterfaceNo >= jobCount) return kInvalidPort;
        jobIndex = InterfaceNo;
    }

    EdsJob& job = state.EdsJobs().Job(jobIndex);
    std::unique_lock<os::Mutex> lock(job.lock);
    Result status = job.status.load(std::memory_order_acquire);

    if (status == kOk && !job.worker.joinable()) {
        if (Path == nullptr) return kInvalidArgument;
        // A refused path is kept empty: the load then ends with kEdsFile like any unreadable file.
        NarrowPath(Path, job.path);
        job.interfaceNo = InterfaceNo;
        job.nodeId = NodeId;
        job.addValue1 = AddValue1;
        job.addValue2 = AddValue2;
        if (Block == 0) return StartWorker(state, job);
        // Marked as running while it runs on this thread, so that other callers for this
        // interface wait for it instead of starting a second load into the same slot.
        job.status.store(kPending, std::memory_order_release);
        lock.unlock();
        return ConfigureNodeFromEds(state, job, job.interfaceNo, job.nodeId, job.addValue1,
                                    job.addValue2, job.path.data());
    }

    if (status == kPending && Block == 0) return kPending;
    while (status == kPending) {
        lock.unlock();
        // The load announces its end on the job's channel; between looks at most this long.
        constexpr uint32_t kLookAgainMs = 1000;
        const uint64_t mark = state.waiter().Mark(EdsJobChannel(jobIndex));
        if (job.status.load(std::memory_order_acquire) == kPending)
            state.waiter().Wait(EdsJobChannel(jobIndex), mark, traits.edsWaitSleepMs, kLookAgainMs);
        lock.lock();
        status = job.status.load(std::memory_order_acquire);
    }
    Collect(job);
    return status;
}

}  // namespace fieldbus::canopen
