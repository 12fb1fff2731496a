// The simulated backplane: eight slots with their modules, mailboxes, dual-port memories and
// firmware states, the driver's interrupt thread, and the C exports of libSable.so.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/os.h"
#include "platform/sable.h"
#include "sim/sable/sable_control.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::sable {

ModuleHost::~ModuleHost() = default;
SlotModule::~SlotModule() = default;

namespace {

using Clock = std::chrono::steady_clock;
// Compared with the messages waiting for the host, not with the frames sent: a module whose
// replies are left unread makes Sable_SendCmd refuse further commands.
constexpr size_t kOutgoingQueueLimit = 64;
// Sizes the per-slot tables that are indexed by DriverCall, so Count has to stay the last
// enumerator and is itself not a valid index.
constexpr size_t kCallKinds = static_cast<size_t>(DriverCall::Count);

// One module message on its way to the host. It is queued at once but stays hidden from
// Sable_ReceiveCmd and Sable_ReadUserInttType until `due`.
struct Message {
    std::vector<uint8_t> bytes;
    Clock::time_point due;
};

// An injected failure for one kind of call. With `remaining` 0 it is inactive; UINT32_MAX means it
// does not run out.
struct Failure {
    uint16_t code = 0;
    uint32_t remaining = 0;
};

// Frames kept per slot for SentFrames: the newest ones, so that a long run stays at constant
// memory.
constexpr size_t kJournalFrames = 4096;

// All state of one slot, guarded by Backplane::mutex_. Code that needs the module after unlocking
// copies the shared_ptr first, so a concurrent RemoveModule cannot destroy the module during the
// call.
struct Slot {
    std::shared_ptr<SlotModule> module;
    FirmwareState firmware = FirmwareState::Stopped;
    // Counts firmware sessions; a ModuleHost of an older session is ignored.
    uint64_t session = 0;
    // Set by Sable_Init and cleared when the slot is closed or its module changes. Restarting the
    // firmware leaves it as it is.
    bool open = false;
    SableUserIsr isr = nullptr;
    std::deque<Message> mailbox;
    // Sized from the module's DpramSize() on insertion and zero-filled; empty while the slot has
    // no module, so every access with a length above 0 is then out of range.
    std::vector<uint8_t> dpram;
    // The kind passed to RaiseInterrupt, or 0 for none. There is room for one: a second raise
    // before the host reads it replaces the first, though both still count as interrupts.
    uint8_t otherInterrupt = 0;
    // ISR calls still owed to the host. It also grows while no ISR is installed, which is why
    // Sable_InstallUserISR sets it afresh.
    uint32_t interruptsToDeliver = 0;
    std::chrono::milliseconds replyDelay{0};
    std::chrono::milliseconds receiveStall{0};
    uint32_t stalledReceives = 0;
    std::array<Failure, kCallKinds> failures{};
    std::array<uint32_t, kCallKinds> calls{};
    BoundedLog<std::vector<uint8_t>> sentFrames{kJournalFrames};
};

class Backplane;

// The module's way back into the backplane, tied to the firmware session it was made for. A module
// may keep its host after a stop or restart: each method checks the session under the lock and
// does nothing once it is out of date.
class SessionHost final : public ModuleHost {
  public:
    SessionHost(Backplane& backplane, uint8_t slot, uint64_t session)
        : backplane_(backplane), slot_(slot), session_(session) {}
    void PostMessage(std::span<const uint8_t> message) override;
    void RaiseInterrupt(uint8_t kind) override;
    void ReadDpram(uint32_t offset, std::span<uint8_t> out) override;
    void WriteDpram(uint32_t offset, std::span<const uint8_t> data) override;

  private:
    Backplane& backplane_;
    uint8_t slot_;
    uint64_t session_;
};

// Owns the slots, the lock over them and the interrupt thread. Module hooks and user ISRs run
// without mutex_ held, because they call back into functions that lock it, and a std::mutex cannot
// be taken twice by one thread. Driver calls therefore work in steps: change the state and copy
// what is needed under the lock, release it, then call the module.
class Backplane {
  public:
    // The interrupt thread is joined first, so that no ISR runs while the modules are being
    // stopped and the condition variables are still there for the thread's last pass.
    ~Backplane() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (interruptThread_.joinable()) interruptThread_.join();
        // Modules still in their slots stop their firmware while the backplane is whole.
        for (Slot& s : slots_) {
            std::shared_ptr<SlotModule> module;
            {
                std::lock_guard lock(mutex_);
                if (s.firmware != FirmwareState::Running) continue;
                s.firmware = FirmwareState::Stopped;
                // Ends the session, so that anything the module still posts from its own threads
                // during OnFirmwareStop is dropped.
                ++s.session;
                module = s.module;
            }
            if (module != nullptr) module->OnFirmwareStop();
        }
    }

