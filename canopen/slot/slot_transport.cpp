#include "canopen/slot/slot_transport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "canopen/core/dispatcher.h"
#include "canopen/slot/network_events.h"
#include "platform/byte_order.h"
#include "platform/os/os.h"
#include "platform/sable.h"

namespace fieldbus::canopen {

namespace {

// Driver codes this build gives a meaning of their own (the driver's other codes are its own).
constexpr uint16_t kDriverInvalidSlot = 3;
constexpr uint16_t kDriverNoMessage = 25;
constexpr uint16_t kDriverMailboxFull = 27;
constexpr uint16_t kDriverNotOpen = 41;
// SendPayload without an acknowledgement.
constexpr uint16_t kNoAcknowledgement = kTimeout;
constexpr uint32_t kResetSettleMs = 100;
constexpr uint32_t kEventTurnSleepMs = 2;
constexpr size_t kPdoRecordMapHeader = 4;

std::atomic<SlotTransport*> gInterruptTarget{nullptr};
// Interrupt entries running now: the transport waits for them before it goes away, because the
// driver may be inside a callback while the slot is released.
std::atomic<unsigned> gInterruptsRunning{0};
thread_local int tInterruptSlot = -1;
thread_local uint16_t tLastSendCode = 0;

// One entry function per slot: the driver's callback takes no arguments.
template <uint8_t Slot>
void SlotInterruptEntry() {
    gInterruptsRunning.fetch_add(1);
    if (SlotTransport* transport = gInterruptTarget.load()) transport->OnSlotInterrupt(Slot);
    gInterruptsRunning.fetch_sub(1);
}
constexpr SableUserIsr kInterruptEntries[kSlotCount] = {
    &SlotInterruptEntry<0>, &SlotInterruptEntry<1>, &SlotInterruptEntry<2>, &SlotInterruptEntry<3>,
    &SlotInterruptEntry<4>, &SlotInterruptEntry<5>, &SlotInterruptEntry<6>, &SlotInterruptEntry<7>,
};

// The callbacks in the order the event thread fires them: the flag order, boot-up first.
constexpr EventKind kCallbackOrder[] = {
    EventKind::BootUp,        EventKind::Emcy,           EventKind::NmtError,
    EventKind::MasterReadSdo, EventKind::MasterWriteSdo, EventKind::MasterRemotePdo,
    EventKind::MasterRxPdo,
};

}  // namespace

Result MapDriverResult(uint16_t code) {
    switch (code) {
        case 0:
            return kOk;
        case kDriverInvalidSlot:
            return kInvalidPort;
        case kDriverNoMessage:
            return kReadFailed;
        case kDriverMailboxFull:
            return kMailboxFull;
        case kDriverNotOpen:
            return kNotInitialised;
        default:
            return kTimeout;
    }
}

void ConsoleTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

SlotTransport::SlotTransport() {
    for (SlotChannel& s : slots_)
        for (auto& entry : s.pdoRecordMap) entry.store(kUnmappedRecord, std::memory_order_relaxed);
    gInterruptTarget.store(this);
}

SlotTransport::~SlotTransport() {
    CloseAll();
}

Result SlotTransport::Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) {
    if (interfaceNo >= kSlotCount) return kInvalidPort;
    interfaceIndex = interfaceNo;
    return kOk;
}

bool SlotTransport::InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) {
    if (interfaceIndex >= kSlotCount) return false;
    interfaceNo = interfaceIndex;
    return true;
}

Result SlotTransport::Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool) {
    const uint16_t code = SendPayload(interfaceIndex, payload);
    tLastSendCode = code;
    return MapDriverResult(code);
}

uint16_t SlotTransport::LastSendCode() {
    return tLastSendCode;
}

void SlotTransport::Trace(TracePoint point, Result value) {
    switch (point) {
        case TracePoint::RemoteSendIn:
            ConsoleTrace("Remote SendCmd In\n");
            break;
        case TracePoint::RemoteSendFailed:
            ConsoleTrace("Remote SendCmd Err %d\n", static_cast<int>(tLastSendCode));
            break;
        case TracePoint::RemoteSendOut:
            ConsoleTrace("Remote SendCmd Out\n");
            break;
        case TracePoint::RemoteWaitFailed:
            ConsoleTrace("Remote Check Timeout\n");
            break;
        case TracePoint::RemoteReply:
            ConsoleTrace("Remote %d\n", static_cast<int>(value));
            break;
    }
}

uint16_t SlotTransport::OpenSlot(uint8_t slot) {
    if (slot >= kSlotCount) return kDriverInvalidSlot;
    uint16_t c = Sable_Init(slot);
    if (c != 0) {
        ConsoleTrace("Sable_Init Err = %d", static_cast<int>(c));
        return c;
    }
    c = Sable_HardwareReset(slot);
    if (c != 0) {
        ConsoleTrace("Sable_HardwareReset Err = %d", static_cast<int>(c));
        return c;
    }
    os::SleepMs(kResetSettleMs);
    c = Sable_InstallUserISR(slot, kInterruptEntries[slot]);
    if (c == 0) {
        std::lock_guard<std::mutex> guard(slots_[slot].threadLock);
        slots_[slot].bound = true;
    }
    return c;
}

