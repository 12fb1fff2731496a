#include "canopen/pci/event_threads.h"

namespace fieldbus::canopen {

namespace {
// An address inside this library, for pinning it.
void LibraryAnchor() {}
}  // namespace

void EventThreads::Start(uint8_t board) {
    if (board >= KESTREL_BOARD_COUNT) return;
    JoinOrphans(false);
    std::lock_guard<std::mutex> guard(lock_);
    Entry& e = entries_[board];
    if (e.thread.joinable() || unloading_) return;
    // Each thread has its own stop flag, so starting a new one never revives one told to stop.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    e.stop = stop;
    e.ended = ended;
    e.pin = os::ModulePin(reinterpret_cast<const void*>(&LibraryAnchor));
    e.thread = std::thread([this, board, stop, ended] {
        while (!stop->load(std::memory_order_acquire)) turn_(board, *stop);
        ended->store(true, std::memory_order_release);
    });
}

void EventThreads::Stop(uint8_t board) {
    if (board >= KESTREL_BOARD_COUNT) return;
    std::thread thread;
    os::ModulePin pin;
    bool unloading = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        unloading = unloading_;
        Entry& e = entries_[board];
        if (!e.thread.joinable()) return;
        e.stop->store(true, std::memory_order_release);
        thread = std::move(e.thread);
        pin = std::move(e.pin);
        if (thread.get_id() == std::this_thread::get_id()) {
            orphans_.push_back(Orphan{std::move(thread), std::move(pin), e.ended});
            return;
        }
    }
    thread.join();
    if (unloading) pin.Forget();  // the library is on its way out already
}

bool EventThreads::Running(uint8_t board) {
    if (board >= KESTREL_BOARD_COUNT) return false;
    std::lock_guard<std::mutex> guard(lock_);
    return entries_[board].thread.joinable();
}

void EventThreads::JoinOrphans(bool all) {
    std::vector<Orphan> done;
    bool unloading = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        unloading = unloading_;
        for (auto it = orphans_.begin(); it != orphans_.end();) {
            const bool mine = it->thread.get_id() == std::this_thread::get_id();
            if (!mine && (all || it->ended->load(std::memory_order_acquire))) {
                done.push_back(std::move(*it));
                it = orphans_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Orphan& orphan : done) {
        orphan.thread.join();
        if (unloading) orphan.pin.Forget();
    }
}

bool EventThreads::StopAll() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (unloading_) return false;
        unloading_ = true;
        if (os::ModulePin::ThreadsEndBeforeUnload()) {
            bool left = !orphans_.empty();
            // Running threads pin the library, so it is unloaded with threads only at process
            // exit, when the OS has ended them already: there is nothing left to wait for.
            for (Entry& e : entries_) {
                if (!e.thread.joinable()) continue;
                e.thread.detach();
                e.pin.Forget();
                left = true;
            }
            for (Orphan& orphan : orphans_) {
                orphan.thread.detach();
                orphan.pin.Forget();
            }
            orphans_.clear();
            return left;
        }
    }
    for (uint8_t board = 0; board < KESTREL_BOARD_COUNT; ++board) Stop(board);
    JoinOrphans(true);
    return false;
}

}  // namespace fieldbus::canopen