    // Public because the driver and control functions outside the class lock it themselves around
    // Enter, NewSession, Current and direct slot access, none of which lock.
    std::mutex mutex_;
    std::array<Slot, SABLE_SLOT_COUNT> slots_;

    // Counts the call and applies an injected failure; returns the code to fail with, or 0.
    uint16_t Enter(uint8_t slot, DriverCall call) {
        Slot& s = slots_[slot];
        ++s.calls[static_cast<size_t>(call)];
        Failure& f = s.failures[static_cast<size_t>(call)];
        if (f.remaining == 0) return kDriverOk;
        // With `times` 2, two calls fail and leave `remaining` at 0, so the third goes through.
        // UINT32_MAX is not counted down and lasts until it is replaced or cleared.
        if (f.remaining != UINT32_MAX) --f.remaining;
        return f.code;
    }

    // Starts a new firmware session and returns the module with its host, to be told outside
    // the lock.
    std::shared_ptr<SessionHost> NewSession(uint8_t slot, FirmwareState state) {
        Slot& s = slots_[slot];
        ++s.session;
        s.firmware = state;
        // Unread messages and pending interrupts belong to the old session and must not reach the
        // host as if the new firmware had sent them.
        s.mailbox.clear();
        s.otherInterrupt = 0;
        s.interruptsToDeliver = 0;
        return std::make_shared<SessionHost>(*this, slot, s.session);
    }

    // Needs the lock. The session number alone would not do: a stop also starts a new session,
    // whose host must stay without effect while the firmware is not running.
    bool Current(uint8_t slot, uint64_t session) const {
        return slots_[slot].session == session && slots_[slot].module != nullptr &&
               slots_[slot].firmware == FirmwareState::Running;
    }

    void Post(uint8_t slot, uint64_t session, std::span<const uint8_t> message) {
        {
            std::lock_guard lock(mutex_);
            if (!Current(slot, session)) return;
            Slot& s = slots_[slot];
            // Cuts a longer message to the mailbox size, so a caller of Sable_ReceiveCmd needs a
            // buffer of SABLE_MAILBOX_SIZE bytes and no more.
            size_t n = std::min<size_t>(message.size(), SABLE_MAILBOX_SIZE);
            // The due time is fixed here, so a later SetReplyDelay does not move messages that are
            // already queued.
            s.mailbox.push_back(
                {std::vector<uint8_t>(message.begin(), message.begin() + static_cast<long>(n)),
                 Clock::now() + s.replyDelay});
            ++s.interruptsToDeliver;
        }
        wake_.notify_all();
    }

    void Raise(uint8_t slot, uint64_t session, uint8_t kind) {
        {
            std::lock_guard lock(mutex_);
            if (!Current(slot, session)) return;
            slots_[slot].otherInterrupt = kind;
            ++slots_[slot].interruptsToDeliver;
        }
        wake_.notify_all();
    }

    // Holds the lock.
    void StartInterruptThread() {
        // The thread is created with the first installed ISR and then serves all slots until the
        // backplane is destroyed; programs that only poll run without it.
        if (!interruptThread_.joinable())
            interruptThread_ = std::thread([this] { RunInterrupts(); });
    }

    void Wake() { wake_.notify_all(); }

    // Holds the lock (and the slot's ISR has been removed): returns once the interrupt thread
    // is no longer inside, or about to enter, the ISR of `slot`, as a real driver's interrupt
    // disconnect does; the code of that ISR may go away afterwards. An ISR that closes its own
    // slot does not wait for itself.
    void AwaitIsrOf(uint8_t slot, std::unique_lock<std::mutex>& lock) {
        // On the interrupt thread deliveringSlot_ is reset only after the ISR returns, so waiting
        // here would block for ever.
        if (std::this_thread::get_id() == interruptThread_.get_id()) return;
        isrDone_.wait(lock, [&] { return deliveringSlot_ != slot; });
    }

