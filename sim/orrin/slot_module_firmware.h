// A slot module's firmware (sim/sable/slot_module.h, such as the DeviceNet master module) as the
// firmware of a simulated PCI DeviceNet board: its firmware is started, each command frame is
// handed to it and the reply it posts is returned. Compiled into the test or tool that uses it.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/orrin/orrin_control.h"
#include "sim/sable/slot_module.h"

namespace fieldbus::sim::orrin {

class SlotModuleBoardHost final : public sable::ModuleHost {
  public:
    void PostMessage(std::span<const uint8_t> message) override {
        std::lock_guard guard(mutex_);
        replies_.emplace_back(message.begin(), message.end());
    }
    void RaiseInterrupt(uint8_t) override {}
    void ReadDpram(uint32_t offset, std::span<uint8_t> out) override {
        std::lock_guard guard(mutex_);
        for (size_t i = 0; i < out.size() && offset + i < memory_.size(); ++i)
            out[i] = memory_[offset + i];
    }
    void WriteDpram(uint32_t offset, std::span<const uint8_t> data) override {
        std::lock_guard guard(mutex_);
        for (size_t i = 0; i < data.size() && offset + i < memory_.size(); ++i)
            memory_[offset + i] = data[i];
    }
    // The next reply, waiting up to `timeout` for a firmware that answers later.
    std::vector<uint8_t> TakeReply(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard guard(mutex_);
                if (!replies_.empty()) {
                    std::vector<uint8_t> reply = std::move(replies_.front());
                    replies_.pop_front();
                    return reply;
                }
            }
            if (std::chrono::steady_clock::now() >= until) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> replies_;
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(8192, 0);
};

// The firmware of `module`, started now.
inline Firmware FirmwareOf(std::shared_ptr<sable::SlotModule> module) {
    auto host = std::make_shared<SlotModuleBoardHost>();
    module->OnFirmwareStart(host);
    return [module, host](std::span<const uint8_t> frame) {
        module->OnCommand(frame, *host);
        return host->TakeReply(std::chrono::milliseconds(1000));
    };
}

}  // namespace fieldbus::sim::orrin
