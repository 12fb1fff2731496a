#include "canopen/slot/network_events.h"

#include <algorithm>
#include <array>
#include <vector>

#include "canopen/core/dispatcher.h"
#include "canopen/core/protocol.h"
#include "platform/os/os.h"
#include "platform/sable.h"
#include "platform/slotdriver/slot_modules.h"

namespace fieldbus::canopen {

namespace {

Result ResolveSlot(MasterState& state, uint8_t slot) {
    if (slot >= kSlotCount) return kInvalidPort;
    if (!state.MasterInitialised(slot)) return kNotInitialised;
    return kOk;
}

bool CanopenModuleIn(uint8_t slot) {
    slotdriver::ModuleName name{};
    return slotdriver::QueryModuleName(slot, name) == SABLE_KIND_CANOPEN_MASTER;
}

// The event area's accesses, each after a look that the module is still there.
class EventArea {
  public:
    explicit EventArea(uint8_t slot) : slot_(slot) {}
    // kOk, kInvalidPort (the module is gone) or kTimeout (the access failed).
    Result Read(uint16_t offset, uint8_t& value) {
        if (!CanopenModuleIn(slot_)) return kInvalidPort;
        return Sable_DPRAMReadByte(slot_, offset, &value) == 0 ? kOk : kTimeout;
    }
    Result Read(uint16_t offset, uint8_t* buffer, uint16_t length) {
        if (!CanopenModuleIn(slot_)) return kInvalidPort;
        return Sable_DPRAMReadMultiByte(slot_, offset, buffer, length) == 0 ? kOk : kTimeout;
    }
    // kOk, kInvalidPort, or the driver's code.
    uint16_t Write(uint16_t offset, uint8_t value, Result& gone) {
        gone = CanopenModuleIn(slot_) ? kOk : kInvalidPort;
        if (gone != kOk) return 0;
        return Sable_DPRAMWriteByte(slot_, offset, value);
    }
    // Lowers the host's request byte (its result is not examined).
    Result Leave(Result result) {
        Result gone = kOk;
        Write(kEventRequest, 0, gone);
        return gone != kOk ? gone : result;
    }

