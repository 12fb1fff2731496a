#include "devicenet/usb/trace_diagnostics.h"

#include <string>

#include "devicenet/core/frame.h"
#include "devicenet/usb/message_ids.h"

namespace fieldbus::devicenet::usb {

namespace {

// Bytes of the reply, from frame offset `offset`, that a line may show: never past the buffer.
size_t Shown(std::span<const uint8_t> reply, size_t offset, size_t length) {
    // The offset test comes first because the subtraction is unsigned and would wrap. For a
    // 10-byte reply, offset 6 and length 8 give 4.
    return offset >= reply.size() ? 0 : std::min(length, reply.size() - offset);
}

// The "%.*s" precision must be an int, and passing it means the name needs no terminating zero.
int NameLength(Operation op) {
    return static_cast<int>(Name(op).size());
}

}  // namespace

void TraceDiagnostics::Enter(Operation) {
    // A command that fails before its request is built then reports zeros instead of the previous
    // command's values.
    request_ = {};
}

void TraceDiagnostics::Built(Operation op, std::span<const uint8_t> request, Result verdict) {
    // Requests with fewer than two parameter bytes leave zeros in the missing places.
    for (size_t i = 0; i < request_.size(); ++i)
        request_[i] = kParamOffset + i < request.size() ? request[kParamOffset + i] : 0;
    if (op == Operation::SearchSpecificDevice && verdict == kOk) {
        // Each list entry takes one byte after the header, so the frame size gives the count: a
        // frame of kHeaderSize + 3 bytes lists 3 devices.
        const size_t count = request.size() - kHeaderSize;
        trace_.Filtered(MessageId(op), "ListCount:%d , LSB:%d , MSB:%d", static_cast<int>(count),
                        request[kParamLengthOffset], request[kParamLengthOffset + 1]);
    }
}

void TraceDiagnostics::Failed(Operation op, Result result) {
    const int r = result;
    // The cases differ in which request bytes identify the failed call: some name the MAC ID, the
    // I/O data operations also the connection type, and the default neither.
    switch (op) {
        case Operation::GetAttribute:
        case Operation::GetAttributeValue:
        case Operation::GetExplicitMSGRespValue:
            trace_.Error("Tessel_%.*s(%d) Error!(%d)", NameLength(op), Name(op).data(), MacId(), r);
            return;
        case Operation::ReadInputData:
        case Operation::WriteOutputData:
            trace_.Error("Tessel_%.*s(ID:%d) Type(%d) Error!(%d)", NameLength(op), Name(op).data(),
                         MacId(), ConnectionType(), r);
            return;
        case Operation::ReadbackOutputData:
            trace_.Error("_ReadbackOutputData(ID:%d) Type(%d) Error!(%d)", MacId(),
                         ConnectionType(), r);
            return;
        case Operation::GetSlaveStatus:
            trace_.Error("Tessel_GetSlaveStatus(ID:%d) Error!(%d)", MacId(), r);
            return;
        case Operation::FirmDebugWndEnable:
            trace_.Error("Tessel_DebugWndEnable Error!(%d)", r);
            return;
        case Operation::CheckModule:
            trace_.Error("CheckModule Error!(%d)", r);
            return;
        case Operation::Load_IntoDownloadMode:
        case Operation::ResetFirmware:
            // These two operations write no failure line here.
            return;
        default:
            trace_.Error("Tessel_%.*s Error!(%d)", NameLength(op), Name(op).data(), r);
            return;
    }
}

void TraceDiagnostics::DataLines(uint16_t id, std::span<const uint8_t> reply, size_t offset,
                                 size_t length, bool asCharacters) const {
    // Shows the announced length, even when fewer bytes fit in the buffer and are listed below.
    trace_.Filtered(id, "DataLen: %d", static_cast<int>(length));
    const size_t shown = Shown(reply, offset, length);
    for (size_t i = 0; i < shown; ++i) {
        if (asCharacters)
            trace_.Filtered(id, "%d. %c", static_cast<int>(i), reply[offset + i]);
        else
            trace_.Filtered(id, "%d. %d", static_cast<int>(i), reply[offset + i]);
    }
}

// Lists the records of a reply, one line each. The three operations use different record layouts,
// so each has its own loop and format, and the scan list is what remains after the two tests.
void TraceDiagnostics::RecordLines(Operation op, std::span<const uint8_t> reply) const {
    const uint16_t id = MessageId(op);
    const Reply r(reply);
    const uint16_t m = r.ParamLength();
    const uint8_t* p = reply.data() + kParamOffset;
    if (op == Operation::GetSearchedDevices) {
        const uint16_t count = RecordCount(m, kSearchRecordSize);
        trace_.Filtered(id, "TotalByte: %d , TotalDevices: %d", m, count);
        // The announced count alone is not enough: the loop also stops at the first record whose
        // end, (k + 1) records past the parameter offset, lies outside the buffer.
        for (uint16_t k = 0; k < count && r.Holds(kParamOffset + (k + 1u) * kSearchRecordSize, 0);
             ++k) {
            const uint8_t* rec = p + k * kSearchRecordSize;
            // Record layout: MAC ID, type, then input and output length as 16-bit values at
            // offsets 2 and 4.
            trace_.Filtered(id, "%d. ID(%d) Type(%d) InputLen(%d) OutputLen(%d)", k, rec[0], rec[1],
                            GetU16(rec + 2), GetU16(rec + 4));
        }
        return;
    }
    if (op == Operation::GetDeviceInfoFromScanList) {
        const uint16_t count = RecordCount(m, kConnectionRecordSize);
        trace_.Filtered(id, "TotalByte: %d , ListCount: %d", m, count);
        for (uint16_t k = 0;
             k < count && r.Holds(kParamOffset + (k + 1u) * kConnectionRecordSize, 0); ++k) {
            const uint8_t* rec = p + k * kConnectionRecordSize;
            // These records carry no MAC ID, so it is taken from the request. The fields therefore
            // start one byte earlier: type at 0, and 16-bit values at 1, 3 and 5.
            trace_.Filtered(id, "%d. ID(%d) Type(%d) InputLen(%d) OutputLen(%d) EPR(%d)", k,
                            MacId(), rec[0], GetU16(rec + 1), GetU16(rec + 3), GetU16(rec + 5));
        }
        return;
    }
    const uint16_t count = RecordCount(m, kScanListRecordSize);
    trace_.Filtered(id, "TotalByte: %d(LSB:0x%X,MSB:0x%X) , TotalDevices: %d", m, reply[4],
                    reply[5], count);
    for (uint16_t k = 0; k < count && r.Holds(kParamOffset + (k + 1u) * kScanListRecordSize, 0);
         ++k) {
        const uint8_t* rec = p + k * kScanListRecordSize;
        // As in the search record, with one more 16-bit value, the EPR, at offset 6.
        trace_.Filtered(id, "%d. ID(%d) Type(%d) InputLen(%d) OutputLen(%d) EPR(%d)", k, rec[0],
                        rec[1], GetU16(rec + 2), GetU16(rec + 4), GetU16(rec + 6));
    }
}

void TraceDiagnostics::Succeeded(Operation op, std::span<const uint8_t> reply, Result) {
    const uint16_t id = MessageId(op);
    const Reply r(reply);
    const uint16_t m = r.ParamLength();
    // A case that ends in break goes on to the common OK line at the bottom; one that ends in
    // return has written its own closing line or wants none.
    switch (op) {
        case Operation::GetFirmwareVersion:
            trace_.Filtered(id, "Tessel_GetFirmwareVersion OK!(0x%X,0x%X,0x%X,0x%X)", reply[6],
                            reply[7], reply[8], reply[9]);
            return;
        case Operation::GetAttributeValue:
            DataLines(id, reply, kParamOffset, m, true);
            break;
        case Operation::GetExplicitMSGRespValue:
            // The first two parameter bytes are not part of the value and are skipped. A length of
            // 10 shows 8 characters; a length below 2 shows none, which also keeps the unsigned
            // subtraction from wrapping.
            DataLines(id, reply, kParamOffset + 2, m >= 2 ? m - 2 : 0, true);
            break;
        case Operation::ReadInputData:
            DataLines(id, reply, kParamOffset, m, false);
            break;
        case Operation::ReadbackOutputData:
            DataLines(id, reply, kParamOffset, m, false);
            trace_.Filtered(id, "_ReadbackOutputData OK!");
            return;
        case Operation::GetSearchedDevices:
        case Operation::GetDeviceInfoFromScanList:
        case Operation::GetScanList:
            RecordLines(op, reply);
            break;
        case Operation::FirmDebugWndEnable:
            trace_.Error("Tessel_DebugWndEnable OK!");
            return;
        case Operation::CheckModule:
        case Operation::Load_IntoDownloadMode:
        case Operation::ResetFirmware:
            return;
        default:
            break;
    }
    trace_.Filtered(id, "Tessel_%.*s OK!", NameLength(op), Name(op).data());
}

}  // namespace fieldbus::devicenet::usb