  private:
    // The driver's interrupt thread: one call of the slot's user ISR per interrupt whose message
    // (if any) has become visible.
    void RunInterrupts() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            Clock::time_point next = Clock::time_point::max();
            bool delivered = false;
            // One pass makes at most one ISR call per slot, so a slot with many pending interrupts
            // cannot starve the others.
            for (size_t i = 0; i < slots_.size(); ++i) {
                Slot& s = slots_[i];
                if (s.isr == nullptr || s.interruptsToDeliver == 0) continue;
                // Only the front message is looked at. If it is not due and no other interrupt is
                // pending, the slot is skipped and its due time becomes a candidate for the next
                // wake-up. An empty mailbox does not hold the call back: the host may have fetched
                // the message by polling, and the interrupt is still delivered.
                if (s.otherInterrupt == 0 && !s.mailbox.empty() &&
                    s.mailbox.front().due > Clock::now()) {
                    next = std::min(next, s.mailbox.front().due);
                    continue;
                }
                // Counted down before the lock is released, so that messages posted during the ISR
                // add to the count and get calls of their own.
                --s.interruptsToDeliver;
                // Copied because the slot's pointer may be cleared or replaced once the lock is
                // released.
                SableUserIsr isr = s.isr;
                // Set before unlocking, so a thread in AwaitIsrOf either sees this slot as busy or
                // has already cleared the ISR before this pass reads it.
                deliveringSlot_ = static_cast<int>(i);
                lock.unlock();
                isr();
                lock.lock();
                deliveringSlot_ = -1;
                isrDone_.notify_all();
                delivered = true;
            }
            // The slots may have changed while the lock was released, and `next` may be stale, so
            // everything is looked at again before sleeping.
            if (delivered) continue;
            // Without a future message only a notification can bring work. Spurious wake-ups do no
            // harm, since the loop checks all conditions anew.
            if (next == Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, next);
        }
    }

    std::condition_variable wake_;
    std::condition_variable isrDone_;
    int deliveringSlot_ = -1;  // the slot whose ISR the interrupt thread is calling, or -1
    std::thread interruptThread_;
    bool stopping_ = false;
};

void ApplySlotSetting(Backplane& w);

Backplane& World() {
    static Backplane backplane;
    static std::once_flag setting;
    // The setting is applied to the object passed in and not through World(): a nested call_once
    // on the same flag would deadlock. For the same reason a module must not call the driver or
    // control API from the hooks that run during this first insertion.
    std::call_once(setting, [] { ApplySlotSetting(backplane); });
    return backplane;
}

void SessionHost::PostMessage(std::span<const uint8_t> message) {
    backplane_.Post(slot_, session_, message);
}
void SessionHost::RaiseInterrupt(uint8_t kind) {
    backplane_.Raise(slot_, session_, kind);
}

// Unlike the host's DPRAM calls, which refuse a range that does not fit, this copies the part
// inside the memory and leaves the rest of `out` untouched. With an outdated session nothing is
// written to `out`.
void SessionHost::ReadDpram(uint32_t offset, std::span<uint8_t> out) {
    std::lock_guard lock(backplane_.mutex_);
    const std::vector<uint8_t>& mem = backplane_.slots_[slot_].dpram;
    if (!backplane_.Current(slot_, session_) || offset >= mem.size()) return;
    size_t n = std::min<size_t>(out.size(), mem.size() - offset);
    std::copy_n(mem.begin() + offset, n, out.begin());
}

void SessionHost::WriteDpram(uint32_t offset, std::span<const uint8_t> data) {
    std::lock_guard lock(backplane_.mutex_);
    std::vector<uint8_t>& mem = backplane_.slots_[slot_].dpram;
    if (!backplane_.Current(slot_, session_) || offset >= mem.size()) return;
    size_t n = std::min<size_t>(data.size(), mem.size() - offset);
    std::copy_n(data.begin(), n, mem.begin() + offset);
}

// What a driver call must tell the module once the lock is released.
struct ModuleNotice {
    std::shared_ptr<SlotModule> module;
    std::shared_ptr<SessionHost> host;
    bool stopOld = false;
    bool start = false;
};

// Must be called without the lock, since the hooks may post messages or access the DPRAM. The old
// run is stopped before the new one starts, on the same module object.
void Deliver(ModuleNotice& notice) {
    if (notice.module == nullptr) return;
    if (notice.stopOld) notice.module->OnFirmwareStop();
    if (notice.start && notice.host != nullptr) notice.module->OnFirmwareStart(notice.host);
}

// Restarts or stops the firmware of a slot; holds the lock.
ModuleNotice ChangeFirmware(Backplane& w, uint8_t slot, FirmwareState next) {
    Slot& s = w.slots_[slot];
    ModuleNotice notice;
    notice.module = s.module;
    // Read before NewSession, which overwrites the firmware state; afterwards a running module
    // could no longer be told to stop.
    notice.stopOld = s.firmware == FirmwareState::Running;
    notice.host = w.NewSession(slot, next);
    notice.start = next == FirmwareState::Running;
    return notice;
}

