#include "canopen/core/waiter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fieldbus::canopen {

WakeUpWaiter::Lane& WakeUpWaiter::LaneOf(Channel& channel, const void* slot) {
    // Fibonacci hashing of the address: neighbouring slots of a table land in different lanes.
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot)) * 0x9E3779B97F4A7C15ull;
    return channel.slots[(h >> 32) % kSlotLanes];
}

void WakeUpWaiter::Advance(Lane& lane) {
    lane.epoch.fetch_add(1);
    // Nobody asleep in the lane (the common case on the receive thread): no lock, no wake.
    // A sleeper counts itself before it checks the epoch, so one of the two sees the other.
    if (lane.sleepers.load() == 0) return;
    { std::lock_guard<std::mutex> lock(lane.mutex); }
    lane.changed.notify_all();
}

void WakeUpWaiter::Sleep(Lane& lane, uint64_t mark, uint32_t deadlineMs) {
    if (deadlineMs == 0 || lane.epoch.load() != mark) return;
    std::unique_lock<std::mutex> lock(lane.mutex);
    lane.sleepers.fetch_add(1);
    lane.changed.wait_for(lock, std::chrono::milliseconds(deadlineMs),
                          [&] { return lane.epoch.load() != mark; });
    lane.sleepers.fetch_sub(1);
}

void WakeUpWaiter::Notify(uint8_t interfaceIndex) {
    Channel& c = Of(interfaceIndex);
    for (Lane& lane : c.slots) Advance(lane);
    Advance(c.interface);
}

uint64_t WakeUpWaiter::Mark(uint8_t interfaceIndex) {
    return Of(interfaceIndex).interface.epoch.load();
}

void WakeUpWaiter::Wait(uint8_t interfaceIndex, uint64_t mark, uint32_t, uint32_t deadlineMs) {
    Sleep(Of(interfaceIndex).interface, mark, deadlineMs);
}

void WakeUpWaiter::NotifySlot(uint8_t interfaceIndex, const void* slot) {
    Channel& c = Of(interfaceIndex);
    Advance(LaneOf(c, slot));
    Advance(c.interface);
}

uint64_t WakeUpWaiter::MarkSlot(uint8_t interfaceIndex, const void* slot) {
    return LaneOf(Of(interfaceIndex), slot).epoch.load();
}

void WakeUpWaiter::WaitSlot(uint8_t interfaceIndex, const void* slot, uint64_t mark, uint32_t,
                            uint32_t deadlineMs) {
    Sleep(LaneOf(Of(interfaceIndex), slot), mark, deadlineMs);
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
