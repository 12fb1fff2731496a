/*
 * Carries out the gateway operations along two paths. Commands are built in the shared request
 * buffer, exchanged through the slot's mailbox and decoded from the shared reply buffer. Meter
 * data skips the mailbox: the slot's meter map turns a meter ID into a record index, and the
 * record is read directly from the module's memory. Both paths run under one lock, which protects
 * the buffers and the maps. Setting or reading the ID list and restarting the firmware reset the
 * slot's map, so that a later meter read does not use indexes from an outdated list.
 */
#include "powermeter/gateway_library.h"

#include <bit>
#include <cstring>

#include "platform/byte_order.h"

namespace fieldbus::powermeter {

// The longest request (SetPMIDs with 255 IDs) fits the request buffer, and a mailbox message
// the reply buffer.
static_assert(devicenet::kHeaderSize + SABLEPM_MAX_METER_IDS <= devicenet::kBufferSize);
static_assert(devicenet::kBufferSize >= SABLE_MAILBOX_SIZE);

namespace {

void NoParameters(devicenet::RequestWriter&) {}

Result NothingToDecode(const devicenet::Reply&) {
    return kOk;
}

}  // namespace

GatewayLibrary::GatewayLibrary(slotdriver::SlotDriver& driver, os::Clock& clock)
    : driver_(driver), exchange_(driver, clock) {}

MeterMap* GatewayLibrary::MapOf(uint8_t slot) {
    return slot < maps_.size() ? &maps_[slot] : nullptr;
}

// Call with the lock held. A slot without a map is ignored, so callers may pass an unchecked slot
// and let the driver's code be the result.
void GatewayLibrary::ResetMap(uint8_t slot) {
    if (MeterMap* map = MapOf(slot)) map->Reset();
}

// Both frames live in the shared buffers, so `decode` must copy out what it needs before the lock
// is released. It runs only for a reply that is no error and has the required parameter bytes;
// GetAutoRespTime, for example, needs 4, and a reply with 1 gives kReplyTooShort.
template <typename Build, typename Decode>
Result GatewayLibrary::CommandLocked(uint8_t slot, Command command, Build&& build,
                                     Decode&& decode) {
    devicenet::RequestWriter writer(request_, static_cast<uint8_t>(command));
    build(writer);
    const Result result = exchange_.Exchange(slot, writer.Frame(), reply_);
    if (result != kOk) return result;
    // A reply without the fields its command reads would hand on bytes of an earlier reply.
    if (!Reply(reply_).Carries(ReplyFields(command))) return kReplyTooShort;
    return decode(Reply(reply_));
}

// For callers that do not hold the lock. `decode` runs inside it too, so it may touch the maps but
// must not start another command, which would overwrite the buffers.
template <typename Build, typename Decode>
Result GatewayLibrary::RunCommand(uint8_t slot, Command command, Build&& build, Decode&& decode) {
    os::LockGuard guard(lock_);
    return CommandLocked(slot, command, build, decode);
}

Result GatewayLibrary::PlainCommand(uint8_t slot, Command command) {
    return RunCommand(slot, command, NoParameters, NothingToDecode);
}

// --- modules ------------------------------------------------------------------------------------

Result GatewayLibrary::TotalModule(uint8_t* Count, uint8_t* Slots) {
    if (Count == nullptr || Slots == nullptr) return kInvalidArgument;
    std::array<uint8_t, SABLE_SLOT_COUNT> found{};
    const uint8_t count = driver_.FindModules(kModelCode, found);
    // Entries of Slots beyond the count found are left as they were.
    for (uint8_t i = 0; i < count; ++i) Slots[i] = found[i];
    *Count = count;
    return kOk;
}

// Takes no lock itself, since GetFirmwareVersion does. A silent firmware costs two attempts of 500
// ms, about a second, before the program is started; the call then returns without waiting for it
// to answer.
Result GatewayLibrary::ActiveModule(uint8_t Slot) {
    if (uint16_t e = driver_.Init(Slot); e != 0) return DriverError(e);
    // Only a firmware that does not answer at all is started; any answer means it runs.
    if (GetFirmwareVersion(Slot) == kNoReply) {
        if (uint16_t e = driver_.RunUserProgram(Slot); e != 0) return DriverError(e);
    }
    return kOk;
}

Result GatewayLibrary::CloseModule(uint8_t Slot) {
    if (uint16_t e = driver_.RemoveIrq(Slot); e != 0) return DriverError(e);
    return kOk;
}

Result GatewayLibrary::ResetFirmware(uint8_t Slot) {
    using Step = uint16_t (slotdriver::SlotDriver::*)(uint8_t);
    // The order matters: each step runs only if the one before it succeeded, and the first
    // failure's code is returned.
    static constexpr std::array<Step, 3> kSteps = {&slotdriver::SlotDriver::LoadInit,
                                                   &slotdriver::SlotDriver::LoadRunProgram,
                                                   &slotdriver::SlotDriver::RunUserProgram};
    // Held over all steps, so no command or meter read of this library falls between loading and
    // running.
    os::LockGuard guard(lock_);
    // The restarted gateway may hold another list.
    ResetMap(Slot);
    for (Step step : kSteps) {
        if (uint16_t e = (driver_.*step)(Slot); e != 0) return DriverError(e);
    }
    return kOk;
}

// The version is itself the return value, so a nonzero result is no error here.
Result GatewayLibrary::GetDLLVersion() {
    return kDllVersion;
}

// --- gateway commands ---------------------------------------------------------------------------

Result GatewayLibrary::GetFirmwareVersion(uint8_t Slot) {
    // Success returns the version word instead of kOk, so callers cannot test this result against
    // kOk.
    return RunCommand(Slot, Command::GetFirmwareVersion, NoParameters, [](const Reply& r) {
        return Result{devicenet::VersionWord(r.At(devicenet::kParamOffset))};
    });
}

Result GatewayLibrary::SetPMIDs(uint8_t Slot, uint8_t Count, const uint8_t* IDs) {
    if (Count > 0 && IDs == nullptr) return kInvalidArgument;
    // The lock is taken here rather than in RunCommand so that the command and the map reset form
    // one step. Otherwise another thread could read a meter through the old map in between.
    os::LockGuard guard(lock_);
    const Result result = CommandLocked(
        Slot, Command::SetPMIDs, [&](devicenet::RequestWriter& w) { w.Bytes(IDs, Count); },
        NothingToDecode);
    // Also after a failure: the gateway may have taken the list and only its reply was lost.
    ResetMap(Slot);
    return result;
}

Result GatewayLibrary::GetPMIDs(uint8_t Slot, uint8_t* Count, uint8_t* IDs) {
    if (Count == nullptr || IDs == nullptr) {
        if (Count != nullptr) *Count = 0;
        return kInvalidArgument;
    }
    const Result result = RunCommand(
        Slot, Command::GetPMIDs,
        // The gateway expects the length field 1 here although the command has no parameter.
        [](devicenet::RequestWriter& w) { w.U8(0); },
        [&](const Reply& r) {
            // Each ID is one byte, so the parameter length is the number of IDs: a length of 3
            // means three meters. The count comes from the module and is checked before it sizes
            // the copy, for which IDs needs room for up to SABLEPM_MAX_METER_IDS bytes.
            const uint16_t count = r.ParamLength();
            if (count > SABLEPM_MAX_METER_IDS || !r.Holds(devicenet::kParamOffset, count))
                return kReplyTooLong;
            std::memcpy(IDs, r.At(devicenet::kParamOffset), count);
            *Count = static_cast<uint8_t>(count);
            // The list just read may differ from the one the map was built on. RunCommand already
            // holds the lock here.
            ResetMap(Slot);
            return kOk;
        });
    if (result != kOk) *Count = 0;
    return result;
}

Result GatewayLibrary::SetBaudRate(uint8_t Slot, uint8_t BaudRate) {
    return RunCommand(
        Slot, Command::SetBaudRate, [&](devicenet::RequestWriter& w) { w.U8(BaudRate); },
        NothingToDecode);
}

Result GatewayLibrary::GetBaudRate(uint8_t Slot, uint8_t* BaudRate) {
    if (BaudRate == nullptr) return kInvalidArgument;
    return RunCommand(Slot, Command::GetBaudRate, NoParameters, [&](const Reply& r) {
        *BaudRate = *r.At(devicenet::kParamOffset);
        return kOk;
    });
}

Result GatewayLibrary::SetAutoRespTime(uint8_t Slot, uint32_t Time) {
    return RunCommand(
        Slot, Command::SetAutoRespTime,
        [&](devicenet::RequestWriter& w) {
            uint8_t bytes[4];
            PutU32(bytes, Time);
            w.Bytes(bytes, sizeof bytes);
        },
        NothingToDecode);
}

// Time must have room for four bytes. They are handed over in the order the reply carries them,
// not as a number, although SetAutoRespTime takes a uint32_t.
Result GatewayLibrary::GetAutoRespTime(uint8_t Slot, uint8_t* Time) {
    if (Time == nullptr) return kInvalidArgument;
    return RunCommand(Slot, Command::GetAutoRespTime, NoParameters, [&](const Reply& r) {
        std::memcpy(Time, r.At(devicenet::kParamOffset), 4);
        return kOk;
    });
}

Result GatewayLibrary::GetCANStatus(uint8_t Slot, uint8_t* Status) {
    if (Status == nullptr) return kInvalidArgument;
    return RunCommand(Slot, Command::GetCANStatus, NoParameters, [&](const Reply& r) {
        *Status = *r.At(devicenet::kParamOffset);
        return kOk;
    });
}

Result GatewayLibrary::StartAutoResp(uint8_t Slot) {
    return PlainCommand(Slot, Command::StartAutoResp);
}

Result GatewayLibrary::StopAutoResp(uint8_t Slot) {
    return PlainCommand(Slot, Command::StopAutoResp);
}

// --- meter data ---------------------------------------------------------------------------------

template <typename Access>
Result GatewayLibrary::MeterAccess(uint8_t slot, uint8_t meterId, Access&& access) {
    // Safe to look up before locking, as only an address in a fixed array is formed; the map's
    // contents are used under the lock.
    MeterMap* map = MapOf(slot);
    if (map == nullptr) return kInvalidArgument;
    os::LockGuard guard(lock_);
    uint8_t record = 0;
    if (Result r = map->Record(driver_, slot, meterId, record); r != kOk) return r;
    // `access` gets a byte offset, not an index: record 3 starts at 450. It runs with the lock
    // still held.
    return access(RecordOffset(record));
}

Result GatewayLibrary::ReadValues(uint8_t slot, uint16_t recordOffset, uint16_t firstValue,
                                  std::span<uint8_t> values) {
    // For record 2 (offset 300) and firstValue 5, the lock byte is at 449 and the values start at
    // 320. The caller must keep firstValue and the span within the record's values.
    const uint16_t lock = static_cast<uint16_t>(recordOffset + kLockOffset);
    // The lock byte's own write results are not the read's: the read's code is the result.
    driver_.WriteByte(slot, lock, kHostHolds);
    const uint16_t e = driver_.ReadBytes(
        slot, static_cast<uint16_t>(recordOffset + firstValue * kValueSize), values);
    // Done after a failed read as well, or the record would stay held by the host.
    driver_.WriteByte(slot, lock, kHostReleased);
    return e;
}

Result GatewayLibrary::GetPowerMeterStatus(uint8_t Slot, uint8_t MeterID, uint8_t* Status) {
    if (Status == nullptr) return kInvalidArgument;
    return MeterAccess(Slot, MeterID, [&](uint16_t record) -> Result {
        uint8_t status = 0;
        const uint16_t e =
            driver_.ReadByte(Slot, static_cast<uint16_t>(record + kStatusOffset), status);
        // Status is written only on success, so a failed read leaves the caller's value alone.
        if (e == 0) *Status = status;
        return e;
    });
}

Result GatewayLibrary::ReadData(uint8_t Slot, uint8_t MeterID, uint16_t Index, uint32_t* Value) {
    if (Value == nullptr) return kInvalidArgument;
    return MeterAccess(Slot, MeterID, [&](uint16_t record) -> Result {
        // Tested after the meter lookup, so an unknown meter is reported ahead of a bad index.
        if (Index >= kValueCount) return kBadValueIndex;
        std::array<uint8_t, kValueSize> bytes{};
        const uint16_t e = ReadValues(Slot, record, Index, bytes);
        // Value receives the raw 32-bit word, the same one that ReadAllData_FLOAT reinterprets as
        // a float.
        if (e == 0) *Value = GetU32(bytes.data());
        return e;
    });
}

Result GatewayLibrary::ReadAllData_BYTE(uint8_t Slot, uint8_t MeterID, uint16_t* Length,
                                        uint8_t* Buffer) {
    if (Length == nullptr || Buffer == nullptr) {
        if (Length != nullptr) *Length = 0;
        return kInvalidArgument;
    }
    // Reading into a local array keeps Buffer untouched on failure. On success it receives
    // kValuesSize bytes in the order they were read.
    std::array<uint8_t, kValuesSize> values{};
    const Result result = MeterAccess(Slot, MeterID, [&](uint16_t record) -> Result {
        return ReadValues(Slot, record, 0, values);
    });
    if (result != kOk) {
        *Length = 0;
        return result;
    }
    std::memcpy(Buffer, values.data(), values.size());
    *Length = kValuesSize;
    return kOk;
}

Result GatewayLibrary::ReadAllData_FLOAT(uint8_t Slot, uint8_t MeterID, uint16_t* Count,
                                         float* Buffer) {
    if (Count == nullptr || Buffer == nullptr) {
        if (Count != nullptr) *Count = 0;
        return kInvalidArgument;
    }
    std::array<uint8_t, kValuesSize> values{};
    const Result result = MeterAccess(Slot, MeterID, [&](uint16_t record) -> Result {
        return ReadValues(Slot, record, 0, values);
    });
    if (result != kOk) {
        *Count = 0;
        return result;
    }
    // Value v starts at byte 4 * v, so value 2 is at 8. The bit cast keeps the pattern instead of
    // converting the number: 0x3F800000 becomes 1.0, not 1065353216.0.
    for (uint16_t v = 0; v < kValueCount; ++v)
        Buffer[v] = std::bit_cast<float>(GetU32(&values[v * kValueSize]));
    *Count = kValueCount;
    return kOk;
}

}  // namespace fieldbus::powermeter