bool ValidSlot(uint8_t slot) {
    return slot < SABLE_SLOT_COUNT;
}

// Common entry of the driver calls: slot range, injected failure, module present, slot open.
enum class Needs { Nothing, Module, Open };

// Needs the lock. The slot range comes first because Enter uses the slot as an index. Enter comes
// before the other checks, so calls on empty or closed slots are counted too, and an injected code
// wins over kNoModule and kNotOpen.
uint16_t Admit(Backplane& w, uint8_t slot, DriverCall call, Needs needs) {
    if (!ValidSlot(slot)) return kInvalidSlot;
    if (uint16_t forced = w.Enter(slot, call); forced != kDriverOk) return forced;
    const Slot& s = w.slots_[slot];
    if (needs != Needs::Nothing && s.module == nullptr) return kNoModule;
    if (needs == Needs::Open && !s.open) return kNotOpen;
    return kDriverOk;
}

// Shared path of the calls that change the firmware state. A refused call returns before
// ChangeFirmware, so the running session, its mailbox and its interrupts stay as they were.
uint16_t FirmwareCall(uint8_t slot, DriverCall call, Needs needs, FirmwareState next,
                      bool openAfter) {
    Backplane& w = World();
    ModuleNotice notice;
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, call, needs); rc != kDriverOk) return rc;
        if (openAfter) w.slots_[slot].open = true;
        notice = ChangeFirmware(w, slot, next);
    }
    Deliver(notice);
    return kDriverOk;
}

// Asks only for a module, so closing a slot that is already closed succeeds. The firmware keeps
// running in the same session and may go on posting messages; Sable_Init discards those when the
// slot is opened again.
uint16_t CloseSlot(uint8_t slot, DriverCall call) {
    Backplane& w = World();
    std::unique_lock lock(w.mutex_);
    if (uint16_t rc = Admit(w, slot, call, Needs::Module); rc != kDriverOk) return rc;
    Slot& s = w.slots_[slot];
    s.open = false;
    // Has to be cleared before AwaitIsrOf: the wait releases the lock, and the interrupt thread
    // could otherwise enter the ISR again.
    s.isr = nullptr;
    s.mailbox.clear();
    s.interruptsToDeliver = 0;
    w.AwaitIsrOf(slot, lock);
    return kDriverOk;
}

// A direct host access to the DPRAM with the firmware's hook around it.
uint16_t DpramAccess(uint8_t slot, DriverCall call, uint16_t offset, uint8_t* buffer,
                     const uint8_t* source, uint16_t length) {
    Backplane& w = World();
    std::shared_ptr<SlotModule> module;
    std::unique_ptr<SessionHost> host;
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, call, Needs::Module); rc != kDriverOk) return rc;
        Slot& s = w.slots_[slot];
        // An access may end exactly at the end of the memory: with 1024 bytes, offset 1020 and
        // length 4 give 1024 and pass, while length 5 is refused.
        if (size_t{offset} + length > s.dpram.size()) return kOutOfRange;
        // With stopped firmware or in the loader the memory can still be accessed, but no hooks
        // run, as `module` stays null.
        if (s.firmware == FirmwareState::Running) {
            module = s.module;
            host = std::make_unique<SessionHost>(w, slot, s.session);
        }
    }
    // `buffer` marks a read and `source` a write; each caller passes just one of them. The hook
    // runs before the copy, so that the module can bring the range up to date through the host
    // first.
    if (module != nullptr && buffer != nullptr) module->BeforeHostRead(offset, length, *host);
    {
        std::lock_guard lock(w.mutex_);
        std::vector<uint8_t>& mem = w.slots_[slot].dpram;
        // Checked again because the module may have been removed or replaced while the lock was
        // released, which changes the size of the memory.
        if (size_t{offset} + length > mem.size()) return kOutOfRange;
        if (buffer != nullptr) std::copy_n(mem.begin() + offset, length, buffer);
        if (source != nullptr) std::copy_n(source, length, mem.begin() + offset);
    }
    if (module != nullptr && source != nullptr) module->AfterHostWrite(offset, length, *host);
    return kDriverOk;
}

}  // namespace

// --- control API ----------------------------------------------------------------------------

