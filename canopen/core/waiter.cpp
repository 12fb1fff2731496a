#include "canopen/core/waiter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fieldbus::canopen {

void WakeUpWaiter::Notify(uint8_t interfaceIndex) {
    Channel& c = Of(interfaceIndex);
    c.epoch.fetch_add(1);
    // Nobody asleep on the channel (the common case on the receive thread): no lock, no wake.
    // A sleeper counts itself before it checks the epoch, so one of the two sees the other.
    if (c.sleepers.load() == 0) return;
    { std::lock_guard<std::mutex> lock(c.mutex); }
    c.changed.notify_all();
}

uint64_t WakeUpWaiter::Mark(uint8_t interfaceIndex) {
    return Of(interfaceIndex).epoch.load();
}

void WakeUpWaiter::Wait(uint8_t interfaceIndex, uint64_t mark, uint32_t, uint32_t deadlineMs) {
    Channel& c = Of(interfaceIndex);
    if (deadlineMs == 0 || c.epoch.load() != mark) return;
    std::unique_lock<std::mutex> lock(c.mutex);
    c.sleepers.fetch_add(1);
    c.changed.wait_for(lock, std::chrono::milliseconds(deadlineMs),
                       [&] { return c.epoch.load() != mark; });
    c.sleepers.fetch_sub(1);
}

WaitStrategy WaitStrategyFromEnvironment() {
    const char* text = std::getenv(kWaitStrategyVariable);
    return text != nullptr && std::strcmp(text, "polling") == 0 ? WaitStrategy::Polling
                                                                : WaitStrategy::WakeUp;
}

std::unique_ptr<Waiter> MakeWaiter(WaitStrategy strategy, Clock& clock) {
    if (strategy == WaitStrategy::Polling) return std::make_unique<PollingWaiter>(clock);
    return std::make_unique<WakeUpWaiter>();
}

}  // namespace fieldbus::canopen
