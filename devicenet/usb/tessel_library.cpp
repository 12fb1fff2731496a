#include "devicenet/usb/tessel_library.h"

#include <algorithm>

#include "Tessel.h"
#include "devicenet/usb/message_ids.h"

namespace fieldbus::devicenet::usb {

static_assert(TESSEL_MAX_REPLY_DATA == kReplyBufferSize - kHeaderSize);
static_assert(TESSEL_MAX_SCAN_LIST_RECORDS ==
              RecordsPerReply(kReplyBufferSize, kScanListRecordSize));
static_assert(TESSEL_MAX_CONNECTION_RECORDS ==
              RecordsPerReply(kReplyBufferSize, kConnectionRecordSize));
static_assert(TESSEL_MAX_SEARCH_RECORDS == RecordsPerReply(kReplyBufferSize, kSearchRecordSize));

namespace {

auto NoParams() {
    return [](RequestWriter&) { return kOk; };
}
void Nothing() {}
Decoded Accepted(const Reply&) {
    return Decoded{true, kOk};
}

}  // namespace

TesselLibrary::TesselLibrary(const SerialBinding& serial, const TraceOutput& trace,
                             os::Clock& clock)
    : trace_(trace),
      transport_(serial, trace, clock),
      diagnostics_(trace),
      core_(kTesselTraits, transport_, diagnostics_) {}

Result TesselLibrary::ActiveModule(uint8_t Port) {
    return transport_.Open(Port);
}

Result TesselLibrary::CloseModule(uint8_t Port) {
    return transport_.Close(Port);
}

Result TesselLibrary::CheckModule(uint8_t Port) {
    return core_.Run(
        Port, Operation::CheckModule, NoParams(),
        [](const Reply& r) {
            // The length is compared before the characters. A reply that fails either test still
            // counts as decoded, and only its result value becomes kWrongIdentification.
            const bool converter = r.Bytes()[kParamLengthOffset] == kIdentificationLength &&
                                   std::equal(kConverterIdentification.begin(),
                                              kConverterIdentification.end(), r.At(kParamOffset));
            return Decoded{true, converter ? kOk : kWrongIdentification};
        },
        Nothing);
}

Result TesselLibrary::TotalTesselModule(uint8_t* Count, uint8_t* Ports) {
    if (Count == nullptr || Ports == nullptr) return kInvalidArgument;
    std::array<Result, kLastPort + 1> opened{};
    for (unsigned port = kFirstPort; port <= kLastPort; ++port)
        opened[port] = ActiveModule(static_cast<uint8_t>(port));
    trace_.Filtered(kIdIdentification, "Ret: %d,%d,%d,%d,%d", opened[1], opened[2], opened[3],
                    opened[4], opened[5]);
    uint8_t count = 0;
    for (unsigned port = kFirstPort; port <= kLastPort; ++port) {
        const uint8_t p = static_cast<uint8_t>(port);
        trace_.Filtered(kIdIdentification, "%d. Ret: %d", p, opened[port]);
        if (opened[port] == kOk) {
            const Result check = CheckModule(p);
            trace_.Filtered(kIdIdentification, "CheckRet: 0x%X", check);
            if (check == kOk) Ports[count++] = p;
        }
        CloseModule(p);
    }
    *Count = count;
    return kOk;
}

Result TesselLibrary::ResetFirmware(uint8_t Port) {
    {
        // Held only in this inner block, so the lock covers building and sending the frame and is
        // released before the trace line.
        os::LockGuard guard(core_.Lock());
        std::array<uint8_t, kHeaderSize> frame{};
        RequestWriter writer(frame, Info(Operation::ResetFirmware).code);
        // No reply is awaited. Only an unbound serial library is reported to the caller; other
        // send results still end in kOk.
        if (transport_.SendOnly(Port, writer.Frame()) == kSerialUnbound) return kSerialUnbound;
    }
    trace_.Filtered(kIdResetFirmware, "Tessel_ResetFirmware OK!");
    return kOk;
}

Result TesselLibrary::GetFirmDebugWnd(uint8_t Port, uint16_t* Count, uint16_t* Values) {
    return core_.Run(
        Port, Operation::GetFirmDebugWnd,
        [&](RequestWriter&) {
            return Count != nullptr && Values != nullptr ? kOk : kInvalidArgument;
        },
        [&](const Reply& r) {
            const uint16_t count = r.ParamLength() / 2;
            if (!r.Holds(kParamOffset, size_t{count} * 2)) return Decoded{false, kReplyTooLong};
            for (uint16_t j = 0; j < count; ++j) Values[j] = GetU16(r.At(kParamOffset + 2 * j));
            *Count = count;
            return Decoded{true, kOk};
        },
        [&] {
            if (Count != nullptr) *Count = 0;
        });
}

Result TesselLibrary::FirmDebugWndEnable(uint8_t Port, uint16_t Value, uint8_t Flag) {
    return core_.Run(
        Port, Operation::FirmDebugWndEnable,
        [&](RequestWriter& w) {
            w.U16(Value);
            w.U8(Flag);
            return kOk;
        },
        Accepted, Nothing);
}

}  // namespace fieldbus::devicenet::usb
