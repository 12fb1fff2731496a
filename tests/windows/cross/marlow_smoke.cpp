// Marlow.dll under Wine, bound by ordinal as the HMI driver binds it.
//   marlow_smoke read <com port> <node id> <index hex> <sub-index>
//       InitMaster, one SDO read and ShutdownMaster against a converter behind the port:
//       all three return RES_OK and the read delivers data.
//   marlow_smoke unload-open <com port>
//       InitMaster against a converter, then FreeLibrary without ShutdownMaster: the library
//       stays loaded while its reader runs, so the unload returns at once instead of waiting
//       for that reader under the loader lock.
//   marlow_smoke absent <com port>
//       a port with no device behind it: InitMaster returns RES_PORT_OPEN_FAILED and
//       ShutdownMaster RES_NOT_INITIALISED.
// Exit code 0 when every result is the expected one.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Marlow.h"

namespace {

template <typename Fn>
Fn Bind(HMODULE dll, WORD ordinal) {
    return reinterpret_cast<Fn>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)));
}

struct Marlow {
    decltype(&Marlow_GetVersion) getVersion;
    decltype(&Marlow_InitMaster) initMaster;
    decltype(&Marlow_ShutdownMaster) shutdownMaster;
    decltype(&Marlow_SDOReadData) sdoReadData;
};

int Usage() {
    std::printf(
        "usage: marlow_smoke read <com port> <node id> <index hex> <sub-index>\n"
        "       marlow_smoke unload-open <com port>\n"
        "       marlow_smoke absent <com port>\n");
    return 2;
}

bool Expect(const char* call, uint16_t got, uint16_t want) {
    std::printf("marlow_smoke: %s = %u%s\n", call, got, got == want ? "" : " (unexpected)");
    return got == want;
}

int ReadThroughConverter(const Marlow& m, uint8_t port, char** args) {
    auto node = static_cast<uint8_t>(std::atoi(args[0]));
    auto index = static_cast<uint16_t>(std::strtoul(args[1], nullptr, 16));
    auto subIndex = static_cast<uint8_t>(std::atoi(args[2]));
    if (!Expect("InitMaster", m.initMaster(port, 0, 0, 1), RES_OK)) return 1;
    std::array<uint8_t, 1023> data{};
    uint32_t length = 0;
    bool ok = Expect("SDOReadData",
                     m.sdoReadData(port, node, index, subIndex, &length, data.data(), 1), RES_OK);
    std::printf("marlow_smoke: node %u object 0x%04X/%u, %u bytes:", node, index, subIndex, length);
    for (uint32_t i = 0; i < length && i < data.size(); ++i) std::printf(" %02X", data[i]);
    std::printf("\n");
    ok = ok && length > 0;
    return Expect("ShutdownMaster", m.shutdownMaster(port), RES_OK) && ok ? 0 : 1;
}

int NoDeviceBehindThePort(const Marlow& m, uint8_t port) {
    bool ok = Expect("InitMaster", m.initMaster(port, 0, 0, 1), RES_PORT_OPEN_FAILED);
    return Expect("ShutdownMaster", m.shutdownMaster(port), RES_NOT_INITIALISED) && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool read = argc == 6 && std::strcmp(argv[1], "read") == 0;
    bool absent = argc == 3 && std::strcmp(argv[1], "absent") == 0;
    bool unloadOpen = argc == 3 && std::strcmp(argv[1], "unload-open") == 0;
    if (!read && !absent && !unloadOpen) return Usage();
    auto port = static_cast<uint8_t>(std::atoi(argv[2]));

    HMODULE dll = LoadLibraryA("Marlow.dll");
    if (dll == nullptr) {
        std::printf("marlow_smoke: Marlow.dll not found\n");
        return 1;
    }
    Marlow m{Bind<decltype(&Marlow_GetVersion)>(dll, 1), Bind<decltype(&Marlow_InitMaster)>(dll, 3),
             Bind<decltype(&Marlow_ShutdownMaster)>(dll, 4),
             Bind<decltype(&Marlow_SDOReadData)>(dll, 18)};
    if (m.getVersion == nullptr || m.initMaster == nullptr || m.shutdownMaster == nullptr ||
        m.sdoReadData == nullptr) {
        std::printf("marlow_smoke: an ordinal of Marlow.dll is missing\n");
        return 1;
    }
    std::printf("marlow_smoke: Marlow version %u, COM%u\n", m.getVersion(), port);
    if (unloadOpen) {
        if (!Expect("InitMaster", m.initMaster(port, 0, 0, 1), RES_OK)) return 1;
        FreeLibrary(dll);
        std::printf("marlow_smoke: FreeLibrary returned with the port open\n");
        return 0;
    }
    int result = read ? ReadThroughConverter(m, port, argv + 3) : NoDeviceBehindThePort(m, port);
    FreeLibrary(dll);
    return result;
}