namespace {

// Puts a module into an empty slot of `w`.
void InsertInto(Backplane& w, uint8_t slot, std::shared_ptr<SlotModule> module,
                FirmwareState firmware) {
    ModuleNotice notice;
    {
        std::lock_guard lock(w.mutex_);
        Slot& s = w.slots_[slot];
        s.module = module;
        s.open = false;
        s.isr = nullptr;
        s.dpram.assign(module != nullptr ? module->DpramSize() : 0, 0);
        notice = ChangeFirmware(w, slot, module != nullptr ? firmware : FirmwareState::Stopped);
        // The notice already refers to the new module, which has not run yet, so it must not get a
        // stop.
        notice.stopOld = false;
    }
    Deliver(notice);
}

void ComplainAboutSlots(const std::string& text) {
    std::fprintf(stderr, "libSable (simulated): FIELDBUS_SIM_SLOTS: %s\n", text.c_str());
}

// FIELDBUS_SIM_SLOTS ("0=devicenet,1=canopen"): modules made by the module library beside this
// one (libSableSimModules.so), put into their slots at the first use of the backplane, so that
// a program that only loads the libraries finds simulated modules. Unknown kinds, bad slots, a
// slot named twice and a missing module library leave the slots empty, each with a line on
// standard error (the program would otherwise find no module and not know why).
void ApplySlotSetting(Backplane& w) {
    const char* setting = std::getenv("FIELDBUS_SIM_SLOTS");
    if (setting == nullptr || *setting == '\0') return;
    // Kept loaded for good: its modules live in the slots until the backplane goes.
    static os::DynamicLibrary* modules =
        os::DynamicLibrary::Load("SableSimModules.dll", reinterpret_cast<const void*>(&World))
            .release();
    using Create = SlotModule* (*)(const char*);
    auto create = modules != nullptr ? modules->Function<Create>("SableSim_CreateModule") : nullptr;
    // Covers a library that did not load as well as one without the factory export.
    if (create == nullptr) {
        ComplainAboutSlots("the module library libSableSimModules.so is not beside libSable.so");
        return;
    }
    using Kinds = const char* (*)();
    // Optional: without this export the complaint about an unknown kind just leaves out the list
    // of kinds.
    auto kinds = modules->Function<Kinds>("SableSim_ModuleKinds");
    std::string text(setting);
    size_t at = 0;
    // "0=a,1=b" has size 7: the first entry ends at 3 and sets `at` to 4, the second ends at 7 and
    // sets it to 8, which ends the loop. A trailing comma gives one more, empty entry, which is
    // skipped.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        const size_t equals = entry.find('=');
        // The '=' must be the second character, which allows only one-digit slots: "10=canopen"
        // has it at 2 and "=canopen" at 0, and without any '=' find returns npos. All three are
        // refused.
        if (equals != 1 || entry[0] < '0' || entry[0] >= '0' + SABLE_SLOT_COUNT) {
            ComplainAboutSlots("'" + entry + "' is not SLOT=KIND with a slot 0 to 7");
            continue;
        }
        const auto slot = static_cast<uint8_t>(entry[0] - '0');
        const std::string kind = entry.substr(equals + 1);
        if (w.slots_[slot].module != nullptr) {
            ComplainAboutSlots("slot " + entry.substr(0, 1) + " is named twice; '" + entry +
                               "' is left out");
            continue;
        }
        // Takes ownership of the raw pointer at once; a null result of the factory gives an empty
        // shared_ptr.
        std::shared_ptr<SlotModule> module(create(kind.c_str()));
        if (module == nullptr) {
            ComplainAboutSlots("'" + kind + "' is not a module kind" +
                               (kinds != nullptr ? std::string(" (") + kinds() + ")" : ""));
            continue;
        }
        InsertInto(w, slot, std::move(module), FirmwareState::Running);
    }
}

}  // namespace

// The old module is stopped, outside the lock, before the new one enters the slot. A null module
// leaves the slot empty with its firmware stopped.
void InsertModule(uint8_t slot, std::shared_ptr<SlotModule> module, FirmwareState firmware) {
    if (!ValidSlot(slot)) return;
    RemoveModule(slot);
    InsertInto(World(), slot, std::move(module), firmware);
}

void RemoveModule(uint8_t slot) {
    if (!ValidSlot(slot)) return;
    Backplane& w = World();
    ModuleNotice notice;
    {
        std::lock_guard lock(w.mutex_);
        Slot& s = w.slots_[slot];
        if (s.module == nullptr) return;
        // Comes before the reset, because the notice takes its reference from the slot and keeps
        // the module alive until OnFirmwareStop has returned.
        notice = ChangeFirmware(w, slot, FirmwareState::Stopped);
        s.module.reset();
        s.open = false;
        s.isr = nullptr;
        s.dpram.clear();
    }
    Deliver(notice);
}

