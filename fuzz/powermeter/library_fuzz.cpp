// Feeds SableW_PM's logic arbitrary gateway replies and arbitrary dual-port memory (meter-ID list
// and meter records), in virtual time. Output buffers are allocated at exactly their documented
// sizes, so any write past them is caught; every operation must return.
//
// Input: byte 0 picks the operation, byte 1 the slot (low nibble, 0 to 15: 8 and above name no
// slot) and faults (bit 4: the gateway is silent; bit 5: its first reply comes with the 500 ms
// poll), byte 2 the meter ID, byte 3 the value index, bytes 4 and 5 the length R of the reply
// that follow, then R reply bytes; the rest is laid into the memory from the list's count
// (offset 6750, 46 bytes), then from offset 0 (the records).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "powermeter/gateway_library.h"
#include "tests/support/slot_driver_fakes.h"

namespace {

using namespace fieldbus;
using fieldbus::testing::Bytes;

constexpr size_t kListBytes = 1 + SABLEPM_MAX_METERS;

struct World {
    testing::VirtualClock clock{0};
    testing::FakeSlotDriver driver{clock};
    powermeter::GatewayLibrary library{driver, clock};
};

void RunOperation(powermeter::GatewayLibrary& library, uint8_t op, uint8_t slot, uint8_t meter,
                  uint16_t index) {
    std::vector<uint8_t> ids(SABLEPM_MAX_METER_IDS);
    std::vector<uint8_t> slots(SABLEPM_MAX_SLOTS);
    std::vector<uint8_t> bytes(SABLEPM_RECORD_DATA_SIZE);
    std::vector<float> values(SABLEPM_VALUE_COUNT);
    std::vector<uint8_t> time(4);
    uint8_t count = 0, byte = 0;
    uint16_t length = 0;
    uint32_t value = 0;
    switch (op % 19) {
        case 0:
            library.TotalModule(&count, slots.data());
            break;
        case 1:
            library.ActiveModule(slot);
            break;
        case 2:
            library.CloseModule(slot);
            break;
        case 3:
            library.ResetFirmware(slot);
            break;
        case 4:
            library.GetDLLVersion();
            break;
        case 5:
            library.GetFirmwareVersion(slot);
            break;
        case 6:
            library.SetPMIDs(slot, meter, ids.data());
            break;
        case 7:
            library.GetPMIDs(slot, &count, ids.data());
            break;
        case 8:
            library.SetBaudRate(slot, meter);
            break;
        case 9:
            library.GetBaudRate(slot, &byte);
            break;
        case 10:
            library.SetAutoRespTime(slot, 0x01020304u * meter);
            break;
        case 11:
            library.GetAutoRespTime(slot, time.data());
            break;
        case 12:
            library.GetCANStatus(slot, &byte);
            break;
        case 13:
            library.StartAutoResp(slot);
            break;
        case 14:
            library.StopAutoResp(slot);
            break;
        case 15:
            library.GetPowerMeterStatus(slot, meter, &byte);
            break;
        case 16:
            library.ReadData(slot, meter, index, &value);
            break;
        case 17:
            library.ReadAllData_BYTE(slot, meter, &length, bytes.data());
            break;
        case 18:
            library.ReadAllData_FLOAT(slot, meter, &length, values.data());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t op = data[0];
    const uint8_t slot = data[1] & 0x0F;
    const bool silent = (data[1] & 0x10) != 0;
    const bool late = (data[1] & 0x20) != 0;
    const uint8_t meter = data[2];
    const uint16_t index = data[3];
    size_t at = 6;
    size_t replyLength = static_cast<size_t>(data[4] | (data[5] << 8));
    if (replyLength > size - at) replyLength = size - at;
    const Bytes reply(data + at, data + at + replyLength);
    at += replyLength;

    auto world = std::make_unique<World>();
    if (!silent) world->driver.answer = [&](std::span<const uint8_t>) { return reply; };
    if (late) world->driver.replyDelays = {powermeter::kCommandTimeoutMs};
    if (slot < SABLE_SLOT_COUNT) {
        const size_t list = std::min(kListBytes, size - at);
        world->driver.Poke(slot, powermeter::kCountOffset, Bytes(data + at, data + at + list));
        at += list;
        world->driver.Poke(slot, 0, Bytes(data + at, data + size));
    }
    RunOperation(world->library, op, slot, meter, index);
    // A meter-data call after every operation: the map as the operation left it.
    RunOperation(world->library, 18, slot, meter, index);
    return 0;
}
