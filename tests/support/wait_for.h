#pragma once
// Waiting in end-to-end tests: poll a condition until it holds or a generous deadline passes,
// instead of sleeping a fixed time and hoping the other thread got there.
#include <chrono>
#include <thread>

namespace fieldbus::test {

// Default deadline: long enough that only a real fault (not a loaded machine) runs into it.
inline constexpr std::chrono::milliseconds kGenerousDeadline{10000};

// Returns true as soon as `condition()` holds, false when `deadline` passed without it.
template <typename Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds deadline = kGenerousDeadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace fieldbus::test
