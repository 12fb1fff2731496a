// The slot-module build's inputs from the module: mailbox messages (acknowledgements, replies,
// PDO record map messages) through the interrupt entry, and the module's dual-port memory (the
// event area, the PDO area and its records) read by CheckNetworkEvent and GetMultiPDOData_Fast.
// The driver is a fake in this file over one memory image, so every run is deterministic and
// single-threaded; time advances 1 ms at every look at the clock, so every wait ends.
//
// Input: one byte of module behaviour (bit 0: a busy byte stays set however often the host looks;
// otherwise the module clears a busy byte that the host has found set three times running), then
// a sequence of steps, each an opcode byte and its operands:
//   op % 4 == 0  a message: length (2 bytes, at most 1024), the bytes; delivered at once
//   op % 4 == 1  a memory write by the module: offset (2 bytes), length (1 byte), the bytes
//   op % 4 == 2  CheckNetworkEvent, then every event taken out of the rings
//   op % 4 == 3  GetMultiPDOData_Fast: count (1 byte, at most 64), the COB-IDs (2 bytes each)
// Output buffers are allocated at exactly their documented sizes, so a write past them is caught.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "canopen/core/boot_up_operations.h"
#include "canopen/core/operations.h"
#include "canopen/slot/network_events.h"
#include "canopen/slot/slot_transport.h"
#include "platform/sable.h"

namespace {

using namespace fieldbus::canopen;

constexpr uint8_t kSlot = 2;
constexpr size_t kMemorySize = 8192;
constexpr uint16_t kOutOfRange = 44;

// The module as the fake driver sees it.
struct Module {
    std::array<uint8_t, kMemorySize> memory{};
    std::deque<std::vector<uint8_t>> mailbox;
    bool stubborn = false;
    // The byte the host looked at last, and how often in a row it found it set.
    uint16_t lastLook = 0;
    unsigned looksSet = 0;
};
Module* gModule = nullptr;

// Time moves on whenever it is looked at.
class SteppingClock final : public Clock {
  public:
    uint32_t TickMs() override { return ++now_; }
    void SleepMs(uint32_t ms) override { now_ += ms; }

  private:
    uint32_t now_ = 1000;
};

uint16_t MemoryAccess(uint8_t slot, uint16_t offset, uint16_t length) {
    if (slot != kSlot || gModule == nullptr) return 3;
    return size_t{offset} + length > kMemorySize ? kOutOfRange : 0;
}

}  // namespace

// --- the fake slot-module driver and module-name query ------------------------------------------

