#include "devicenet/core/core.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fieldbus::devicenet {

static_assert(kMaxImportRecords == DNET_MAX_IMPORT_RECORDS &&
              kMaxOutputData == DNET_MAX_OUTPUT_DATA && kMaxMessageData == DNET_MAX_MESSAGE_DATA &&
              kMaxSearchMacIds == DNET_MAX_SEARCH_MACIDS);
static_assert(kHeaderSize + kMaxSearchMacIds <= kBufferSize);

namespace {

// True when every pointer is given: the outputs and inputs an operation needs.
template <typename... Pointers>
bool AllGiven(const Pointers*... pointers) {
    return ((pointers != nullptr) && ...);
}

auto NoParams() {
    return [](RequestWriter&) { return kOk; };
}
auto MacIdParam(uint8_t macId) {
    return [macId](RequestWriter& w) {
        w.U8(macId);
        return kOk;
    };
}
auto MacIdAndType(uint8_t macId, uint8_t type) {
    return [macId, type](RequestWriter& w) {
        w.U8(macId);
        w.U8(type);
        return kOk;
    };
}
// Attribute writes and explicit messages: four addressing bytes, then at most 400 data bytes.
auto AddressedMessage(std::array<uint8_t, 4> address, uint16_t length, const uint8_t* data) {
    return [address, length, data](RequestWriter& w) {
        if (length > 0 && data == nullptr) return kInvalidArgument;
        if (length > kMaxMessageData) return kRequestTooLong;
        for (uint8_t byte : address) w.U8(byte);
        w.Bytes(data, length);
        return kOk;
    };
}
void Nothing() {}

}  // namespace

Core::Core(const BuildTraits& traits, Transport& transport, Diagnostics& diagnostics)
    : traits_(traits), transport_(transport), diagnostics_(diagnostics) {
    // traits_ is the core's own copy, so the caller's traits keep their value. A capacity below
    // kMinReplyBuffer is raised to it and one above kBufferSize is lowered to it, before any
    // operation can use it.
    traits_.replyCapacity = static_cast<uint16_t>(
        std::clamp<size_t>(traits_.replyCapacity, kMinReplyBuffer, kBufferSize));
}

template <typename Build>
Result Core::Plain(uint8_t module, Operation op, Build&& build) {
    // The decoder looks at nothing in the reply and cannot report an error of its own; use
    // StatusWord where the reply's word matters.
    return Run(
        module, op, build,
        [](const Reply&) {
            return Decoded{true, kOk};
        },
        Nothing);
}

template <typename Build>
Result Core::StatusWord(uint8_t module, Operation op, Build&& build) {
    // The reply's word becomes the function result unchanged, whether it is a status or a queried
    // value.
    return Run(
        module, op, build,
        [](const Reply& r) {
            return Decoded{true, r.StatusWord()};
        },
        Nothing);
}

// Data replies: M bytes from offset 6, or (explicit-message response) the status word and
// M - 2 bytes from offset 8.
template <typename Build>
Result Core::ReadData(uint8_t module, Operation op, Build&& build, size_t dataOffset,
                      uint16_t* length, uint8_t* data) {
    const bool withStatus = dataOffset > kParamOffset;
    return Run(
        module, op,
        [&](RequestWriter& w) {
            const Result verdict = build(w);
            return verdict == kOk && !AllGiven(length, data) ? kInvalidArgument : verdict;
        },
        [&](const Reply& r) {
            uint16_t m = r.ParamLength();
            if (!r.Holds(kParamOffset, m)) return Decoded{false, kReplyTooLong};
            size_t skip = dataOffset - kParamOffset;
            uint16_t n = static_cast<uint16_t>(m > skip ? m - skip : 0);
            if (n > 0) std::memcpy(data, r.At(dataOffset), n);
            *length = n;
            return Decoded{true, withStatus ? r.StatusWord() : kOk};
        },
        [&] {
            if (length != nullptr) *length = 0;
        });
}

