#include "devicenet/slot/slot_library.h"

#include <algorithm>
#include <array>

#include "Dorvan.h"
#include "platform/os/os.h"
#include "platform/sable.h"
#include "platform/slotdriver/slot_modules.h"

namespace fieldbus::devicenet::slot {

static_assert(kBufferSize >= SABLE_MAILBOX_SIZE, "a mailbox message must fit the reply buffer");
static_assert(DORVAN_MAX_REPLY_DATA == kBufferSize - kHeaderSize);
static_assert(DORVAN_MAX_SCAN_LIST_RECORDS == RecordsPerReply(kBufferSize, kScanListRecordSize));
static_assert(DORVAN_MAX_CONNECTION_RECORDS == RecordsPerReply(kBufferSize, kConnectionRecordSize));
static_assert(DORVAN_MAX_SEARCH_RECORDS == RecordsPerReply(kBufferSize, kSearchRecordSize));

// Number of sends of one command in the retrying build, and its sleep between two polls.
constexpr int kSendsPerCommand = 2;
constexpr uint32_t kPollSleepMs = 1;
// At most this many stale messages are discarded before a send (the driver's queue is finite).
constexpr int kMaxStaleMessages = 64;

// A reply that arrived after its command had timed out still waits in the mailbox; it must not
// be taken for the reply of the next command.
void DiscardStaleReplies(uint8_t module, std::span<uint8_t> reply) {
    uint32_t length = 0;
    // The first non-zero code ends the loop, normally because nothing is waiting. The reply buffer
    // is only scratch space here; its content is overwritten by the real answer.
    for (int i = 0; i < kMaxStaleMessages && Sable_ReceiveCmd(module, reply.data(), &length) == 0;
         ++i) {
    }
}

bool SlotTransport::AwaitReply(uint8_t module, std::span<uint8_t> reply, uint16_t timeoutMs,
                               uint16_t& code) {
    uint32_t length = 0;
    // The buffer is emptied before the wait, so that bytes the next message does not cover
    // cannot keep an earlier reply's (the driver's length output is not relied on).
    std::fill(reply.begin(), reply.end(), 0);
    const uint32_t start = clock_.TickMs();
    code = Sable_ReceiveCmd(module, reply.data(), &length);
    if (wait_ == ReplyWait::SleepAndRetry) {
        while (code != 0) {
            if (os::ElapsedMs(start, clock_.TickMs()) >= timeoutMs) return false;
            clock_.SleepMs(kPollSleepMs);
            code = Sable_ReceiveCmd(module, reply.data(), &length);
        }
        return true;
    }
    for (;;) {
        if (os::ElapsedMs(start, clock_.TickMs()) >= timeoutMs) return false;
        if (code == 0) return true;
        clock_.SleepMs(0);  // a yield: the processor goes to any other ready thread
        code = Sable_ReceiveCmd(module, reply.data(), &length);
    }
}

Result SlotTransport::ExchangeCommand(uint8_t module, std::span<const uint8_t> frame,
                                      std::span<uint8_t> reply, uint16_t timeoutMs, Operation) {
    const bool retry = wait_ == ReplyWait::SleepAndRetry;
    // With retry, attempts is 1 after the first time-out and the loop sends again; it is 2 after
    // the second and the loop ends with kNoReply. A send error is returned at once and not
    // retried.
    for (int attempts = 0;;) {
        // Needed before the second send too, since the answer to the first may have come in late.
        DiscardStaleReplies(module, reply);
        uint16_t sent = Sable_SendCmd(module, frame.data(), static_cast<uint16_t>(frame.size()));
        if (sent != 0) {
            if (log_.CommandOn()) log_.Write(LogFile::Command, "Sable_SendCmd Error(%d)", sent);
            return DriverError(sent);
        }
        uint16_t code = 0;
        if (AwaitReply(module, reply, timeoutMs, code)) return ReplyResult(reply);
        if (!retry) return kNoReply;
        if (log_.CommandOn())
            log_.Write(LogFile::Command, "Sable_ReceiveCmd Timeup and No Data!!(%d)", code);
        // This also runs after the last time-out, so the next command starts on a slot that has
        // just been through initialisation.
        Sable_RemoveIrq(module);
        Sable_Init(module);
        if (log_.CommandOn()) log_.Write(LogFile::Command, "Sable_Init");
        if (++attempts < kSendsPerCommand) continue;
        if (log_.CommandOn())
            log_.Write(LogFile::Command, "Send_Receive_CMD(%d) Timeout", frame[1]);
        return kNoReply;
    }
}

SlotLibrary::SlotLibrary(const SlotBuild& build, const Log& log, os::Clock& clock)
    : log_(log),
      clock_(clock),
      transport_(build.wait, log, clock),
      diagnostics_(log, clock),
      core_(build.traits, transport_, diagnostics_) {}

Result SlotLibrary::TotalDorvanModule(uint8_t* Count, uint8_t* Slots) {
    if (Count == nullptr || Slots == nullptr) return kInvalidArgument;
    if (log_.MainOn()) log_.Write(LogFile::Main, "TotalDorvanModule In");
    std::array<uint8_t, SABLE_SLOT_COUNT> found{};
    uint8_t count = slotdriver::FindModules(kModelCode, found);
    for (uint8_t i = 0; i < count; ++i) Slots[i] = found[i];
    *Count = count;
    if (log_.MainOn()) log_.Write(LogFile::Main, "TotalDorvanModule Out");
    return kOk;
}

Result SlotLibrary::ActiveModule(uint8_t Slot) {
    if (log_.TraceOn()) log_.Write(LogFile::Main, "ActiveModule In");
    if (uint16_t e = Sable_Init(Slot); e != 0) {
        if (log_.MainOn()) log_.Write(LogFile::Main, "ActiveModule->Sable_Init Error(%d)", e);
        return DriverError(e);
    }
    if (core_.GetFirmwareVersion(Slot) == kNoReply) {
        if (uint16_t e = Sable_RunUserProgram(Slot); e != 0) return DriverError(e);
        clock_.SleepMs(kFirmwareStartWaitMs);
    }
    if (log_.TraceOn()) log_.Write(LogFile::Main, "ActiveModule Out");
    return kOk;
}

Result SlotLibrary::CloseModule(uint8_t Slot) {
    if (log_.TraceOn()) log_.Write(LogFile::Main, "CloseModule In");
    if (uint16_t e = Sable_RemoveIrq(Slot); e != 0) {
        if (log_.MainOn()) log_.Write(LogFile::Main, "CloseModule->Sable_RemoveIrq Error(%d)", e);
        return DriverError(e);
    }
    if (log_.TraceOn()) log_.Write(LogFile::Main, "CloseModule Out");
    return kOk;
}

Result SlotLibrary::ResetFirmware(uint8_t Slot) {
    struct Step {
        uint16_t(FIELDBUS_CALL* call)(uint8_t) noexcept;
        // A printf format with exactly one %d, which receives the driver code.
        const char* line;
    };
    static constexpr std::array<Step, 3> kSteps = {{
        {&Sable_Load_Init, "Sable_Load_Init(%d)"},
        {&Sable_Load_RunProgram, "Sable_Load_RunProgram(%d)"},
        {&Sable_RunUserProgram, "Sable_RunUserProgram(%d)"},
    }};
    os::LockGuard guard(core_.Lock());
    // The order of the steps matters, and the first failure ends the sequence, leaving the later
    // steps undone.
    for (const Step& step : kSteps) {
        if (uint16_t e = step.call(Slot); e != 0) {
            if (log_.MainOn()) log_.Write(LogFile::Main, step.line, e);
            return DriverError(e);
        }
    }
    return kOk;
}

template <typename Access>
Result SlotLibrary::AreaAccess(const char* name, uint16_t offset, uint16_t length, const void* data,
                               Access&& access) {
    os::LockGuard guard(core_.Lock());
    const uint32_t start = log_.PerformanceOn() ? clock_.TickMs() : 0;
    if (length > 0 && data == nullptr) return kInvalidArgument;
    if (uint32_t{offset} + length > kAreaSize) return kAreaBound;
    Result result = access();
    if (log_.PerformanceOn())
        log_.Write(LogFile::Performance, "%s Resp. Time(%d)", name,
                   static_cast<int>(os::ElapsedMs(start, clock_.TickMs())));
    return result;
}

Result SlotLibrary::ReadInputArea(uint8_t Slot, uint16_t Offset, uint16_t Length, uint8_t* Data) {
    return AreaAccess("ReadInputArea", Offset, Length, Data, [&]() -> Result {
        Sable_DPRAMWriteByte(Slot, kInputFlag, kHostHolds);
        Result r = Sable_DPRAMReadMultiByte(Slot, kInputAreaStart + Offset, Data, Length);
        Sable_DPRAMWriteByte(Slot, kInputFlag, kHostReleased);
        return r;
    });
}

Result SlotLibrary::WriteOutputArea(uint8_t Slot, uint16_t Offset, uint16_t Length,
                                    const uint8_t* Data) {
    return AreaAccess("WriteOutputArea", Offset, Length, Data, [&]() -> Result {
        Sable_DPRAMWriteByte(Slot, kOutputFlag, kHostHolds);
        Result r = Sable_DPRAMWriteMultiByte(Slot, static_cast<uint16_t>(kOutputAreaStart + Offset),
                                             Data, Length);
        Sable_DPRAMWriteByte(Slot, kOutputFlag, kHostReleased);
        return r;
    });
}

Result SlotLibrary::ReadbackOutputArea(uint8_t Slot, uint16_t Offset, uint16_t Length,
                                       uint8_t* Data) {
    return AreaAccess("ReadbackOutputArea", Offset, Length, Data, [&]() -> Result {
        return Sable_DPRAMReadMultiByte(Slot, static_cast<uint16_t>(kOutputAreaStart + Offset),
                                        Data, Length);
    });
}

}  // namespace fieldbus::devicenet::slot
