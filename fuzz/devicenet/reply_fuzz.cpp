// Feeds arbitrary reply frames to the decoding of every DeviceNet operation. Output buffers are
// allocated at exactly the documented sizes, so any write past them is caught.
//
// Input: byte 0 picks the operation, byte 1 the build (reply buffer 1024 or 519 bytes) and
// whether the exchange fails; the rest is the reply the transport delivers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicenet/core/core.h"

namespace {

using namespace fieldbus::devicenet;

// Stands in for the device link: it ignores the slot, the command, the timeout and the operation,
// so whatever request the core builds gets the same fuzzed reply. It borrows the input bytes
// without copying them, so it must not outlive the input.
class ReplayTransport final : public Transport {
  public:
    ReplayTransport(const uint8_t* data, size_t size, bool fail)
        : data_(data), size_(size), fail_(fail) {}
    Result ExchangeCommand(uint8_t, std::span<const uint8_t>, std::span<uint8_t> reply, uint16_t,
                           Operation) override {
        if (fail_) return kNoReply;
        // The copy is bounded on both sides: 2000 input bytes against a 519-byte span deliver 519,
        // and a shorter input leaves the rest of the span as the caller had it.
        size_t n = size_ < reply.size() ? size_ : reply.size();
        for (size_t i = 0; i < n; ++i) reply[i] = data_[i];
        // The result is worked out from the reply bytes themselves, so the input also steers which
        // replies count as errors.
        return ReplyResult(reply);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    bool fail_;
};

// The last value is the reply capacity, which sizes both the output buffers and the listing arrays
// below.
constexpr BuildTraits kSlotTraits{300, 17, false, kBufferSize};
constexpr BuildTraits kUsbTraits{1000, 304, true, 519};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both control bytes must be present; an input of exactly two bytes is valid and delivers an
    // empty reply.
    if (size < 2) return 0;
    // Bit 0 of byte 1 picks the build and bit 1 the failing exchange, so 0x03 is the USB build
    // without a reply; the other bits have no effect.
    const bool usb = (data[1] & 1) != 0;
    ReplayTransport transport(data + 2, size - 2, (data[1] & 2) != 0);
    Diagnostics diagnostics;
    const BuildTraits& traits = usb ? kUsbTraits : kSlotTraits;
    Core core(traits, transport, diagnostics);

    // What a full reply holds after its header. A heap block of exactly this size lets a memory
    // checker such as AddressSanitizer report a write even one byte too far, which a larger buffer
    // would hide.
    const size_t dataCapacity = traits.replyCapacity - kHeaderSize;
    std::vector<uint8_t> buffer(dataCapacity);
    // Arrays of the listing operations: exactly the records one reply of the build carries.
    const auto records = [&](size_t recordSize) {
        return RecordsPerReply(traits.replyCapacity, recordSize);
    };
    // Each listing spreads a record over parallel arrays, one element per record in each. The
    // first array fixes the count and the others copy its size, so it has to be declared first.
    std::vector<uint8_t> scanA(records(kScanListRecordSize)), scanB(scanA.size());
    std::vector<uint16_t> scanC(scanA.size()), scanD(scanA.size()), scanE(scanA.size());
    std::vector<uint8_t> connA(records(kConnectionRecordSize));
    std::vector<uint16_t> connB(connA.size()), connC(connA.size()), connD(connA.size());
    std::vector<uint8_t> searchA(records(kSearchRecordSize)), searchB(searchA.size());
    std::vector<uint16_t> searchC(searchA.size()), searchD(searchA.size());
    const uint16_t words[1] = {1};
    uint16_t length = 0;
    // Calls that pass `in` with a length give 4, which must stay in step with this array or the
    // core would be told to read past it.
    const uint8_t in[4] = {1, 2, 3, 4};

    // The modulus must equal the number of cases, here 0 to 33, as there is no default: byte 35
    // runs case 1, and a new case 34 would stay unreached until the modulus is raised. Results are
    // dropped because any result is acceptable; only memory errors, crashes and hangs count.
    switch (data[0] % 34) {
        case 0:
            core.GetFirmwareVersion(0);
            break;
        case 1:
            core.SetMasterMACID(0, 1);
            break;
        case 2:
            core.GetMasterMACID(0);
            break;
        case 3:
            core.SetBaudRate(0, 1);
            break;
        case 4:
            core.GetBaudRate(0);
            break;
        case 5:
            core.GetMasterStatus(0);
            break;
        case 6:
            core.GetSlaveStatus(0, 1);
            break;
        case 7:
            core.StartDevice(0, 1);
            break;
        case 8:
            core.StopDevice(0, 1);
            break;
        case 9:
            core.StartAllDevice(0);
            break;
        case 10:
            core.StopAllDevice(0);
            break;
        case 11:
            core.AddDevice(0, 1, 2);
            break;
        case 12:
            core.RemoveDevice(0, 1);
            break;
        case 13:
            core.AddIOConnection(0, 1, 1, 2, 3, 4);
            break;
        case 14:
            core.RemoveIOConnection(0, 1, 1);
            break;
        case 15:
            core.ClearAllConfig(0);
            break;
        case 16:
            // Uses the connection arrays, not the scan-list ones, because the capacity must follow
            // the size of the record this operation decodes.
            core.GetDeviceInfoFromScanList(0, 1, &length, connA.data(), connB.data(), connC.data(),
                                           connD.data());
            break;
        case 17:
            core.GetScanList(0, &length, scanA.data(), scanB.data(), scanC.data(), scanD.data(),
                             scanE.data());
            break;
        case 18:
            core.ImportEEPROM(0, 1, in, in, words, words, words);
            break;
        case 19:
            core.ReadInputData(0, 1, 1, &length, buffer.data());
            break;
        case 20:
            core.WriteOutputData(0, 1, 1, 4, in);
            break;
        case 21:
            core.ReadbackOutputData(0, 1, 1, &length, buffer.data());
            break;
        case 22:
            core.GetAttribute(0, 1, 1, 1, 1);
            break;
        case 23:
            // Runs on a fresh core without the request that would come before it in normal use, as
            // do the other calls that ask for the outcome of an earlier request.
            core.IsGetAttributeOK(0, 1);
            break;
        case 24:
            core.GetAttributeValue(0, 1, &length, buffer.data());
            break;
        case 25:
            core.SetAttribute(0, 1, 1, 1, 1, 4, in);
            break;
        case 26:
            core.IsSetAttributeOK(0, 1);
            break;
        case 27:
            core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 4, in);
            break;
        case 28:
            core.IsExplicitMSGRespOK(0, 1);
            break;
        case 29:
            core.GetExplicitMSGRespValue(0, 1, &length, buffer.data());
            break;
        case 30:
            core.SearchAllDevices(0);
            break;
        case 31:
            core.SearchSpecificDevice(0, 4, in);
            break;
        case 32:
            core.IsSearchOK(0);
            break;
        case 33:
            core.GetSearchedDevices(0, &length, searchA.data(), searchB.data(), searchC.data(),
                                    searchD.data());
            break;
    }
    return 0;
}