template <typename Build, typename Fill>
Result Core::ReadRecords(uint8_t module, Operation op, Build&& build, size_t recordSize,
                         uint16_t* count, bool arraysGiven, Fill&& fill) {
    return Run(
        module, op,
        [&](RequestWriter& w) {
            const Result verdict = build(w);
            return verdict == kOk && (count == nullptr || !arraysGiven) ? kInvalidArgument
                                                                        : verdict;
        },
        [&](const Reply& r) {
            uint16_t m = r.ParamLength();
            if (!r.Holds(kParamOffset, m)) return Decoded{false, kReplyTooLong};
            // Every record of a reply that fits the buffer is delivered: the caller's arrays
            // hold RecordsPerReply(buffer, record size) entries.
            uint16_t records = RecordCount(m, recordSize);
            for (uint16_t k = 0; k < records; ++k) fill(k, r.At(kParamOffset + k * recordSize));
            *count = records;
            return Decoded{true, kOk};
        },
        [&] {
            if (count != nullptr) *count = 0;
        });
}

// --- master configuration and scan list ------------------------------------------------------

Result Core::GetDLLVersion() {
    // Answered from the build's traits, with no request to a module.
    return traits_.dllVersion;
}

Result Core::GetFirmwareVersion(uint8_t Module) {
    return Run(
        Module, Operation::GetFirmwareVersion, NoParams(),
        [](const Reply& r) {
            // The version word itself is the result, so a successful call does not return kOk as
            // such.
            return Decoded{true, VersionWord(r.At(kParamOffset))};
        },
        Nothing);
}

Result Core::SetMasterMACID(uint8_t Module, uint8_t MACID) {
    return Plain(Module, Operation::SetMasterMACID, MacIdParam(MACID));
}

Result Core::GetMasterMACID(uint8_t Module) {
    // The MAC ID comes back in the status word and so as the return value; GetBaudRate and the
    // status queries work the same way.
    return StatusWord(Module, Operation::GetMasterMACID, NoParams());
}

Result Core::SetBaudRate(uint8_t Module, uint8_t BaudRate) {
    // MacIdParam only appends one byte, so it serves for the baud rate code as well.
    return Plain(Module, Operation::SetBaudRate, MacIdParam(BaudRate));
}

Result Core::GetBaudRate(uint8_t Module) {
    return StatusWord(Module, Operation::GetBaudRate, NoParams());
}

Result Core::GetMasterStatus(uint8_t Module) {
    return StatusWord(Module, Operation::GetMasterStatus, NoParams());
}

Result Core::GetSlaveStatus(uint8_t Module, uint8_t MACID) {
    return StatusWord(Module, Operation::GetSlaveStatus, MacIdParam(MACID));
}

Result Core::StartDevice(uint8_t Module, uint8_t MACID) {
    return Plain(Module, Operation::StartDevice, MacIdParam(MACID));
}

Result Core::StopDevice(uint8_t Module, uint8_t MACID) {
    return Plain(Module, Operation::StopDevice, MacIdParam(MACID));
}

Result Core::StartAllDevice(uint8_t Module) {
    return Plain(Module, Operation::StartAllDevice, NoParams());
}

Result Core::StopAllDevice(uint8_t Module) {
    return Plain(Module, Operation::StopAllDevice, NoParams());
}

Result Core::AddDevice(uint8_t Module, uint8_t MACID, uint16_t DeviceWord) {
    // Capturing by reference is enough here because the parameters live until Plain returns.
    return Plain(Module, Operation::AddDevice, [&](RequestWriter& w) {
        w.U8(MACID);
        w.U16(DeviceWord);
        return kOk;
    });
}

Result Core::RemoveDevice(uint8_t Module, uint8_t MACID) {
    return Plain(Module, Operation::RemoveDevice, MacIdParam(MACID));
}

Result Core::AddIOConnection(uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t InputLen,
                             uint16_t OutputLen, uint16_t EPR) {
    // The fields follow the order of a GetScanList record: MAC ID, type, input length, output
    // length, EPR.
    return Plain(Module, Operation::AddIOConnection, [&](RequestWriter& w) {
        w.U8(MACID);
        w.U8(ConType);
        w.U16(InputLen);
        w.U16(OutputLen);
        w.U16(EPR);
        return kOk;
    });
}

Result Core::RemoveIOConnection(uint8_t Module, uint8_t MACID, uint8_t ConType) {
    return Plain(Module, Operation::RemoveIOConnection, MacIdAndType(MACID, ConType));
}

