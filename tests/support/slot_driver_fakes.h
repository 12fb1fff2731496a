// An in-memory fake of the slot-module driver, on the shared virtual clock, so that slot-module
// library logic runs in virtual time without the Sable stand-in: a driver with a journal of calls,
// scripted replies that become visible at given virtual times, one dual-port memory per slot and
// injectable failures.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"
#include "platform/slotdriver/slot_driver.h"
#include "tests/support/virtual_clock.h"

namespace fieldbus::testing {

using Bytes = std::vector<uint8_t>;

using test::VirtualClock;

enum class FakeCall {
    Init,
    RunUserProgram,
    LoadInit,
    LoadRunProgram,
    RemoveIrq,
    SendCmd,
    ReceiveCmd,
    ReadByte,
    WriteByte,
    ReadBytes,
    FindModules,
};

struct FakeEvent {
    FakeCall call;
    uint8_t slot;
    uint16_t offset = 0;  // memory calls
    uint32_t value = 0;   // WriteByte: the byte; ReadBytes: the length
    bool operator==(const FakeEvent&) const = default;
};

class FakeSlotDriver final : public slotdriver::SlotDriver {
  public:
    static constexpr uint16_t kNoMessage = 25;
    static constexpr size_t kMemorySize = 8192;

    explicit FakeSlotDriver(VirtualClock& clock) : clock_(clock) {}

    // The module's answer to a frame (nullopt: none); by default none. A reply becomes visible
    // `replyDelayMs` after the send (the next entry of `replyDelays` when there is one).
    std::function<std::optional<Bytes>(std::span<const uint8_t> frame)> answer;
    uint32_t replyDelayMs = 0;
    std::deque<uint32_t> replyDelays;

    // Queues a message for `slot` that becomes visible at virtual time `visibleAt`.
    void Queue(uint8_t slot, Bytes message, uint32_t visibleAt) {
        mailbox_[slot].push_back({std::move(message), visibleAt});
    }

    // Makes every call of `call` fail with `code` (0 clears it).
    void Fail(FakeCall call, uint16_t code) { failures[call] = code; }

    // Writes into the memory of `slot` (0 to 7) directly, without a journal entry.
    void Poke(uint8_t slot, uint16_t offset, Bytes bytes) {
        for (size_t i = 0; i < bytes.size() && offset + i < kMemorySize; ++i)
            memory_[slot][offset + i] = bytes[i];
    }

    size_t Count(FakeCall call) const {
        size_t n = 0;
        for (const FakeEvent& e : journal) n += e.call == call ? 1 : 0;
        return n;
    }
    std::vector<FakeEvent> Events(FakeCall call) const {
        std::vector<FakeEvent> out;
        for (const FakeEvent& e : journal)
            if (e.call == call) out.push_back(e);
        return out;
    }
    // The memory calls in order (reads and writes), for lock-byte sequences.
    std::vector<FakeEvent> MemoryEvents() const {
        std::vector<FakeEvent> out;
        for (const FakeEvent& e : journal)
            if (e.call == FakeCall::ReadByte || e.call == FakeCall::WriteByte ||
                e.call == FakeCall::ReadBytes)
                out.push_back(e);
        return out;
    }

    // --- SlotDriver ----------------------------------------------------------------------------

    uint16_t Init(uint8_t slot) override { return Plain(FakeCall::Init, slot); }
    uint16_t RunUserProgram(uint8_t slot) override { return Plain(FakeCall::RunUserProgram, slot); }
    uint16_t LoadInit(uint8_t slot) override { return Plain(FakeCall::LoadInit, slot); }
    uint16_t LoadRunProgram(uint8_t slot) override { return Plain(FakeCall::LoadRunProgram, slot); }
    uint16_t RemoveIrq(uint8_t slot) override { return Plain(FakeCall::RemoveIrq, slot); }

