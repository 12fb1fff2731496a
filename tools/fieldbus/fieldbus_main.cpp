// The fieldbus command: one subcommand per library, each using a real device when given one
// (--port N) and otherwise the simulated world started in this process. --slot N runs the
// CANopen commands through the slot-module library instead (the module in slot N).
//
//   fieldbus canopen sdo-read NODE INDEX SUB [--port N | --slot N] [--eds FILE]
//   fieldbus canopen sdo-write NODE INDEX SUB HEXBYTES [--port N | --slot N] [--eds FILE]
//   fieldbus canopen nmt NODE STATE [--port N | --slot N]
//   fieldbus devicenet io
//   fieldbus powermeter list | read METER INDEX | record METER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Marlow.h"
#include "QuorraW_API.h"
#include "tools/fieldbus/canopen_session.h"
#include "tools/fieldbus/devicenet_command.h"
#include "tools/fieldbus/powermeter_command.h"
#include "tools/fieldbus/slot_session.h"

using fieldbus::tools::CanopenSession;
using fieldbus::tools::CanopenSessionOptions;
using fieldbus::tools::ResultName;

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage:\n"
        "  fieldbus canopen sdo-read NODE INDEX SUB [--port N | --slot N] [--eds FILE]\n"
        "  fieldbus canopen sdo-write NODE INDEX SUB HEXBYTES [--port N | --slot N] [--eds FILE]\n"
        "  fieldbus canopen nmt NODE STATE [--port N | --slot N] [--eds FILE]\n"
        "  fieldbus devicenet io   (a DeviceNet master session on the simulated controller)\n"
        "  fieldbus powermeter list | read METER INDEX | record METER   (simulated gateway)\n"
        "Numbers may be decimal or 0x-hex. Without --port the simulated converter runs in\n"
        "this process with the node on its bus (from --eds FILE, or a minimal node). With\n"
        "--slot N (0 to 7) the slot-module library is used; an empty slot gets the simulated\n"
        "CANopen master module.\n");
    return 2;
}

// Comparing end with text refuses input without digits, the empty string included, which strtoul
// would otherwise report as 0. Base 0 accepts "0x1018" and "4120" as the same index and reads a
// leading 0 as octal. out is written even when the result is false.
bool Number(const char* text, unsigned long max, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text, &end, 0);
    return end != text && *end == '\0' && out <= max;
}

// Two digits make one byte, in the order typed: "6400" gives 64 00. An odd count is refused, and
// so is a 0x prefix, because strtoul stops at the x. An empty text is valid and gives no bytes. On
// failure out may already hold the bytes before the bad pair.
bool HexBytes(const std::string& text, std::vector<uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const unsigned long v = std::strtoul(pair, &end, 16);
        if (*end != '\0') return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

void PrintBytes(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) std::printf("%02X", data[i]);
    std::printf("\n");
}

// The CANopen functions the commands use, of the serial or the slot-module library.
struct CanopenCalls {
    const char* prefix;
    uint16_t(FIELDBUS_CALL* AddNode)(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t);
    uint16_t(FIELDBUS_CALL* SDOReadData)(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t*, uint8_t*,
                                         uint8_t);
    uint16_t(FIELDBUS_CALL* SDOWriteData)(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t,
                                          const uint8_t*, uint16_t*, uint8_t*, uint8_t);
    uint16_t(FIELDBUS_CALL* NMTChangeState)(uint8_t, uint8_t, uint8_t, uint8_t);
};
constexpr CanopenCalls kSerialCalls{"Marlow", &Marlow_AddNode, &Marlow_SDOReadData,
                                    &Marlow_SDOWriteData, &Marlow_NMTChangeState};
constexpr CanopenCalls kSlotCalls{"Quorra", &Quorra_AddNode, &Quorra_SDOReadData,
                                  &Quorra_SDOWriteData, &Quorra_NMTChangeState};