Result Core::ClearAllConfig(uint8_t Module) {
    // Builds differ in whether this reply carries a status word; the trait selects the decoder,
    // while the request is the same in both cases.
    if (traits_.clearAllConfigReturnsStatus)
        return StatusWord(Module, Operation::ClearAllConfig, NoParams());
    return Plain(Module, Operation::ClearAllConfig, NoParams());
}

Result Core::GetDeviceInfoFromScanList(uint8_t Module, uint8_t MACID, uint16_t* Count,
                                       uint8_t* ConTypes, uint16_t* InputLens, uint16_t* OutputLens,
                                       uint16_t* EPRs) {
    return ReadRecords(Module, Operation::GetDeviceInfoFromScanList, MacIdParam(MACID),
                       kConnectionRecordSize, Count,
                       AllGiven(ConTypes, InputLens, OutputLens, EPRs),
                       [&](uint16_t k, const uint8_t* rec) {
                           ConTypes[k] = rec[0];
                           InputLens[k] = GetU16(rec + 1);
                           OutputLens[k] = GetU16(rec + 3);
                           EPRs[k] = GetU16(rec + 5);
                       });
}

Result Core::GetScanList(uint8_t Module, uint16_t* Count, uint8_t* MACIDs, uint8_t* ConTypes,
                         uint16_t* InputLens, uint16_t* OutputLens, uint16_t* EPRs) {
    return ReadRecords(Module, Operation::GetScanList, NoParams(), kScanListRecordSize, Count,
                       AllGiven(MACIDs, ConTypes, InputLens, OutputLens, EPRs),
                       [&](uint16_t k, const uint8_t* rec) {
                           MACIDs[k] = rec[0];
                           ConTypes[k] = rec[1];
                           InputLens[k] = GetU16(rec + 2);
                           OutputLens[k] = GetU16(rec + 4);
                           EPRs[k] = GetU16(rec + 6);
                       });
}

Result Core::ImportEEPROM(uint8_t Module, uint16_t Count, const uint8_t* MACIDs,
                          const uint8_t* ConTypes, const uint16_t* InputLens,
                          const uint16_t* OutputLens, const uint16_t* EPRs) {
    return Plain(Module, Operation::ImportEEPROM, [&](RequestWriter& w) {
        if (Count > 0 && !AllGiven(MACIDs, ConTypes, InputLens, OutputLens, EPRs))
            return kInvalidArgument;
        if (Count > kMaxImportRecords) return kRequestTooLong;
        for (uint16_t i = 0; i < Count; ++i) {
            w.U8(MACIDs[i]);
            w.U8(ConTypes[i]);
            w.U16(InputLens[i]);
            w.U16(OutputLens[i]);
            w.U16(EPRs[i]);
        }
        return kOk;
    });
}

// --- I/O data ------------------------------------------------------------------------------

Result Core::ReadInputData(uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t* Length,
                           uint8_t* Data) {
    // The data starts directly at the parameter offset, so *Length is the reply's full parameter
    // length and no status word is returned.
    return ReadData(Module, Operation::ReadInputData, MacIdAndType(MACID, ConType), kParamOffset,
                    Length, Data);
}

Result Core::WriteOutputData(uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t Length,
                             const uint8_t* Data) {
    return Plain(Module, Operation::WriteOutputData, [&](RequestWriter& w) {
        // The addressing bytes go first even for a refused request: diagnostics name them.
        w.U8(MACID);
        w.U8(ConType);
        if (Length > 0 && Data == nullptr) return kInvalidArgument;
        if (Length > kMaxOutputData) return kRequestTooLong;
        w.Bytes(Data, Length);
        return kOk;
    });
}

Result Core::ReadbackOutputData(uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t* Length,
                                uint8_t* Data) {
    return ReadData(Module, Operation::ReadbackOutputData, MacIdAndType(MACID, ConType),
                    kParamOffset, Length, Data);
}

// --- attributes and explicit messages --------------------------------------------------------

