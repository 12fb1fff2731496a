// PellamU.dll under Wine, bound by ordinal as the HMI driver binds it, over the simulated boards
// of Kestrel.dll (FIELDBUS_SIM_PCI_BOARDS=1, FIELDBUS_SIM_PCI_NODES=5), which PellamU.dll in turn
// binds by ordinal.
//   pellam_smoke read     InitMaster, AddNode, one SDO read of node 5 and ShutdownMaster on
//                         board 0: all RES_OK, the read delivers data; board 16 is refused.
//   pellam_smoke unload-open
//                         InitMaster, then FreeLibrary without ShutdownMaster: the library stays
//                         loaded while its board is open, so the unload returns at once.
// Exit code 0 when every result is the expected one.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "PellamU.h"

namespace {

template <typename Fn>
Fn Bind(HMODULE dll, WORD ordinal) {
    return reinterpret_cast<Fn>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)));
}

struct Pellam {
    decltype(&Pellam_GetVersion) getVersion;
    decltype(&Pellam_InitMaster) initMaster;
    decltype(&Pellam_AddNode) addNode;
    decltype(&Pellam_ShutdownMaster) shutdownMaster;
    decltype(&Pellam_SDOReadData) sdoReadData;
    decltype(&Pellam_TotalBoard) totalBoard;
};

bool Expect(const char* call, uint16_t got, uint16_t want) {
    std::printf("pellam_smoke: %s = %u%s\n", call, got, got == want ? "" : " (unexpected)");
    return got == want;
}

int ReadFromBoard(const Pellam& p) {
    bool ok = Expect("TotalBoard", p.totalBoard(), 1);
    ok = Expect("InitMaster(16)", p.initMaster(16, 0, 5, 1), RES_INVALID_PORT) && ok;
    if (!Expect("InitMaster", p.initMaster(0, 0, 5, 1), RES_OK)) return 1;
    ok = Expect("AddNode", p.addNode(0, 5, 0, 0, 0, 1), RES_OK) && ok;
    std::array<uint8_t, 1023> data{};
    uint32_t length = 0;
    ok = Expect("SDOReadData", p.sdoReadData(0, 5, 0x1018, 1, &length, data.data(), 1), RES_OK) &&
         ok && length > 0;
    return Expect("ShutdownMaster", p.shutdownMaster(0), RES_OK) && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool read = argc == 2 && std::strcmp(argv[1], "read") == 0;
    const bool unloadOpen = argc == 2 && std::strcmp(argv[1], "unload-open") == 0;
    if (!read && !unloadOpen) {
        std::printf("usage: pellam_smoke read | unload-open\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA("PellamU.dll");
    if (dll == nullptr) {
        std::printf("pellam_smoke: PellamU.dll not found\n");
        return 1;
    }
    Pellam p{Bind<decltype(&Pellam_GetVersion)>(dll, 1),
             Bind<decltype(&Pellam_InitMaster)>(dll, 2),
             Bind<decltype(&Pellam_AddNode)>(dll, 3),
             Bind<decltype(&Pellam_ShutdownMaster)>(dll, 4),
             Bind<decltype(&Pellam_SDOReadData)>(dll, 16),
             Bind<decltype(&Pellam_TotalBoard)>(dll, 68)};
    if (!p.getVersion || !p.initMaster || !p.addNode || !p.shutdownMaster || !p.sdoReadData ||
        !p.totalBoard) {
        std::printf("pellam_smoke: an ordinal of PellamU.dll is missing\n");
        return 1;
    }
    std::printf("pellam_smoke: PellamU version %u\n", p.getVersion());
    if (unloadOpen) {
        if (!Expect("InitMaster", p.initMaster(0, 0, 5, 1), RES_OK)) return 1;
        FreeLibrary(dll);
        std::printf("pellam_smoke: FreeLibrary returned with the board open\n");
        return 0;
    }
    const int result = ReadFromBoard(p);
    FreeLibrary(dll);
    return result;
}
