// fieldbus devicenet io: a DeviceNet master session through libDorvan_CE.so against the
// simulated controller: a DeviceNet master module in slot 1 with a loopback slave (MAC ID 10)
// that answers each output byte plus one. Configure, start, exchange polled I/O, close.
#include "tools/fieldbus/devicenet_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dorvan.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/sable/sable_control.h"

namespace fieldbus::tools {

namespace {

constexpr uint8_t kSlot = 1;
constexpr uint8_t kSlaveMac = 10;
constexpr uint8_t kMasterMac = 0;
// The text of the step that sets it names 500 kbit/s literally, so change both together.
constexpr uint8_t kBaud500k = 2;
// Shared by the slave, the connection and the output buffer, which have to agree on the size.
constexpr uint16_t kIoBytes = 4;

void Step(const char* what, uint16_t result) {
    std::printf("%-52s -> %u\n", what, result);
}

void PrintBytes(const char* what, const uint8_t* data, uint16_t length) {
    std::printf("  %s:", what);
    for (uint16_t i = 0; i < length; ++i) std::printf(" %02X", data[i]);
    std::printf("\n");
}

}  // namespace

int DevicenetIo() {
    namespace dnet = sim::devicenet;
    sim::sable::ResetBackplane();
    auto module = std::make_shared<dnet::DevicenetMasterModule>();
    dnet::SimulatedSlave slave;
    slave.macId = kSlaveMac;
    slave.loopback = true;
    slave.connections = {{dnet::kPolled, {kIoBytes, kIoBytes}}};
    module->AttachSlave(slave);
    sim::sable::InsertModule(kSlot, module);
    std::printf(
        "simulated controller: DeviceNet master module in slot %u, loopback slave MAC ID %u\n",
        kSlot, kSlaveMac);

    uint8_t count = 0, slots[8] = {};
    Step("Dorvan_TotalDorvanModule", Dorvan_TotalDorvanModule(&count, slots));
    std::printf("  %u module(s), first in slot %u\n", count, count > 0 ? slots[0] : 0);
    uint16_t r = Dorvan_ActiveModule(kSlot);
    Step("Dorvan_ActiveModule", r);
    if (r != DNET_RES_OK) return 1;
    Step("Dorvan_SetMasterMACID", Dorvan_SetMasterMACID(kSlot, kMasterMac));
    Step("Dorvan_SetBaudRate (500 kbit/s)", Dorvan_SetBaudRate(kSlot, kBaud500k));
    Step("Dorvan_AddDevice", Dorvan_AddDevice(kSlot, kSlaveMac, 0));
    Step("Dorvan_AddIOConnection (polled, 4 in, 4 out)",
         Dorvan_AddIOConnection(kSlot, kSlaveMac, dnet::kPolled, kIoBytes, kIoBytes, 10));
    Step("Dorvan_StartAllDevice", Dorvan_StartAllDevice(kSlot));

    const uint8_t out[kIoBytes] = {0x10, 0x20, 0x30, 0x40};
    Step("Dorvan_WriteOutputData",
         Dorvan_WriteOutputData(kSlot, kSlaveMac, dnet::kPolled, kIoBytes, out));
    PrintBytes("written", out, kIoBytes);
    uint8_t in[DORVAN_MAX_REPLY_DATA] = {};
    uint16_t length = 0;
    for (int i = 0; i < 50; ++i) {
        r = Dorvan_ReadInputData(kSlot, kSlaveMac, dnet::kPolled, &length, in);
        if (r == DNET_RES_OK && length == kIoBytes && in[0] == out[0] + 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Step("Dorvan_ReadInputData", r);
    PrintBytes("read back (the slave answers each byte plus one)", in, length);
    Step("Dorvan_CloseModule", Dorvan_CloseModule(kSlot));
    return r == DNET_RES_OK ? 0 : 1;
}

}  // namespace fieldbus::tools
