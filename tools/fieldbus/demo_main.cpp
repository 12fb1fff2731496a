// The demo: a CANopen master session through libMarlow.so, against the simulated converter
// (or a real one with --port N): start the master, add and start a node, SDO reads and writes,
// a transmit PDO whose data change, an emergency through the callback, shut down.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Marlow.h"
#include "tools/fieldbus/canopen_session.h"

using fieldbus::tools::CanopenSession;
using fieldbus::tools::CanopenSessionOptions;
using fieldbus::tools::ResultName;

namespace {

std::atomic<int> gEmcyCount{0};

void FIELDBUS_CALL OnEmcy() {
    uint8_t ifNo = 0, node = 0, bytes[8];
    while (Marlow_GetEMCYData(&ifNo, &node, bytes) == RES_OK) {
        std::printf("  EMCY callback: COM%u node %u error code 0x%04X register 0x%02X\n", ifNo,
                    node, bytes[0] | (bytes[1] << 8), bytes[2]);
        ++gEmcyCount;
    }
}

void Step(const char* what, uint16_t result) {
    std::printf("%-58s -> %s\n", what, ResultName(result).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    CanopenSessionOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            options.realPort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--node") == 0 && i + 1 < argc) {
            options.node = static_cast<uint8_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: fieldbus-demo [--port N] [--node ID]\n");
            return 2;
        }
    }
    std::printf("Marlow library version %u\n", Marlow_GetVersion());
    CanopenSession session(options);
    if (!session.Open()) return 1;
    const uint8_t port = session.Port();
    const uint8_t node = options.node;

    if (auto* converter = session.Converter()) {
        // The simulated node gets a process value mapped into its first transmit PDO.
        auto fw = converter->Firmware();
        fw->Node(node)->Dictionary().DefineNumber(
            0x6000, 1, fieldbus::sim::canopen::datatype::kUnsigned16,
            fieldbus::sim::canopen::AccessType::ReadWriteInput, 0, true);
    }

    uint16_t version = 0;
    Step("Marlow_GetFirmwareVersion", Marlow_GetFirmwareVersion(port, &version, 1));
    std::printf("  firmware version 0x%04X\n", version);
    Step("Marlow_AddNode (checked: the node must answer)", Marlow_AddNode(port, node, 1, 0, 0, 1));
    Step("Marlow_NMTChangeState (start)", Marlow_NMTChangeState(port, node, 0x01, 1));

    uint32_t length = 0;
    uint8_t data[1024] = {};
    Step("Marlow_SDOReadData 0x1018 sub 4 (serial number)",
         Marlow_SDOReadData(port, node, 0x1018, 4, &length, data, 1));
    if (length == 4)
        std::printf("  serial number %u\n",
                    data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24));
    std::memset(data, 0, sizeof data);
    Step("Marlow_SDOReadData 0x1008 (device name)",
         Marlow_SDOReadData(port, node, 0x1008, 0, &length, data, 1));
    std::printf("  device name \"%.*s\"\n", static_cast<int>(length),
                reinterpret_cast<char*>(data));
    const uint8_t heartbeat[] = {100, 0};
    uint16_t respLen = 0;
    uint8_t resp[248];
    Step("Marlow_SDOWriteData 0x1017 = 100 ms (heartbeat)",
         Marlow_SDOWriteData(port, node, 0x1017, 0, 2, heartbeat, &respLen, resp, 1));
    Step("Marlow_SDOReadData 0x2FFF (no such object)",
         Marlow_SDOReadData(port, node, 0x2FFF, 0, &length, data, 1));
    if (length == 4)
        std::printf("  abort code 0x%08X\n",
                    data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24));

    const uint16_t tpdo = static_cast<uint16_t>(0x180 + node);
    const uint32_t mapping[] = {0x60000110};
    Step("Marlow_InstallPDO_List (transmit PDO 1, event-driven)",
         Marlow_InstallPDO_List(port, node, tpdo, 1, 1, 254, 0, 1, mapping, 1));
    if (auto* converter = session.Converter()) converter->Firmware()->AnimatePdo(tpdo, 20);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        uint8_t isNew = 0, len = 0, pdo[8] = {};
        const uint16_t r = Marlow_GetPDOLastData(port, tpdo, &isNew, &len, pdo, 1);
        std::printf("%-58s -> %s", "Marlow_GetPDOLastData", ResultName(r).c_str());
        if (r == RES_OK) std::printf(", %u bytes, value %u", len, pdo[0] | (pdo[1] << 8));
        std::printf("\n");
    }

    Step("Marlow_InstallEMCYISR", Marlow_InstallEMCYISR(port, &OnEmcy));
    if (auto* converter = session.Converter())
        converter->Firmware()->RaiseEmcy(node, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0});
    for (int i = 0; i < 200 && gEmcyCount.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (gEmcyCount.load() == 0) std::printf("  no emergency arrived\n");
    Step("Marlow_RemoveEMCYISR", Marlow_RemoveEMCYISR(port));
    std::printf("done\n");
    return 0;
}
