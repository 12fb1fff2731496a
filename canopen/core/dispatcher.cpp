#include "canopen/core/dispatcher.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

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
    slot.uploadRunning = 0;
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
    slot.uploadRunning = 0;
    slot.status = status;
}

// Whether an SDO reply record naming `object` answers the slot's pending request: it must name
// the object that request asked for (a late reply for an earlier request is dropped).
bool AnswersRequest(const ResponseSlot& slot, const SdoObject& object) {
    return slot.hasObject == 0 || object == SdoObject{slot.objectIndex, slot.objectSubIndex};
}

// The object an SDO reply record names: kind, index, sub-index (record bytes 0 to 3).
SdoObject RecordObject(std::span<const uint8_t> record) {
    return SdoObject{GetU16(&record[1]), record[3]};
}

// Runs `update` on the slot of `key` under its interface's lock when that slot is pending and
// `accepts` it (a reply for a slot that is not pending, or not for its request, is dropped),
// then wakes the waiter.
template <typename Update, typename Accepts>
void UpdatePendingSlot(MasterState& state, const SlotKey& key, Update&& update, Accepts&& accepts) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        if (slot->pending == 0 || !accepts(*slot)) return;
        update(*slot);
    }
    state.waiter().NotifySlot(key.interfaceIndex, slot);
}
template <typename Update>
void UpdatePendingSlot(MasterState& state, const SlotKey& key, Update&& update) {
    UpdatePendingSlot(state, key, std::forward<Update>(update),
                      [](const ResponseSlot&) { return true; });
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

// The file a large upload writes while it runs; renamed to the segment file once complete, so
// that only a whole value is ever read back from a segment file.
std::string PartialFileName(const std::string& segmentFile) {
    return segmentFile + ".part";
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
    const SdoObject object = RecordObject(p.subspan(kNodeReplyHeader));
    const uint32_t announced = GetU32(&p[7]);
    std::span<const uint8_t> segment = p.subspan(kHeader);
    const bool fileHeader = state.traits().segmentFileHasHeader;
    const std::string fileName = SegmentFileName(ifx, nodeId, object.index, object.subIndex);
    const std::string partName = PartialFileName(fileName);
    enum class Next { Nothing, RequestSegment, Dropped };
    // The slot is updated under its lock; the waiter is woken whatever the outcome.
    const Next next = [&]() -> Next {
        std::lock_guard<std::mutex> guard(state.SlotLock(ifx));
        if (slot->pending == 0) return Next::Dropped;
        // A segment of another object than the request's, or than the running upload's, is not
        // this request's answer (a late segment of an earlier one): dropped, it neither mixes
        // into this value nor touches that object's files.
        if (!AnswersRequest(*slot, object)) return Next::Dropped;
        if (kind != kSdoKindFirstSegment && slot->uploadRunning != 0 &&
            !(object == SdoObject{slot->uploadIndex, slot->uploadSubIndex}))
            return Next::Dropped;
        if (kind == kSdoKindFirstSegment) {
            slot->FreeData();
            slot->dataLength = 0;
            slot->uploadRunning = 0;
            // Refused before anything is allocated or written.
            if (announced > state.UploadLimit()) {
                slot->status = kNoMemory;
                return Next::Nothing;
            }
            if (announced < kSegmentFileThreshold) {
                uint8_t* buffer = new (std::nothrow) uint8_t[announced + kSdoRecordHeader];
                if (buffer == nullptr) {
                    slot->status = kNoMemory;
                    return Next::Nothing;
                }
                std::memcpy(buffer, &p[kNodeReplyHeader], kSdoRecordHeader);
                slot->data = buffer;
                slot->dataLength = kSdoRecordHeader;
            } else {
                // This upload replaces the object's value: the old segment file goes now, so that
                // an upload that does not complete leaves none to be read as its value.
                if (!os::RemoveFile(fileName)) {
                    slot->status = kNoMemory;
                    return Next::Nothing;
                }
                auto file = os::File::OpenExclusive(partName, os::FileMode::CreateTruncate);
                if (!file || (fileHeader && !file->Write(&p[kNodeReplyHeader], kSdoRecordHeader))) {
                    slot->status = kNoMemory;
                    return Next::Nothing;
                }
                if (fileHeader) slot->dataLength = kSdoRecordHeader;
            }
            slot->uploadRunning = 1;
            slot->uploadTotal = announced;
            slot->uploadIndex = object.index;
            slot->uploadSubIndex = object.subIndex;
        }
        // Following segments are measured against the size the first segment announced: the
        // buffer was allocated for that size, whatever a later segment claims.
        const uint32_t total = slot->uploadRunning != 0 ? slot->uploadTotal : announced;
        const bool inMemory = total < kSegmentFileThreshold;
        // The header counted in DataLength: the in-memory buffer always has it, a segment file
        // only where the build writes it there.
        const uint32_t headerBytes = (inMemory || fileHeader) ? kSdoRecordHeader : 0;
        if (inMemory) {
            // Only the buffer of a running upload may be appended to, never the data of some
            // other reply that happens to sit in the slot.
            if (slot->data == nullptr || slot->uploadRunning == 0 ||
                uint64_t{slot->dataLength} + segment.size() > uint64_t{total} + kSdoRecordHeader) {
                slot->status = kOutOfRange;
                return Next::Nothing;
            }
            if (!segment.empty())
                std::memcpy(slot->data + slot->dataLength, segment.data(), segment.size());
        } else {
            // Likewise a file is appended to only by the upload that created it, so a stray
            // segment can neither count bytes into another reply's buffer nor grow a file of an
            // earlier upload.
            if (slot->uploadRunning == 0) {
                slot->status = kNoMemory;
                return Next::Nothing;
            }
            auto file = os::File::OpenExclusive(partName, os::FileMode::AppendExisting);
            if (!file || !file->Write(segment.data(), segment.size())) {
                slot->status = kNoMemory;
                return Next::Nothing;
            }
        }
        const uint64_t held = uint64_t{slot->dataLength} + segment.size();
        const uint64_t received = held - headerBytes;
        if (received > total) {
            slot->status = kOutOfRange;
            return Next::Nothing;
        }
        slot->dataLength = static_cast<uint32_t>(held);
        if (received < total) return Next::RequestSegment;
        // Complete: a file upload becomes the object's segment file in one step.
        slot->status = inMemory || os::MoveReplacing(partName, fileName) ? kOk : kNoMemory;
        slot->uploadRunning = 0;
        return Next::Nothing;
    }();
    if (next == Next::Dropped) return;
    state.waiter().NotifySlot(ifx, slot);
    if (next != Next::RequestSegment) return;
    // The next-segment request goes out without the slot lock: a transport call never runs
    // under it.
    const std::array<uint8_t, 2> request{cmd::NextSegment, nodeId};
    Result r = state.transport().SendSegmentRequest(ifx, request);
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
    if (NamesSdoObject(code)) {
        // An SDO reply record answers only the request for the object it names; one too short
        // to name an object answers none.
        if (data.size() < kSdoRecordHeader) return;
        const SdoObject object = RecordObject(data);
        UpdatePendingSlot(
            state, key, [&](ResponseSlot& slot) { CompleteWithData(slot, data); },
            [&](const ResponseSlot& slot) { return AnswersRequest(slot, object); });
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
