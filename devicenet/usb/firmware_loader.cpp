// The firmware loader operations: the command that sends a converter into its download mode,
// the loader frames (in-download-mode query, firmware information read and write, data blocks)
// and the CRC-16 of the image.
#include <algorithm>
#include <array>
#include <cstring>

#include "devicenet/usb/message_ids.h"
#include "devicenet/usb/tessel_library.h"
#include "platform/byte_order.h"

namespace fieldbus::devicenet::usb {

namespace {

// Four plain characters with no terminating zero, so sizeof gives exactly the 4 bytes that open a
// loader frame.
constexpr uint8_t kLoaderMagic[4] = {'F', 'I', 'R', '@'};
constexpr size_t kDumpBytes = 16;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit first.
using CrcTable = std::array<uint16_t, 256>;

// Each entry is the CRC of a single byte value. The byte is placed in the top half of value and
// its bits are fed in from the left. For i = 1 the set bit reaches position 15 only in the last
// round, where entry is still 0, so table[1] is 0x1021.
CrcTable BuildCrcTable() {
    CrcTable table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        uint16_t entry = 0;
        uint16_t value = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if (((value ^ entry) & 0x8000) != 0)
                entry = static_cast<uint16_t>((entry << 1) ^ 0x1021);
            else
                entry = static_cast<uint16_t>(entry << 1);
            value = static_cast<uint16_t>(value << 1);
        }
        table[i] = entry;
    }
    return table;
}

// One hex-dump line: a four-digit label and 16 bytes.
void DumpLine(const TraceOutput& trace, uint16_t id, int label, const uint8_t* b) {
    trace.Filtered(id,
                   "%04d : %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X "
                   "%02X %02X",
                   label, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                   b[12], b[13], b[14], b[15]);
}

}  // namespace

template <typename Params>
Result TesselLibrary::Loader(uint8_t port, uint8_t command, size_t paramLength, Params&& params,
                             uint32_t timeoutMs, uint16_t messageId, const char* name) {
    uint8_t* frame = loaderRequest_.data();
    std::memcpy(frame, kLoaderMagic, sizeof kLoaderMagic);
    frame[kLoaderCommandOffset] = command;
    frame[kLoaderSeparatorOffset] = kSeparatorChar;
    PutU32(frame + kLoaderLengthOffset, static_cast<uint32_t>(paramLength));
    params(frame + kLoaderHeaderSize);
    const std::span<const uint8_t> request(frame, kLoaderHeaderSize + paramLength);
    Result r = transport_.LoaderExchange(port, request, loaderReply_, timeoutMs, messageId);
    if (r != kOk) {
        trace_.Error("%s Error!(%d)", name, r);
        return r;
    }
    trace_.Filtered(messageId, "%s OK!", name);
    return kOk;
}

Result TesselLibrary::Load_IntoDownloadMode(uint8_t Port) {
    const Result r = core_.Run(
        Port, Operation::Load_IntoDownloadMode, [](RequestWriter&) { return kOk; },
        [](const Reply&) {
            return Decoded{true, kOk};
        },
        [] {});
    // Only an unbound serial library is reported. Every other outcome, a missing answer included,
    // becomes kOk, so kOk does not prove that the mode was entered; Load_InDownloadMode asks the
    // converter itself.
    return r == kSerialUnbound ? r : kOk;
}

Result TesselLibrary::Load_InDownloadMode(uint8_t Port) {
    os::LockGuard guard(core_.Lock());
    return Loader(
        Port, kLoaderInDownloadMode, 0, [](uint8_t*) {}, core_.traits().baseTimeoutMs,
        kIdLoadInDownloadMode, "Tessel_Load_InDownloadMode");
}

Result TesselLibrary::Load_TotalInDownloadModule(uint8_t* Count, uint8_t* Ports) {
    if (Count == nullptr || Ports == nullptr) return kInvalidArgument;
    std::array<Result, kLastPort + 1> opened{};
    for (unsigned port = kFirstPort; port <= kLastPort; ++port)
        opened[port] = ActiveModule(static_cast<uint8_t>(port));
    uint8_t count = 0;
    for (unsigned port = kFirstPort; port <= kLastPort; ++port) {
        if (opened[port] != kOk) continue;
        const uint8_t p = static_cast<uint8_t>(port);
        const Result check = Load_InDownloadMode(p);
        trace_.Filtered(kIdIdentification, "CheckRet: 0x%X", check);
        if (check == kOk) Ports[count++] = p;
        CloseModule(p);
    }
    *Count = count;
    return kOk;
}

