#include "canopen/core/dispatcher.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/byte_order.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {

constexpr size_t kNodeStatusLength = 4;
constexpr size_t kCobIdStatusMinLength = 5;

// A new buffer with a copy of `bytes`; null when it cannot be allocated.
uint8_t* CopyOf(std::span<const uint8_t> bytes) {
    uint8_t* buffer = new (std::nothrow) uint8_t[bytes.empty() ? 1 : bytes.size()];
    if (buffer != nullptr && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

// Fills a pending slot with reply data; Status is written last.
void CompleteWithData(ResponseSlot& slot, std::span<const uint8_t> bytes) {
    slot.FreeData();
    slot.dataLength = 0;
    slot.uploadTotal = kNoUpload;
    uint8_t* buffer = CopyOf(bytes);
    if (buffer == nullptr) {
        slot.status = kNoMemory;
        return;
    }
    slot.data = buffer;
    slot.dataLength = static_cast<uint32_t>(bytes.size());
    slot.status = kOk;
}

void CompleteWithStatus(ResponseSlot& slot, uint8_t status) {
    slot.FreeData();
    slot.dataLength = 0;
    slot.uploadTotal = kNoUpload;
    slot.status = status;
}

// Runs `update` on the slot of `key` under its interface's lock when that slot is pending (a
// reply for a slot that is not is dropped), then wakes the waiter.
template <typename Update>
void UpdatePendingSlot(MasterState& state, const SlotKey& key, Update&& update) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        if (slot->pending == 0) return;
        update(*slot);
    }
    state.waiter().Notify(key.interfaceIndex);
}

void DispatchStatusReply(MasterState& state, uint8_t ifx, uint8_t code,
                         std::span<const uint8_t> p) {
    const BuildTraits& traits = state.traits();
    const size_t length = p.size();
    SlotKey key{ifx, code, 0};
    bool service = code == cmd::ResponseMasterSDO || code == cmd::ResponseMasterPDO ||
                   (traits.hasBootUpMessageSlot && code == cmd::MasterSendBootupMsg);
    uint8_t status = 0;
    if (length == kNodeStatusLength && service) {
        status = p[3];
    } else if (length == kNodeStatusLength && IsNodeCode(code)) {
        key.key = p[1];
        status = p[3];
    } else if (length >= kCobIdStatusMinLength && IsCobIdCode(code)) {
        key.key = GetU16(&p[1]);
        status = p[4];
    } else {
        return;
    }
    UpdatePendingSlot(state, key, [&](ResponseSlot& slot) {
        if (service) {
            slot.status = status;
        } else {
            CompleteWithStatus(slot, status);
        }
    });
}