extern "C" {
uint16_t FIELDBUS_CALL Sable_Init(uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Sable_HardwareReset(uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Sable_RestoreSable(uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Sable_InstallUserISR(uint8_t, SableUserIsr) noexcept {
    return 0;
}
// Sends are taken and never acknowledged (only the dispatcher's next-segment request sends, on
// the interrupt path, and does not wait).
uint16_t FIELDBUS_CALL Sable_SendCmd(uint8_t, const uint8_t*, uint16_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Sable_ReceiveCmd(uint8_t slot, uint8_t* buffer, uint32_t* length) noexcept {
    if (slot != kSlot || gModule == nullptr || gModule->mailbox.empty()) return 25;
    const std::vector<uint8_t>& m = gModule->mailbox.front();
    std::memcpy(buffer, m.data(), m.size());
    *length = static_cast<uint32_t>(m.size());
    gModule->mailbox.pop_front();
    return 0;
}
uint16_t FIELDBUS_CALL Sable_ReadUserInttType(uint8_t slot, uint8_t* kind) noexcept {
    *kind =
        slot == kSlot && gModule != nullptr && !gModule->mailbox.empty() ? SABLE_INT_MESSAGE : 0;
    return 0;
}
uint16_t FIELDBUS_CALL Sable_DPRAMReadByte(uint8_t slot, uint16_t offset, uint8_t* value) noexcept {
    if (uint16_t c = MemoryAccess(slot, offset, 1); c != 0) return c;
    Module& m = *gModule;
    m.looksSet = offset == m.lastLook && m.memory[offset] != 0 ? m.looksSet + 1 : 0;
    m.lastLook = offset;
    if (m.looksSet >= 3 && !m.stubborn) m.memory[offset] = 0;
    *value = m.memory[offset];
    return 0;
}
uint16_t FIELDBUS_CALL Sable_DPRAMWriteByte(uint8_t slot, uint16_t offset, uint8_t value) noexcept {
    if (uint16_t c = MemoryAccess(slot, offset, 1); c != 0) return c;
    gModule->memory[offset] = value;
    return 0;
}
uint16_t FIELDBUS_CALL Sable_DPRAMReadMultiByte(uint8_t slot, uint16_t offset, uint8_t* buffer,
                                                uint16_t length) noexcept {
    if (uint16_t c = MemoryAccess(slot, offset, length); c != 0) return c;
    std::memcpy(buffer, gModule->memory.data() + offset, length);
    return 0;
}
uint16_t FIELDBUS_CALL Sable_DPRAMWriteMultiByte(uint8_t slot, uint16_t offset,
                                                 const uint8_t* buffer, uint16_t length) noexcept {
    if (uint16_t c = MemoryAccess(slot, offset, length); c != 0) return c;
    std::memcpy(gModule->memory.data() + offset, buffer, length);
    return 0;
}
uint16_t FIELDBUS_CALL Sable_Status(uint8_t, uint8_t* status) noexcept {
    *status = 0;
    return 0;
}
uint16_t FIELDBUS_CALL HarrowSDK_GetModuleName(uint8_t slot, char* name) noexcept {
    const bool canopen = slot == kSlot && gModule != nullptr;
    std::strcpy(name, canopen ? SABLE_MODEL_CANOPEN_MASTER " CAN Master" : "");
    return canopen ? SABLE_KIND_CANOPEN_MASTER : SABLE_KIND_NONE;
}
}

namespace {

struct World {
    SteppingClock clock;
    PollingWaiter waiter{clock};
    SlotTransport transport;
    MasterState state{kSlotTraits, transport, clock, waiter};
    World() {
        transport.Attach(state);
        state.MasterNodeId(kSlot).store(0x7F);
        state.FunctionTimeout(kSlot).store(20);
    }
};

// Takes every event out of every ring, through the getters an application calls.
void DrainRings(MasterState& state) {
    uint8_t interfaceNo = 0, node = 0, byte = 0, length = 0;
    uint16_t word = 0;
    std::vector<uint8_t> data(8);
    while (GetBootUpNodeAfterAdd(state, &interfaceNo, &node) != kNoData) {
    }
    while (GetEMCYData(state, &interfaceNo, &node, data.data()) != kNoData) {
    }
    while (GetNMTError(state, &interfaceNo, &node, &byte) != kNoData) {
    }
    while (GetMasterReadSDOEvent(state, &interfaceNo, &word, &byte) != kNoData) {
    }
    while (GetMasterWriteSDOEvent(state, &interfaceNo, &word, &byte, &length, data.data()) !=
           kNoData) {
    }
    while (GetMasterRemotePDOEvent(state, &interfaceNo, &word) != kNoData) {
    }
    while (GetMasterRxPDOEvent(state, &interfaceNo, &word, &length, data.data()) != kNoData) {
    }
}

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    std::vector<uint8_t> Bytes(size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World();
    Module module;
    gModule = &module;
    Input in(data, size);
    module.stubborn = (in.U8() & 1) != 0;
    while (!in.Empty()) {
        switch (in.U8() % 4) {
            case 0: {
                const size_t n = in.U16() % (SABLE_MAILBOX_SIZE + 1);
                module.mailbox.push_back(in.Bytes(n));
                world->transport.OnSlotInterrupt(kSlot);
                break;
            }
            case 1: {
                const uint16_t offset = in.U16() % kMemorySize;
                std::vector<uint8_t> bytes = in.Bytes(in.U8());
                const size_t n = std::min(bytes.size(), kMemorySize - offset);
                std::memcpy(module.memory.data() + offset, bytes.data(), n);
                break;
            }
            case 2: {
                uint8_t flags = 0;
                SlotCheckNetworkEvent(world->state, kSlot, &flags, 0);
                DrainRings(world->state);
                break;
            }
            case 3: {
                const uint8_t count = in.U8() % 65;
                std::vector<uint16_t> cobIds(count);
                for (uint16_t& c : cobIds) c = in.U16();
                std::vector<uint8_t> lengths(count), all(8u * count);
                SlotGetMultiPDOData_Fast(world->state, world->transport, kSlot, count,
                                         cobIds.data(), lengths.data(), all.data());
                for (uint8_t length : lengths)
                    if (length > 8) __builtin_trap();  // a length beyond a PDO's 8 bytes
                break;
            }
        }
    }
    // The next input starts from no map, empty rings and no outstanding request.
    world->transport.ResetPdoRecordMap(kSlot);
    world->state.ResetInterfaceSlots(kSlot);
    DrainRings(world->state);
    gModule = nullptr;
    return 0;
}