Result TesselLibrary::Load_GetFirmwareInfo(uint8_t Port, char* Name, uint8_t* Year, uint8_t* Month,
                                           uint8_t* Day, uint8_t* Hour, uint8_t* Minute,
                                           uint8_t* Second, uint16_t* CRC, uint32_t* Size) {
    const void* outputs[] = {Name, Year, Month, Day, Hour, Minute, Second, CRC, Size};
    if (std::find(std::begin(outputs), std::end(outputs), nullptr) != std::end(outputs))
        return kInvalidArgument;
    // The outputs are filled under the lock, before another operation reuses the reply buffer.
    os::LockGuard guard(core_.Lock());
    const Result r = Loader(
        Port, kLoaderReadInfo, 0, [](uint8_t*) {}, core_.traits().baseTimeoutMs,
        kIdLoadGetFirmwareInfo, "Tessel_Load_GetFirmwareInfo");
    if (r != kOk) return r;
    const uint8_t* rec = loaderReply_.data() + kLoaderHeaderSize;
    const uint16_t id = kIdLoadGetFirmwareInfo;
    const uint8_t* name = rec + kInfoName;
    trace_.Filtered(id, "%c%c%c%c%c%c%c%c%c%c%c%c", name[0], name[1], name[2], name[3], name[4],
                    name[5], name[6], name[7], name[8], name[9], name[10], name[11]);
    trace_.Filtered(id, "Year:%d , Month:%d , Day:%d", rec[kInfoYear], rec[kInfoMonth],
                    rec[kInfoDay]);
    trace_.Filtered(id, "Hour:%d , Minute:%d , Sec:%d", rec[kInfoHour], rec[kInfoMinute],
                    rec[kInfoSecond]);
    const uint8_t* crc = rec + kInfoCrc;
    trace_.Filtered(id, "CRC_LSB:0x%X , CRC_MSB:0x%X", crc[0], crc[1]);
    const uint8_t* size = rec + kInfoImageSize;
    trace_.Filtered(id, "Size_LSB:0x%X , Size:0x%X , Size:0x%X , Size_MSB:0x%X", size[0], size[1],
                    size[2], size[3]);
    std::memcpy(Name, name, kFirmwareNameSize);
    *Year = rec[kInfoYear];
    *Month = rec[kInfoMonth];
    *Day = rec[kInfoDay];
    *Hour = rec[kInfoHour];
    *Minute = rec[kInfoMinute];
    *Second = rec[kInfoSecond];
    *CRC = GetU16(crc);
    *Size = GetU32(size);
    return kOk;
}

Result TesselLibrary::Load_SendFirmwareInfo(uint8_t Port, const char* Name, uint8_t Year,
                                            uint8_t Month, uint8_t Day, uint8_t Hour,
                                            uint8_t Minute, uint8_t Second, uint16_t CRC,
                                            uint32_t Size) {
    if (Name == nullptr) return kInvalidArgument;
    const uint16_t id = kIdLoadSendFirmwareInfo;
    os::LockGuard guard(core_.Lock());
    return Loader(
        Port, kLoaderWriteInfo, kFirmwareInfoSize,
        [&](uint8_t* rec) {
            std::memcpy(rec + kInfoName, Name, kFirmwareNameSize);
            rec[kInfoYear] = Year;
            rec[kInfoMonth] = Month;
            rec[kInfoDay] = Day;
            rec[kInfoHour] = Hour;
            rec[kInfoMinute] = Minute;
            rec[kInfoSecond] = Second;
            PutU16(rec + kInfoCrc, CRC);
            PutU32(rec + kInfoImageSize, Size);
            // The first 32 bytes of the 34-byte frame, in two rows.
            const uint8_t* frame = rec - kLoaderHeaderSize;
            DumpLine(trace_, id, 0, frame);
            DumpLine(trace_, id, 1, frame + kDumpBytes);
        },
        core_.traits().baseTimeoutMs * kWriteInfoTimeoutFactor, id, "Tessel_Load_SendFirmwareInfo");
}

Result TesselLibrary::Load_SendFirmwareData(uint8_t Port, uint16_t Block, const uint8_t* Data,
                                            uint16_t Length) {
    if (Length > 0 && Data == nullptr) return kInvalidArgument;
    if (Length > kMaxBlockData) return kRequestTooLong;
    const uint16_t id = kIdLoadSendFirmwareData;
    os::LockGuard guard(core_.Lock());
    return Loader(
        Port, kLoaderDataBlock, size_t{Length} + 2,
        [&](uint8_t* p) {
            PutU16(p, Block);
            if (Length > 0) std::memcpy(p + 2, Data, Length);
            for (size_t at = 0; at + kDumpBytes <= Length; at += kDumpBytes)
                DumpLine(trace_, id, Block, Data + at);
            trace_.Filtered(id, "DataLen: %d, CommandLen: %d", Length, Length + 12);
        },
        core_.traits().baseTimeoutMs * kDataBlockTimeoutFactor, id, "Tessel_Load_SendFirmwareData");
}

uint16_t TesselLibrary::Load_CalculatedCRC(const uint8_t* Data, uint32_t Length) {
    // Built on first use and kept; the initialisation of a local static is thread-safe.
    static const CrcTable table = BuildCrcTable();
    // Null data gives 0, the same value as an empty image.
    if (Data == nullptr) return 0;
    uint16_t crc = 0;
    // The top byte of crc, combined with the data byte, selects the entry. For the bytes 01 00,
    // the first step gives table[0x01] = 0x1021; the second gives table[0x10] ^ 0x2100 = 0x1231 ^
    // 0x2100 = 0x3331. Each call starts again from 0, so an image must be passed whole, not in
    // pieces.
    for (uint32_t i = 0; i < Length; ++i)
        crc = static_cast<uint16_t>(table[((crc >> 8) ^ Data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

}  // namespace fieldbus::devicenet::usb