// Each slot is emptied before its journal is cleared, so calls a module provokes while stopping do
// not remain in the counters.
void ResetBackplane() {
    for (uint8_t slot = 0; slot < SABLE_SLOT_COUNT; ++slot) {
        RemoveModule(slot);
        ClearFailures(slot);
        ClearJournal(slot);
        SetReplyDelay(slot, 0);
        StallReceives(slot, 0, 0);
    }
}

void StopFirmware(uint8_t slot) {
    if (!ValidSlot(slot)) return;
    Backplane& w = World();
    ModuleNotice notice;
    {
        std::lock_guard lock(w.mutex_);
        if (w.slots_[slot].module == nullptr) return;
        notice = ChangeFirmware(w, slot, FirmwareState::Stopped);
    }
    Deliver(notice);
}

FirmwareState Firmware(uint8_t slot) {
    if (!ValidSlot(slot)) return FirmwareState::Stopped;
    std::lock_guard lock(World().mutex_);
    return World().slots_[slot].firmware;
}

bool IsOpen(uint8_t slot) {
    if (!ValidSlot(slot)) return false;
    std::lock_guard lock(World().mutex_);
    return World().slots_[slot].open;
}

// Replaces an earlier failure of the same call rather than adding to it; `times` 0 switches it
// off.
void FailCalls(uint8_t slot, DriverCall call, uint16_t code, uint32_t times) {
    if (!ValidSlot(slot) || call == DriverCall::Count) return;
    std::lock_guard lock(World().mutex_);
    World().slots_[slot].failures[static_cast<size_t>(call)] = {code, times};
}

void ClearFailures(uint8_t slot) {
    if (!ValidSlot(slot)) return;
    std::lock_guard lock(World().mutex_);
    World().slots_[slot].failures = {};
}

void SetReplyDelay(uint8_t slot, uint32_t ms) {
    if (!ValidSlot(slot)) return;
    std::lock_guard lock(World().mutex_);
    World().slots_[slot].replyDelay = std::chrono::milliseconds(ms);
}

void StallReceives(uint8_t slot, uint32_t ms, uint32_t times) {
    if (!ValidSlot(slot)) return;
    std::lock_guard lock(World().mutex_);
    World().slots_[slot].receiveStall = std::chrono::milliseconds(ms);
    World().slots_[slot].stalledReceives = times;
}

uint32_t CallCount(uint8_t slot, DriverCall call) {
    if (!ValidSlot(slot) || call == DriverCall::Count) return 0;
    std::lock_guard lock(World().mutex_);
    return World().slots_[slot].calls[static_cast<size_t>(call)];
}

std::vector<std::vector<uint8_t>> SentFrames(uint8_t slot) {
    if (!ValidSlot(slot)) return {};
    std::lock_guard lock(World().mutex_);
    return World().slots_[slot].sentFrames.Snapshot();
}

// Also sets the slot's call counters back to 0, not just the recorded frames.
void ClearJournal(uint8_t slot) {
    if (!ValidSlot(slot)) return;
    std::lock_guard lock(World().mutex_);
    World().slots_[slot].calls = {};
    World().slots_[slot].sentFrames.Clear();
}

std::vector<uint8_t> Dpram(uint8_t slot) {
    if (!ValidSlot(slot)) return {};
    std::lock_guard lock(World().mutex_);
    return World().slots_[slot].dpram;
}

void PokeDpram(uint8_t slot, uint32_t offset, const std::vector<uint8_t>& bytes) {
    if (!ValidSlot(slot)) return;
    std::lock_guard lock(World().mutex_);
    std::vector<uint8_t>& mem = World().slots_[slot].dpram;
    if (offset >= mem.size()) return;
    // Copies only what fits: with 8 bytes of memory, offset 6 and four bytes given, the first two
    // are written.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), mem.size() - offset),
                mem.begin() + offset);
}

uint16_t QueryModuleName(uint8_t slot, char* name) {
    std::shared_ptr<SlotModule> module;
    // Set first, so that a bad or empty slot leaves an empty string and not the caller's old
    // contents.
    if (name != nullptr) name[0] = '\0';
    if (!ValidSlot(slot)) return SABLE_KIND_NONE;
    {
        std::lock_guard lock(World().mutex_);
        World().Enter(slot, DriverCall::ModuleName);
        module = World().slots_[slot].module;
    }
    if (module == nullptr) return SABLE_KIND_NONE;
    if (name != nullptr) {
        std::string text = module->Name();
        // Leaves room for the terminating zero; `name` must hold SABLE_MODULE_NAME_SIZE bytes, and
        // a longer name is cut.
        size_t n = std::min<size_t>(text.size(), SABLE_MODULE_NAME_SIZE - 1);
        std::memcpy(name, text.data(), n);
        name[n] = '\0';
    }
    return module->Kind();
}

}  // namespace fieldbus::sim::sable