int Canopen(std::vector<std::string> args) {
    CanopenSessionOptions options;
    int slot = -1;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        unsigned long v = 0;
        if (args[i] == "--port" && i + 1 < args.size() && Number(args[i + 1].c_str(), 255, v) &&
            v > 0) {
            options.realPort = static_cast<int>(v);
            ++i;
        } else if (args[i] == "--slot" && i + 1 < args.size() &&
                   Number(args[i + 1].c_str(), 7, v)) {
            slot = static_cast<int>(v);
            ++i;
        } else if (args[i] == "--eds" && i + 1 < args.size()) {
            options.edsForNode = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() < 2) return Usage();
    const std::string command = positional[0];
    unsigned long node = 0;
    if (!Number(positional[1].c_str(), 127, node) || node == 0) return Usage();
    options.node = static_cast<uint8_t>(node);

    const CanopenCalls& calls = slot >= 0 ? kSlotCalls : kSerialCalls;
    std::unique_ptr<CanopenSession> serial;
    std::unique_ptr<fieldbus::tools::SlotSession> slotSession;
    uint8_t port = 0;
    if (slot >= 0) {
        slotSession = std::make_unique<fieldbus::tools::SlotSession>(
            static_cast<uint8_t>(slot), options.node, options.edsForNode);
        if (!slotSession->Open()) return 1;
        port = slotSession->Slot();
    } else {
        serial = std::make_unique<CanopenSession>(options);
        if (!serial->Open()) return 1;
        port = serial->Port();
    }
    uint16_t r = calls.AddNode(port, options.node, 1, 0, 0, 1);
    if (r != RES_OK) {
        std::printf("%s_AddNode -> %s\n", calls.prefix, ResultName(r).c_str());
        return 1;
    }

    unsigned long index = 0, sub = 0;
    if (command == "sdo-read" && positional.size() == 4 &&
        Number(positional[2].c_str(), 0xFFFF, index) && Number(positional[3].c_str(), 0xFF, sub)) {
        uint32_t length = 0;
        static uint8_t data[1024];
        r = calls.SDOReadData(port, options.node, static_cast<uint16_t>(index),
                              static_cast<uint8_t>(sub), &length, data, 1);
        std::printf("%s_SDOReadData(node %lu, 0x%04lX sub %lu) -> %s\n", calls.prefix, node, index,
                    sub, ResultName(r).c_str());
        if (r == RES_OK && length < 1024) {
            std::printf("%u bytes: ", length);
            PrintBytes(data, length);
        } else if (r == RES_OK) {
            std::printf("%u bytes, in the segment file (read with %s_SDOReadFile)\n", length,
                        calls.prefix);
        } else if (r == RES_SDO_ABORT) {
            std::printf("abort code 0x%08X\n",
                        data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24));
        }
        return r == RES_OK ? 0 : 1;
    }
    std::vector<uint8_t> bytes;
    if (command == "sdo-write" && positional.size() == 5 &&
        Number(positional[2].c_str(), 0xFFFF, index) && Number(positional[3].c_str(), 0xFF, sub) &&
        HexBytes(positional[4], bytes)) {
        uint16_t respLen = 0;
        uint8_t resp[248];
        r = calls.SDOWriteData(port, options.node, static_cast<uint16_t>(index),
                               static_cast<uint8_t>(sub), static_cast<uint32_t>(bytes.size()),
                               bytes.data(), &respLen, resp, 1);
        std::printf("%s_SDOWriteData(node %lu, 0x%04lX sub %lu, %zu bytes) -> %s\n", calls.prefix,
                    node, index, sub, bytes.size(), ResultName(r).c_str());
        return r == RES_OK ? 0 : 1;
    }
    unsigned long state = 0;
    if (command == "nmt" && positional.size() == 3 && Number(positional[2].c_str(), 0xFF, state)) {
        r = calls.NMTChangeState(port, options.node, static_cast<uint8_t>(state), 1);
        std::printf("%s_NMTChangeState(node %lu, 0x%02lX) -> %s\n", calls.prefix, node, state,
                    ResultName(r).c_str());
        return r == RES_OK ? 0 : 1;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "canopen") == 0) return Canopen(args);
    if (std::strcmp(argv[1], "devicenet") == 0 && args.size() == 1 && args[0] == "io")
        return fieldbus::tools::DevicenetIo();
    if (std::strcmp(argv[1], "powermeter") == 0) return fieldbus::tools::Powermeter(args);
    return Usage();
}
