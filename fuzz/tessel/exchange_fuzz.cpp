// Arbitrary device bytes as the answer to Tessel's two exchanges: the DeviceNet command exchange
// (header, then data or error code) behind a data operation, the identification check and the
// debug window, and the loader exchange behind the firmware information read. The serial
// library is an in-memory one serving the input; output buffers have exactly their documented
// sizes, so any read or write past the 519-byte reply buffer or an output is caught.
//
// Input: byte 0 picks the operation; the rest is what the device sends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel.h"
#include "devicenet/usb/tessel_library.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace fieldbus::devicenet::usb;

const uint8_t* device = nullptr;
size_t left = 0;

uint16_t FIELDBUS_CALL Open(uint8_t, uint32_t, uint8_t, uint8_t, uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Close(uint8_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Send(uint8_t, const uint8_t*, uint32_t) noexcept {
    return 0;
}
uint16_t FIELDBUS_CALL Receive(uint8_t, uint8_t* buffer, uint32_t, uint32_t count,
                               uint16_t* elapsed) noexcept {
    if (elapsed != nullptr) *elapsed = 0;
    const size_t n = count < left ? count : left;
    for (size_t i = 0; i < n; ++i) buffer[i] = device[i];
    device += n;
    left -= n;
    return n == count ? 0 : 7;
}
uint32_t FIELDBUS_CALL Waiting(uint8_t) noexcept {
    return 0;  // nothing is dropped before the send: the device's bytes are all the reply
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static SerialBinding serial(SerialFunctions{&Open, &Close, &Send, &Receive, &Waiting});
    static TraceOutput trace;
    static fieldbus::test::VirtualClock clock;  // the loader's pause costs no real time
    static TesselLibrary library(serial, trace, clock);
    device = data + 1;
    left = size - 1;

    std::vector<uint8_t> buffer(TESSEL_MAX_REPLY_DATA);
    std::vector<uint16_t> words(TESSEL_DEBUG_WINDOW_WORDS);
    std::vector<uint8_t> a(TESSEL_MAX_SCAN_LIST_RECORDS), b(TESSEL_MAX_SCAN_LIST_RECORDS);
    std::vector<uint16_t> c(TESSEL_MAX_SCAN_LIST_RECORDS), d(TESSEL_MAX_SCAN_LIST_RECORDS),
        e(TESSEL_MAX_SCAN_LIST_RECORDS);
    uint16_t length = 0;
    std::vector<char> name(TESSEL_FIRMWARE_NAME_SIZE);
    uint8_t year, month, day, hour, minute, second;
    uint16_t crc;
    uint32_t imageSize;
    switch (data[0] % 7) {
        case 0:
            library.Commands().ReadInputData(1, 1, 1, &length, buffer.data());
            break;
        case 1:
            library.Commands().GetExplicitMSGRespValue(1, 1, &length, buffer.data());
            break;
        case 2:
            library.Commands().GetScanList(1, &length, a.data(), b.data(), c.data(), d.data(),
                                           e.data());
            break;
        case 3:
            library.CheckModule(1);
            break;
        case 4:
            library.GetFirmDebugWnd(1, &length, words.data());
            break;
        case 5:
            library.Load_GetFirmwareInfo(1, name.data(), &year, &month, &day, &hour, &minute,
                                         &second, &crc, &imageSize);
            break;
        case 6:
            library.Load_InDownloadMode(1);
            break;
    }
    return 0;
}