Result Core::GetAttribute(uint8_t Module, uint8_t MACID, uint8_t ClassID, uint8_t InstanceID,
                          uint8_t AttributeID) {
    // Only this request names the class, instance and attribute; IsGetAttributeOK and
    // GetAttributeValue send just the MAC ID, so this call has to come first.
    return StatusWord(Module, Operation::GetAttribute, [&](RequestWriter& w) {
        w.U8(MACID);
        w.U8(ClassID);
        w.U8(InstanceID);
        w.U8(AttributeID);
        return kOk;
    });
}

Result Core::IsGetAttributeOK(uint8_t Module, uint8_t MACID) {
    return StatusWord(Module, Operation::IsGetAttributeOK, MacIdParam(MACID));
}

Result Core::GetAttributeValue(uint8_t Module, uint8_t MACID, uint16_t* Length, uint8_t* Data) {
    return ReadData(Module, Operation::GetAttributeValue, MacIdParam(MACID), kParamOffset, Length,
                    Data);
}

Result Core::SetAttribute(uint8_t Module, uint8_t MACID, uint8_t ClassID, uint8_t InstanceID,
                          uint8_t AttributeID, uint16_t Length, const uint8_t* Data) {
    return Plain(Module, Operation::SetAttribute,
                 AddressedMessage({MACID, ClassID, InstanceID, AttributeID}, Length, Data));
}

Result Core::IsSetAttributeOK(uint8_t Module, uint8_t MACID) {
    // Unlike IsGetAttributeOK, this takes no status word from the reply.
    return Plain(Module, Operation::IsSetAttributeOK, MacIdParam(MACID));
}

Result Core::SendExplicitMSG(uint8_t Module, uint8_t MACID, uint8_t ServiceCode, uint8_t ClassID,
                             uint8_t InstanceID, uint16_t Length, const uint8_t* Data) {
    // The service code takes the second addressing byte and moves class and instance back by one,
    // whereas SetAttribute ends its four bytes with the attribute.
    return Plain(Module, Operation::SendExplicitMSG,
                 AddressedMessage({MACID, ServiceCode, ClassID, InstanceID}, Length, Data));
}

Result Core::IsExplicitMSGRespOK(uint8_t Module, uint8_t MACID) {
    return StatusWord(Module, Operation::IsExplicitMSGRespOK, MacIdParam(MACID));
}

Result Core::GetExplicitMSGRespValue(uint8_t Module, uint8_t MACID, uint16_t* Length,
                                     uint8_t* Data) {
    // Two bytes of status precede the data: a reply with M = 5 gives *Length = 3, and the status
    // word is returned. The data is copied whatever that status says, so callers must look at
    // both.
    return ReadData(Module, Operation::GetExplicitMSGRespValue, MacIdParam(MACID), kParamOffset + 2,
                    Length, Data);
}

// --- device search ---------------------------------------------------------------------------

Result Core::SearchAllDevices(uint8_t Module) {
    return StatusWord(Module, Operation::SearchAllDevices, NoParams());
}

Result Core::SearchSpecificDevice(uint8_t Module, uint16_t Count, const uint8_t* MACIDs) {
    return Plain(Module, Operation::SearchSpecificDevice, [&](RequestWriter& w) {
        if (Count > 0 && MACIDs == nullptr) return kInvalidArgument;
        if (Count > kMaxSearchMacIds) return kRequestTooLong;
        w.Bytes(MACIDs, Count);
        return kOk;
    });
}

Result Core::IsSearchOK(uint8_t Module) {
    return StatusWord(Module, Operation::IsSearchOK, NoParams());
}

Result Core::GetSearchedDevices(uint8_t Module, uint16_t* Count, uint8_t* MACIDs, uint8_t* ConTypes,
                                uint16_t* InputLens, uint16_t* OutputLens) {
    return ReadRecords(Module, Operation::GetSearchedDevices, NoParams(), kSearchRecordSize, Count,
                       AllGiven(MACIDs, ConTypes, InputLens, OutputLens),
                       [&](uint16_t k, const uint8_t* rec) {
                           MACIDs[k] = rec[0];
                           ConTypes[k] = rec[1];
                           InputLens[k] = GetU16(rec + 2);
                           OutputLens[k] = GetU16(rec + 4);
                       });
}

}  // namespace fieldbus::devicenet