  private:
    uint8_t slot_;
};

}  // namespace

Result SlotCheckNetworkEvent(MasterState& state, uint8_t slot, uint8_t* Flags, uint8_t) {
    Result r = ResolveSlot(state, slot);
    if (r != kOk) return r;
    if (Flags == nullptr) return kInvalidArgument;
    *Flags = 0;
    EventArea area(slot);
    Result gone = kOk;
    const uint16_t raised = area.Write(kEventRequest, 1, gone);
    if (gone != kOk) return gone;
    if (raised != 0) return MapDriverResult(raised);

    for (unsigned look = 0; look < kEventBusyLooks; ++look) {
        uint8_t busy = 0;
        r = area.Read(kEventBusy, busy);
        if (r == kInvalidPort) return r;
        if (r != kOk) return area.Leave(kTimeout);
        if (busy == 0) break;
        os::SleepMs(0);
    }
    uint8_t flags = 0;
    r = area.Read(kEventFlags, flags);
    if (r == kInvalidPort) return r;
    if (r != kOk) return area.Leave(kTimeout);
    if (flags == 0) return area.Leave(kNoData);
    uint8_t length = 0;
    r = area.Read(kEventLength, length);
    if (r == kInvalidPort) return r;
    if (r != kOk) return area.Leave(kTimeout);
    if (length == 0) return area.Leave(kNoData);
    // One record of each kind is at most 38 bytes; a longer announcement is cut to the buffer.
    std::array<uint8_t, kEventBufferSize> records{};
    const uint16_t count = std::min<uint16_t>(length, kEventBufferSize);
    r = area.Read(kEventRecords, records.data(), count);
    if (r == kInvalidPort) return r;
    if (r != kOk) return area.Leave(kTimeout);
    const uint16_t cleared = area.Write(kEventFlags, 0, gone);
    if (gone != kOk) return gone;
    if (cleared != 0) return area.Leave(kTimeout);
    area.Leave(kOk);
    *Flags = flags;
    FileEventRecords(state, slot, flags, std::span<const uint8_t>(records.data(), count));
    return kOk;
}

Result SlotPDOWrite_Fast(MasterState& state, SlotTransport& transport, uint8_t slot, uint16_t CobId,
                         uint8_t WriteParam, uint8_t DataLen, const uint8_t* Data) {
    Result r = ResolveSlot(state, slot);
    if (r != kOk) return r;
    if (DataLen > kMaxPdoBytes) return kInvalidLength;
    if (Data == nullptr && DataLen > 0) return kInvalidArgument;
    std::array<uint8_t, 5 + kMaxPdoBytes> payload{cmd::PDOWrite, static_cast<uint8_t>(CobId),
                                                  static_cast<uint8_t>(CobId >> 8), WriteParam,
                                                  DataLen};
    std::copy(Data, Data + DataLen, payload.begin() + 5);
    return MapDriverResult(transport.SendPayload(slot, std::span(payload.data(), 5u + DataLen)));
}

Result SlotGetMultiPDOData_Fast(MasterState& state, SlotTransport& transport, uint8_t slot,
                                uint8_t Count, const uint16_t* CobIdList, uint8_t* DataLenList,
                                uint8_t* DataAll) {
    Result r = ResolveSlot(state, slot);
    if (r != kOk) return r;
    if (Count > 0 && (CobIdList == nullptr || DataLenList == nullptr || DataAll == nullptr))
        return kInvalidArgument;
    Clock& clock = state.clock();
    const uint32_t timeout = state.FunctionTimeout(slot).load(std::memory_order_relaxed);
    const uint32_t t0 = clock.TickMs();
    auto timedOut = [&] { return clock.TickMs() - t0 > timeout; };
    auto leave = [slot](Result result) {
        Sable_DPRAMWriteByte(slot, kPdoAreaRequest, 0);
        return result;
    };

    Sable_DPRAMWriteByte(slot, kPdoAreaRequest, 1);
    for (;;) {
        uint8_t busy = 1;
        if (Sable_DPRAMReadByte(slot, kPdoAreaBusy, &busy) == 0 && busy == 0) break;
        if (timedOut()) return leave(kTimeout);
        os::YieldThread();
    }
    if (Count == 0) return leave(kOk);

    auto recordOffset = [&](unsigned k) {
        return static_cast<uint16_t>(kFirstPdoRecord +
                                     kPdoRecordSize * transport.PdoRecordOf(slot, CobIdList[k]));
    };
    // Reads one record's length and data; false when a read failed.
    auto readRecord = [&](unsigned k, uint16_t at) {
        uint8_t length = 0;
        if (Sable_DPRAMReadByte(slot, static_cast<uint16_t>(at + 2), &length) != 0) return false;
        length = std::min<uint8_t>(length, kMaxPdoBytes);
        if (length > 0 && Sable_DPRAMReadMultiByte(slot, static_cast<uint16_t>(at + 3),
                                                   DataAll + 8 * k, length) != 0)
            return false;
        DataLenList[k] = length;
        return true;
    };

    std::vector<unsigned> retry;
    for (unsigned k = 0; k < Count; ++k) {
        if (transport.PdoRecordOf(slot, CobIdList[k]) == kUnmappedRecord) {
            DataLenList[k] = 0;
            continue;
        }
        const uint16_t at = recordOffset(k);
        if (Sable_DPRAMWriteByte(slot, static_cast<uint16_t>(at + 1), 1) != 0) {
            retry.push_back(k);
            continue;
        }
        bool free = false;
        for (unsigned look = 0; look < kRecordBusyLooks && !free; ++look) {
            uint8_t busy = 1;
            free = Sable_DPRAMReadByte(slot, at, &busy) == 0 && busy == 0;
        }
        if (!free || !readRecord(k, at)) {
            retry.push_back(k);
            continue;
        }
        Sable_DPRAMWriteByte(slot, static_cast<uint16_t>(at + 1), 0);
    }
    while (!retry.empty()) {
        std::vector<unsigned> next;
        for (unsigned k : retry) {
            const uint16_t at = recordOffset(k);
            uint8_t busy = 1;
            if (Sable_DPRAMReadByte(slot, at, &busy) != 0 || busy != 0 || !readRecord(k, at)) {
                next.push_back(k);
                continue;
            }
            Sable_DPRAMWriteByte(slot, static_cast<uint16_t>(at + 1), 0);
        }
        retry.swap(next);
        if (retry.empty()) break;
        if (timedOut()) {
            for (unsigned k : retry)
                Sable_DPRAMWriteByte(slot, static_cast<uint16_t>(recordOffset(k) + 1), 0);
            return leave(kTimeout);
        }
        os::YieldThread();
    }
    return leave(kOk);
}

}  // namespace fieldbus::canopen