// --- the driver API -------------------------------------------------------------------------

using namespace fieldbus::sim::sable;

extern "C" {

// Opening again is allowed and discards waiting messages, without restarting the firmware or
// touching an installed ISR.
uint16_t FIELDBUS_CALL Sable_Init(uint8_t slot) noexcept {
    Backplane& w = World();
    std::lock_guard lock(w.mutex_);
    if (uint16_t rc = Admit(w, slot, DriverCall::Init, Needs::Module); rc != kDriverOk) return rc;
    Slot& s = w.slots_[slot];
    s.open = true;
    s.mailbox.clear();
    s.interruptsToDeliver = 0;
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_HardwareReset(uint8_t slot) noexcept {
    return FirmwareCall(slot, DriverCall::HardwareReset, Needs::Module, FirmwareState::Running,
                        false);
}

uint16_t FIELDBUS_CALL Sable_RunUserProgram(uint8_t slot) noexcept {
    return FirmwareCall(slot, DriverCall::RunUserProgram, Needs::Open, FirmwareState::Running,
                        false);
}

// Ends the firmware session and leaves the slot in the loader state, where Sable_Load_RunProgram
// is accepted. Sable_RunUserProgram or Sable_HardwareReset brings the firmware back.
uint16_t FIELDBUS_CALL Sable_Load_Init(uint8_t slot) noexcept {
    return FirmwareCall(slot, DriverCall::LoadInit, Needs::Open, FirmwareState::Loader, false);
}

uint16_t FIELDBUS_CALL Sable_Load_RunProgram(uint8_t slot) noexcept {
    Backplane& w = World();
    std::shared_ptr<SlotModule> module;
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, DriverCall::LoadRunProgram, Needs::Open); rc != kDriverOk)
            return rc;
        // The state stays Loader after a successful call, so several loader programs can be run
        // after one Sable_Load_Init.
        if (w.slots_[slot].firmware != FirmwareState::Loader) return kLoaderSequence;
        module = w.slots_[slot].module;
    }
    module->OnLoaderProgram();
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_RemoveIrq(uint8_t slot) noexcept {
    return CloseSlot(slot, DriverCall::RemoveIrq);
}

uint16_t FIELDBUS_CALL Sable_RestoreSable(uint8_t slot) noexcept {
    return CloseSlot(slot, DriverCall::RestoreSable);
}

