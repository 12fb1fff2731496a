// One simulated device of the soak run with its library: the world is set up by Start, then a
// thread of its own calls Round again and again until the run ends, then Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soak {

// Operations done and failures seen by one device; shared with the reporting thread.
class Tally {
  public:
    explicit Tally(std::string device) : device_(std::move(device)) {}
    // Counts one operation; a failure unless `ok` (its text is kept, the first few printed).
    bool Expect(bool ok, const char* what, int code) {
        ops_.fetch_add(1, std::memory_order_relaxed);
        if (ok) return true;
        const uint64_t n = failures_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n <= kPrinted) {
            char text[200];
            std::snprintf(text, sizeof text, "%s: %s failed (result %d)", device_.c_str(), what,
                          code);
            std::lock_guard<std::mutex> guard(lock_);
            first_.push_back(text);
            std::fprintf(stderr, "soak: %s\n", text);
        }
        return false;
    }
    uint64_t Ops() const { return ops_.load(std::memory_order_relaxed); }
    uint64_t Failures() const { return failures_.load(std::memory_order_relaxed); }
    const std::string& Device() const { return device_; }

  private:
    static constexpr uint64_t kPrinted = 10;
    std::string device_;
    std::atomic<uint64_t> ops_{0};
    std::atomic<uint64_t> failures_{0};
    std::mutex lock_;
    std::vector<std::string> first_;
};

class Device {
  public:
    virtual ~Device() = default;
    virtual const char* Name() const = 0;
    // Sets up the simulated device and brings its library up; false with the reason.
    virtual bool Start(std::string* error) = 0;
    // One round of mixed operations (round = 0, 1, 2, ...), each counted in `tally`. A round
    // also empties the emulator's own journals now and then, so that only the library's memory
    // is measured.
    virtual void Round(uint64_t round, Tally& tally) = 0;
    // Shuts the library down and stops the device.
    virtual void Stop() = 0;
};

// The run's one folder of simulated COM ports (FIELDBUS_COM_PATTERN points into it); false when
// it could not be made.
bool ComPortsReady();

// The devices, one factory per library family.
std::vector<std::unique_ptr<Device>> CanopenDevices();
std::vector<std::unique_ptr<Device>> DevicenetDevices();
std::vector<std::unique_ptr<Device>> PowerMeterDevices();
std::vector<std::unique_ptr<Device>> HmiDevices();

}  // namespace soak