// One segment of a large SDO upload for the slot (0x10, node).
void AssembleSegment(MasterState& state, uint8_t ifx, std::span<const uint8_t> p) {
    constexpr size_t kHeader = 11;
    if (p.size() < kHeader) return;
    const uint8_t nodeId = p[1];
    SlotKey key{ifx, cmd::SDOReadData, nodeId};
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return;

    const uint8_t kind = p[3];
    const uint16_t index = GetU16(&p[4]);
    const uint8_t subIndex = p[6];
    std::span<const uint8_t> segment = p.subspan(kHeader);
    const bool fileHeader = state.traits().segmentFileHasHeader;
    const std::string fileName = SegmentFileName(ifx, nodeId, index, subIndex);
    // The slot is updated under its lock; the waiter is woken whatever the outcome.
    const bool requestNext = [&]() -> bool {
        std::lock_guard<std::mutex> guard(state.SlotLock(ifx));
        if (slot->pending == 0) return false;
        if (kind == kSdoKindFirstSegment) {
            slot->FreeData();
            slot->dataLength = 0;
            slot->uploadTotal = GetU32(&p[7]);
            slot->uploadIndex = index;
            slot->uploadSubIndex = subIndex;
            if (slot->uploadTotal < kSegmentFileThreshold) {
                uint8_t* buffer = new (std::nothrow) uint8_t[slot->uploadTotal + kSdoRecordHeader];
                if (buffer == nullptr) {
                    slot->status = kNoMemory;
                    return false;
                }
                std::memcpy(buffer, &p[kNodeReplyHeader], kSdoRecordHeader);
                slot->data = buffer;
                slot->dataLength = kSdoRecordHeader;
            } else {
                auto file = os::File::OpenExclusive(fileName, os::FileMode::CreateTruncate);
                if (!file || (fileHeader && !file->Write(&p[kNodeReplyHeader], kSdoRecordHeader))) {
                    slot->status = kNoMemory;
                    return false;
                }
                if (fileHeader) slot->dataLength = kSdoRecordHeader;
            }
        }
        // A following segment of another object than the running upload's is malformed: it
        // must neither mix into this value nor grow that object's old segment file.
        if (kind != kSdoKindFirstSegment && slot->uploadTotal != kNoUpload &&
            (index != slot->uploadIndex || subIndex != slot->uploadSubIndex)) {
            slot->status = kOutOfRange;
            return false;
        }
        // Following segments are measured against the size the first segment announced: the
        // buffer was allocated for that size, whatever a later segment claims.
        const uint32_t total = slot->uploadTotal != kNoUpload ? slot->uploadTotal : GetU32(&p[7]);
        const bool inMemory = total < kSegmentFileThreshold;
        // The header counted in DataLength: the in-memory buffer always has it, a segment file
        // only where the build writes it there.
        const uint32_t headerBytes = (inMemory || fileHeader) ? kSdoRecordHeader : 0;
        if (inMemory) {
            // Only the buffer of a running upload may be appended to, never the data of some
            // other reply that happens to sit in the slot.
            if (slot->data == nullptr || slot->uploadTotal == kNoUpload ||
                uint64_t{slot->dataLength} + segment.size() > uint64_t{total} + kSdoRecordHeader) {
                slot->status = kOutOfRange;
                return false;
            }
            if (!segment.empty())
                std::memcpy(slot->data + slot->dataLength, segment.data(), segment.size());
        } else {
            // Likewise a segment file is appended to only by the upload that created it, so a
            // stray segment can neither count bytes into another reply's buffer nor grow an old
            // file of an earlier upload.
            if (slot->uploadTotal == kNoUpload) {
                slot->status = kNoMemory;
                return false;
            }
            auto file = os::File::OpenExclusive(fileName, os::FileMode::AppendExisting);
            if (!file || !file->Write(segment.data(), segment.size())) {
                slot->status = kNoMemory;
                return false;
            }
        }
        slot->dataLength += static_cast<uint32_t>(segment.size());
        const uint32_t received = slot->dataLength - headerBytes;
        if (received > total) {
            slot->status = kOutOfRange;
        } else if (received == total) {
            slot->status = kOk;
        } else {
            return true;
        }
        return false;
    }();
    state.waiter().Notify(ifx);
    if (!requestNext) return;
    // The next-segment request goes out without the slot lock: a transport call never runs
    // under it.
    const std::array<uint8_t, 2> next{cmd::NextSegment, nodeId};
    Result r = state.transport().Send(ifx, next, false);
    if (r != kOk)
        UpdatePendingSlot(state, key, [r](ResponseSlot& s) { s.status = static_cast<uint8_t>(r); });
}

void DispatchDataReply(MasterState& state, uint8_t ifx, uint8_t code, std::span<const uint8_t> p) {
    const size_t length = p.size();
    if (code == cmd::EventPoll) {
        if (length < kEventReplyHeader) return;
        const uint8_t flags = p[3];
        FileEventRecords(state, ifx, flags, p.subspan(kEventReplyHeader));
        if (state.traits().eventReplyCompletesServiceSlot) {
            UpdatePendingSlot(state, SlotKey{ifx, cmd::EventPoll, 0}, [&](ResponseSlot& slot) {
                slot.serviceByte = flags;
                slot.status = kOk;
            });
        }
        return;
    }
    SlotKey key{ifx, code, 0};
    if (code == cmd::MasterSendBootupMsg && state.traits().hasBootUpMessageSlot) {
        // Any data reply to the boot-up message request completes its slot with status 0.
        UpdatePendingSlot(state, key, [](ResponseSlot& slot) { slot.status = kOk; });
        return;
    }
    std::span<const uint8_t> data;
    if (code == cmd::PDORemote || code == cmd::GetPDOMapInfo || code == cmd::GetPDOLastData) {
        if (length < kCobIdReplyHeader) return;
        key.key = GetU16(&p[1]);
        data = p.subspan(kCobIdReplyHeader);
    } else if (IsNodeCode(code)) {
        if (length < kNodeReplyHeader) return;
        if (code == cmd::SDOReadData && length > kNodeReplyHeader &&
            (p[3] == kSdoKindFirstSegment || p[3] == kSdoKindNextSegment)) {
            AssembleSegment(state, ifx, p);
            return;
        }
        key.key = p[1];
        data = p.subspan(kNodeReplyHeader);
    } else {
        return;
    }
    UpdatePendingSlot(state, key, [&](ResponseSlot& slot) { CompleteWithData(slot, data); });
}

}  // namespace