uint16_t FIELDBUS_CALL Sable_SendCmd(uint8_t slot, const uint8_t* frame, uint16_t length) noexcept {
    Backplane& w = World();
    std::shared_ptr<SlotModule> module;
    std::unique_ptr<SessionHost> host;
    std::vector<uint8_t> copy;
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, DriverCall::SendCmd, Needs::Open); rc != kDriverOk)
            return rc;
        if (frame == nullptr || length == 0 || length > SABLE_MAILBOX_SIZE) return kBadLength;
        Slot& s = w.slots_[slot];
        if (s.mailbox.size() >= kOutgoingQueueLimit) return kMailboxFull;
        // The module gets its own copy, which is also what the journal records. Refused frames
        // return earlier and are not recorded; frames sent to stopped firmware are, though no
        // module sees them.
        copy.assign(frame, frame + length);
        s.sentFrames.Push(copy);
        if (s.firmware == FirmwareState::Running) {
            module = s.module;
            host = std::make_unique<SessionHost>(w, slot, s.session);
        }
    }
    if (module != nullptr) module->OnCommand(copy, *host);
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_ReceiveCmd(uint8_t slot, uint8_t* buffer, uint32_t* length) noexcept {
    Backplane& w = World();
    if (ValidSlot(slot)) {
        std::chrono::milliseconds stall{0};
        {
            std::lock_guard lock(w.mutex_);
            Slot& s = w.slots_[slot];
            // The stall applies to a message that is not due yet as well. With a reply delay of
            // 100 ms and a stall of 150 ms the message is hidden on entry but due after the sleep,
            // and this same call returns it.
            if (s.stalledReceives > 0 && !s.mailbox.empty()) {
                --s.stalledReceives;
                stall = s.receiveStall;
            }
        }
        // Sleeps without the lock, so that modules can post and other calls go on in the meantime.
        // The slot is then checked from scratch, as it may have been closed or emptied.
        if (stall.count() > 0) std::this_thread::sleep_for(stall);
    }
    std::lock_guard lock(w.mutex_);
    if (uint16_t rc = Admit(w, slot, DriverCall::ReceiveCmd, Needs::Open); rc != kDriverOk)
        return rc;
    Slot& s = w.slots_[slot];
    if (s.mailbox.empty() || s.mailbox.front().due > Clock::now()) return kNoMessage;
    // Refers into the queue, so the entry may be popped only after the bytes and the length have
    // been copied out.
    const std::vector<uint8_t>& message = s.mailbox.front().bytes;
    if (buffer != nullptr) std::copy(message.begin(), message.end(), buffer);
    if (length != nullptr) *length = static_cast<uint32_t>(message.size());
    s.mailbox.pop_front();
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_DPRAMReadByte(uint8_t slot, uint16_t offset, uint8_t* value) noexcept {
    // A local byte lets the caller pass a null `value` and keeps *value unchanged when the access
    // fails.
    uint8_t byte = 0;
    uint16_t rc = DpramAccess(slot, DriverCall::DpramReadByte, offset, &byte, nullptr, 1);
    if (rc == kDriverOk && value != nullptr) *value = byte;
    return rc;
}

uint16_t FIELDBUS_CALL Sable_DPRAMWriteByte(uint8_t slot, uint16_t offset, uint8_t value) noexcept {
    return DpramAccess(slot, DriverCall::DpramWriteByte, offset, nullptr, &value, 1);
}

uint16_t FIELDBUS_CALL Sable_DPRAMReadMultiByte(uint8_t slot, uint16_t offset, uint8_t* buffer,
                                                uint16_t length) noexcept {
    // Handled here because DpramAccess tells reads from writes by which pointer is set. The slot
    // is not looked at in this case and the call is not counted.
    if (buffer == nullptr) return length == 0 ? kDriverOk : kBadLength;
    return DpramAccess(slot, DriverCall::DpramReadMultiByte, offset, buffer, nullptr, length);
}

uint16_t FIELDBUS_CALL Sable_DPRAMWriteMultiByte(uint8_t slot, uint16_t offset,
                                                 const uint8_t* buffer, uint16_t length) noexcept {
    if (buffer == nullptr) return length == 0 ? kDriverOk : kBadLength;
    return DpramAccess(slot, DriverCall::DpramWriteMultiByte, offset, nullptr, buffer, length);
}

uint16_t FIELDBUS_CALL Sable_InstallUserISR(uint8_t slot, SableUserIsr isr) noexcept {
    Backplane& w = World();
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, DriverCall::InstallUserIsr, Needs::Open); rc != kDriverOk)
            return rc;
        w.slots_[slot].isr = isr;
        // Replaces the count built up before there was an ISR: with three messages waiting the new
        // ISR is called three times, however many were posted and already fetched.
        w.slots_[slot].interruptsToDeliver = static_cast<uint32_t>(w.slots_[slot].mailbox.size());
        w.StartInterruptThread();
    }
    w.Wake();
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_ReadUserInttType(uint8_t slot, uint8_t* kind) noexcept {
    Backplane& w = World();
    std::lock_guard lock(w.mutex_);
    if (uint16_t rc = Admit(w, slot, DriverCall::ReadUserInttType, Needs::Open); rc != kDriverOk)
        return rc;
    Slot& s = w.slots_[slot];
    uint8_t value = 0;
    // A due message is reported first and stays reported until Sable_ReceiveCmd takes it. Another
    // interrupt waits behind it and is cleared by the read that returns it; 0 means nothing is
    // pending.
    if (!s.mailbox.empty() && s.mailbox.front().due <= Clock::now()) {
        value = SABLE_INT_MESSAGE;
    } else if (s.otherInterrupt != 0) {
        value = s.otherInterrupt;
        s.otherInterrupt = 0;
    }
    if (kind != nullptr) *kind = value;
    return kDriverOk;
}

uint16_t FIELDBUS_CALL Sable_Status(uint8_t slot, uint8_t* status) noexcept {
    Backplane& w = World();
    std::shared_ptr<SlotModule> module;
    {
        std::lock_guard lock(w.mutex_);
        if (uint16_t rc = Admit(w, slot, DriverCall::Status, Needs::Module); rc != kDriverOk)
            return rc;
        module = w.slots_[slot].module;
    }
    // Asked outside the lock, with the shared_ptr keeping the module alive; the answer comes from
    // the module in every firmware state.
    if (status != nullptr) *status = module->CanStatus();
    return kDriverOk;
}

}  // extern "C"

extern "C" uint16_t FIELDBUS_CALL SableSim_QueryModuleName(uint8_t slot, char* name) noexcept {
    return fieldbus::sim::sable::QueryModuleName(slot, name);
}