    uint16_t SendCmd(uint8_t slot, std::span<const uint8_t> frame) override {
        journal.push_back({FakeCall::SendCmd, slot});
        if (uint16_t e = Failure(FakeCall::SendCmd)) return e;
        frames.emplace_back(frame.begin(), frame.end());
        if (!answer) return 0;
        std::optional<Bytes> reply = answer(frame);
        if (!reply) return 0;
        uint32_t delay = replyDelayMs;
        if (!replyDelays.empty()) {
            delay = replyDelays.front();
            replyDelays.pop_front();
        }
        mailbox_[slot].push_back({*reply, clock_.now + delay});
        return 0;
    }

    uint16_t ReceiveCmd(uint8_t slot, std::span<uint8_t> buffer) override {
        journal.push_back({FakeCall::ReceiveCmd, slot});
        if (uint16_t e = Failure(FakeCall::ReceiveCmd)) return e;
        auto& box = mailbox_[slot];
        if (box.empty() || box.front().visibleAt > clock_.now) return kNoMessage;
        const Bytes& m = box.front().bytes;
        for (size_t i = 0; i < m.size() && i < buffer.size(); ++i) buffer[i] = m[i];
        box.pop_front();
        return 0;
    }

    uint16_t ReadByte(uint8_t slot, uint16_t offset, uint8_t& value) override {
        journal.push_back({FakeCall::ReadByte, slot, offset, 1});
        if (uint16_t e = Failure(FakeCall::ReadByte)) return e;
        if (slot >= SABLE_SLOT_COUNT) return kInvalidSlot;
        if (offset >= kMemorySize) return kOutOfRange;
        value = memory_[slot][offset];
        return 0;
    }
    uint16_t WriteByte(uint8_t slot, uint16_t offset, uint8_t value) override {
        journal.push_back({FakeCall::WriteByte, slot, offset, value});
        if (uint16_t e = Failure(FakeCall::WriteByte)) return e;
        if (slot >= SABLE_SLOT_COUNT) return kInvalidSlot;
        if (offset >= kMemorySize) return kOutOfRange;
        memory_[slot][offset] = value;
        return 0;
    }
    uint16_t ReadBytes(uint8_t slot, uint16_t offset, std::span<uint8_t> out) override {
        journal.push_back({FakeCall::ReadBytes, slot, offset, static_cast<uint32_t>(out.size())});
        if (uint16_t e = Failure(FakeCall::ReadBytes)) return e;
        if (slot >= SABLE_SLOT_COUNT) return kInvalidSlot;
        if (offset + out.size() > kMemorySize) return kOutOfRange;
        for (size_t i = 0; i < out.size(); ++i) out[i] = memory_[slot][offset + i];
        return 0;
    }
    uint8_t FindModules(std::string_view, std::array<uint8_t, SABLE_SLOT_COUNT>& slots) override {
        journal.push_back({FakeCall::FindModules, 0});
        for (size_t i = 0; i < modules.size() && i < slots.size(); ++i) slots[i] = modules[i];
        return static_cast<uint8_t>(std::min<size_t>(modules.size(), slots.size()));
    }

    std::vector<FakeEvent> journal;
    std::vector<Bytes> frames;
    std::map<FakeCall, uint16_t> failures;
    std::vector<uint8_t> modules;  // what FindModules reports

  private:
    static constexpr uint16_t kInvalidSlot = 3;
    static constexpr uint16_t kOutOfRange = 44;
    struct Message {
        Bytes bytes;
        uint32_t visibleAt;
    };

    uint16_t Failure(FakeCall call) const {
        auto it = failures.find(call);
        return it == failures.end() ? 0 : it->second;
    }
    uint16_t Plain(FakeCall call, uint8_t slot) {
        journal.push_back({call, slot});
        return Failure(call);
    }

    VirtualClock& clock_;
    std::array<std::deque<Message>, 256> mailbox_{};
    std::array<std::array<uint8_t, kMemorySize>, SABLE_SLOT_COUNT> memory_{};
};

}  // namespace fieldbus::testing