std::string SegmentFileName(uint8_t interfaceIndex, uint8_t nodeId, uint16_t index,
                            uint8_t subIndex) {
    char name[32];
    std::snprintf(name, sizeof name, "%d_%d_%02X%02X_%02X.seg", interfaceIndex, nodeId,
                  static_cast<unsigned>(index >> 8), static_cast<unsigned>(index & 0xFF),
                  static_cast<unsigned>(subIndex));
    return name;
}

void Dispatch(MasterState& state, uint8_t interfaceIndex, std::span<const uint8_t> payload) {
    if (interfaceIndex >= state.traits().interfaceCount) return;
    if (payload.size() <= state.traits().ignoreMessagesUpTo || payload.empty()) return;
    const uint8_t code = payload[0] & kReplyCodeBits;
    if (code == 0) return;
    if ((payload[0] & kStatusReplyBit) != 0) {
        DispatchStatusReply(state, interfaceIndex, code, payload);
    } else {
        DispatchDataReply(state, interfaceIndex, code, payload);
    }
}

void FileEventRecords(MasterState& state, uint8_t interfaceIndex, uint8_t flags,
                      std::span<const uint8_t> records) {
    size_t at = 0;
    auto take = [&](EventKind kind, size_t n) {
        if (at + n > records.size()) return false;
        state.Ring(kind).Append(interfaceIndex, records.subspan(at, n));
        at += n;
        return true;
    };
    auto has = [flags](EventKind kind) { return (flags & EventFlag(kind)) != 0; };

    // A record of fixed size is its ring record without the interface index.
    auto takeFixed = [&](EventKind kind) {
        return !has(kind) || take(kind, kEventRecordSize[static_cast<size_t>(kind)] - 1u);
    };

    if (!takeFixed(EventKind::BootUp) || !takeFixed(EventKind::Emcy) ||
        !takeFixed(EventKind::NmtError) || !takeFixed(EventKind::MasterReadSdo))
        return;
    if (has(EventKind::MasterWriteSdo)) {
        if (at >= records.size()) return;
        const uint8_t count = records[at];
        if (count < kWriteSdoHeader || count > kMaxWriteSdoCount) return;
        if (!take(EventKind::MasterWriteSdo, size_t{count} + 1)) return;
    }
    if (!takeFixed(EventKind::MasterRemotePdo)) return;
    if (has(EventKind::MasterRxPdo)) {
        if (at + kRxPdoHeader > records.size()) return;
        const uint8_t count = records[at + kRxPdoHeader - 1];
        if (count > kMaxPdoBytes) return;
        take(EventKind::MasterRxPdo, size_t{count} + kRxPdoHeader);
    }
}

void EventPass(MasterState& state, uint8_t interfaceIndex, const std::atomic<bool>* stop) {
    if (interfaceIndex >= state.traits().interfaceCount) return;
    for (unsigned k = 0; k < kEventKinds; ++k) {
        if (stop != nullptr && stop->load(std::memory_order_acquire)) return;
        const auto kind = static_cast<EventKind>(k);
        if (state.Ring(kind).Empty()) continue;
        FieldbusCallback callback =
            state.Callback(kind, interfaceIndex).load(std::memory_order_acquire);
        if (callback != nullptr) callback();
    }
}

}  // namespace fieldbus::canopen