std::shared_ptr<os::AutoResetEvent> SlotTransport::AckEventOf(uint8_t slot) {
    std::lock_guard<std::mutex> guard(slots_[slot].ackLock);
    return slots_[slot].ackEvent;
}

void SlotTransport::CreateAckEvent(uint8_t slot) {
    if (slot >= kSlotCount) return;
    SlotChannel& s = slots_[slot];
    std::lock_guard<std::mutex> guard(s.ackLock);
    s.ackEvent = std::make_shared<os::AutoResetEvent>();
    s.unclaimedAcks.store(0);
}

void SlotTransport::CloseAckEvent(uint8_t slot) {
    if (slot >= kSlotCount) return;
    std::lock_guard<std::mutex> guard(slots_[slot].ackLock);
    slots_[slot].ackEvent.reset();
}

uint16_t SlotTransport::SendPayload(uint8_t slot, std::span<const uint8_t> payload) {
    if (slot >= kSlotCount) return kDriverInvalidSlot;
    if (payload.empty() || payload.size() > kSendBufferSize) return kNoAcknowledgement;
    SlotChannel& s = slots_[slot];
    std::array<uint8_t, kSendBufferSize> buffer{};
    std::copy(payload.begin(), payload.end(), buffer.begin());
    const auto length = static_cast<uint16_t>(payload.size());

    if (tInterruptSlot == slot) {
        // On this slot's interrupt thread: the acknowledgement can only be received once this
        // call has returned.
        const uint16_t c = Sable_SendCmd(slot, buffer.data(), length);
        if (c == 0 && AckEventOf(slot) != nullptr) s.unclaimedAcks.fetch_add(1);
        return c;
    }
    std::lock_guard<std::mutex> guard(s.sendLock);
    const uint16_t c = Sable_SendCmd(slot, buffer.data(), length);
    if (c != 0) return c;
    std::shared_ptr<os::AutoResetEvent> ack = AckEventOf(slot);
    if (ack == nullptr) return kNoAcknowledgement;
    return ack->Wait(kAcknowledgementMs) ? 0 : kNoAcknowledgement;
}

void SlotTransport::OnSlotInterrupt(uint8_t slot) {
    if (slot >= kSlotCount) return;
    uint8_t kind = 0;
    if (Sable_ReadUserInttType(slot, &kind) != 0 || kind != SABLE_INT_MESSAGE) return;
    std::array<uint8_t, SABLE_MAILBOX_SIZE> buffer{};
    uint32_t length = 0;
    if (Sable_ReceiveCmd(slot, buffer.data(), &length) != 0) return;
    length = std::min<uint32_t>(length, buffer.size());
    if (length == 1 && buffer[0] != 0) {
        SlotChannel& s = slots_[slot];
        uint32_t owed = s.unclaimedAcks.load();
        while (owed > 0 && !s.unclaimedAcks.compare_exchange_weak(owed, owed - 1)) {
        }
        if (owed > 0) return;  // the acknowledgement of an unwaited send
        if (std::shared_ptr<os::AutoResetEvent> ack = AckEventOf(slot)) ack->Set();
        return;
    }
    const std::span<const uint8_t> message(buffer.data(), length);
    if (length > 1 && buffer[0] == cmd::PdoRecordMap) {
        ApplyPdoRecordMap(slot, message);
        return;
    }
    if (state_ == nullptr) return;
    tInterruptSlot = slot;
    Dispatch(*state_, slot, message);
    tInterruptSlot = -1;
}

void SlotTransport::ApplyPdoRecordMap(uint8_t slot, std::span<const uint8_t> message) {
    SlotChannel& s = slots_[slot];
    for (auto& entry : s.pdoRecordMap) entry.store(kUnmappedRecord, std::memory_order_relaxed);
    if (message.size() < kPdoRecordMapHeader) return;
    const uint16_t first = GetU16(&message[1]);
    for (size_t k = 0; kPdoRecordMapHeader + 2 * k + 1 < message.size(); ++k) {
        const uint16_t cobId = GetU16(&message[kPdoRecordMapHeader + 2 * k]);
        // A record that does not lie wholly below the end of the 16-bit offsets cannot exist:
        // its offset would wrap round onto other records or the event area.
        const size_t record = first + k;
        if (cobId < kPdoRecordMapSize && record <= kLastAddressablePdoRecord)
            s.pdoRecordMap[cobId].store(static_cast<uint16_t>(record), std::memory_order_relaxed);
    }
}

uint16_t SlotTransport::PdoRecordOf(uint8_t slot, uint16_t cobId) const {
    if (slot >= kSlotCount || cobId >= kPdoRecordMapSize) return kUnmappedRecord;
    return slots_[slot].pdoRecordMap[cobId].load(std::memory_order_relaxed);
}

void SlotTransport::ResetPdoRecordMap(uint8_t slot) {
    if (slot >= kSlotCount) return;
    for (auto& entry : slots_[slot].pdoRecordMap)
        entry.store(kUnmappedRecord, std::memory_order_relaxed);
}

void SlotTransport::ReleaseSlot(uint8_t slot) {
    if (slot >= kSlotCount) return;
    {
        std::lock_guard<std::mutex> guard(slots_[slot].threadLock);
        slots_[slot].bound = false;
    }
    Sable_RestoreSable(slot);
}

// --- the event thread -------------------------------------------------------------------------

// Joins the threads that were stopped from their own callbacks, except the calling one (which
// may be such a thread, restarting its slot).
void SlotTransport::JoinFinished(SlotChannel& s) {
    for (auto it = s.finished.begin(); it != s.finished.end();) {
        if (it->thread.get_id() == std::this_thread::get_id()) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        if (unloading_) it->pin.Forget();  // the library is on its way out already
        it = s.finished.erase(it);
    }
}

namespace {
// An address inside this library, for pinning it.
void LibraryAnchor() {}
}  // namespace

void SlotTransport::StartEventThread(uint8_t slot) {
    if (slot >= kSlotCount) return;
    SlotChannel& s = slots_[slot];
    std::lock_guard<std::mutex> guard(s.threadLock);
    JoinFinished(s);
    if (s.eventThread.thread.joinable()) return;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    s.eventThread.stop = stop;
    s.eventThread.pin = os::ModulePin(reinterpret_cast<const void*>(&LibraryAnchor));
    s.eventThread.thread = std::thread([this, slot, stop] { RunEventThread(slot, stop); });
}

void SlotTransport::StopEventThread(uint8_t slot) {
    if (slot >= kSlotCount) return;
    SlotChannel& s = slots_[slot];
    EventThread stopped;
    {
        std::lock_guard<std::mutex> guard(s.threadLock);
        if (!s.eventThread.thread.joinable()) return;
        s.eventThread.stop->store(true, std::memory_order_release);
        stopped = std::move(s.eventThread);
        s.eventThread = {};
        if (stopped.thread.get_id() == std::this_thread::get_id()) {
            // Stopped from one of its own callbacks: it ends after this turn.
            s.finished.push_back(std::move(stopped));
            return;
        }
    }
    stopped.thread.join();
    if (unloading_) stopped.pin.Forget();
}

bool SlotTransport::EventThreadRunning(uint8_t slot) {
    if (slot >= kSlotCount) return false;
    std::lock_guard<std::mutex> guard(slots_[slot].threadLock);
    return slots_[slot].eventThread.thread.joinable();
}

void SlotTransport::RunEventThread(uint8_t slot, std::shared_ptr<std::atomic<bool>> stop) {
    SlotChannel& s = slots_[slot];
    while (!stop->load(std::memory_order_acquire)) {
        if (state_ != nullptr && state_->MasterInitialised(slot)) {
            uint8_t flags = 0;
            if (SlotCheckNetworkEvent(*state_, slot, &flags, 0) == kOk && flags != 0) {
                s.eventFlags = flags;
                for (EventKind kind : kCallbackOrder) {
                    if ((flags & EventFlag(kind)) == 0) continue;
                    if (stop->load(std::memory_order_acquire)) break;
                    FieldbusCallback callback =
                        state_->Callback(kind, slot).load(std::memory_order_acquire);
                    if (callback != nullptr) callback();
                }
                s.eventFlags = 0;
            }
        }
        os::SleepMs(kEventTurnSleepMs);
    }
}

void SlotTransport::CloseAll() {
    unloading_ = true;
    if (os::ModulePin::ThreadsEndBeforeUnload()) {
        // Running event threads pin the library, so it is unloaded with them only at process
        // exit, when the OS has ended every thread already: there is nothing left to wait for.
        for (SlotChannel& s : slots_) {
            std::lock_guard<std::mutex> guard(s.threadLock);
            if (s.eventThread.thread.joinable()) {
                s.eventThread.thread.detach();
                s.eventThread.pin.Forget();
            }
            for (EventThread& t : s.finished) {
                if (t.thread.joinable()) t.thread.detach();
                t.pin.Forget();
            }
            s.finished.clear();
        }
        gInterruptTarget.store(nullptr);
        return;
    }
    for (uint8_t slot = 0; slot < kSlotCount; ++slot) {
        StopEventThread(slot);
        SlotChannel& s = slots_[slot];
        bool bound = false;
        {
            std::lock_guard<std::mutex> guard(s.threadLock);
            JoinFinished(s);
            bound = s.bound;
            s.bound = false;
        }
        if (bound) Sable_RestoreSable(slot);
        CloseAckEvent(slot);
    }
    // No callback of the driver reaches this transport (or the state it dispatches into) once
    // this returns.
    SlotTransport* self = this;
    gInterruptTarget.compare_exchange_strong(self, nullptr);
    while (gInterruptsRunning.load() != 0) std::this_thread::yield();
}

}  // namespace fieldbus::canopen
