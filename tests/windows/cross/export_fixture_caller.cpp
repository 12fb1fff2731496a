// Calls ExportFixture.dll the two ways its users do: through the import library by name, and
// by ordinal with GetProcAddress. Exit code 0 when every answer is right.
#include <windows.h>

#include <array>
#include <cstdio>

#include "tests/windows/cross/export_fixture.h"

namespace {

// Expect stays silent on success, and prints and counts a failure here, so one run can report
// several before main turns the count into the exit code. The calls by name come first; the
// ordinals are then looked up in the same loaded library.
int failures = 0;

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("export_fixture_caller: %s\n", what);
    ++failures;
}

}  // namespace

int main() {
    Expect(Fixture_GetVersion() == 0x0102, "Fixture_GetVersion by name");
    Expect(Fixture_Add(40000, 2) == 40002, "Fixture_Add by name");
    std::array<uint8_t, 4> buffer{};
    // Fills three of the four bytes; the last must stay 0, which shows that the length is
    // respected.
    Expect(Fixture_Fill(0x5A, buffer.data(), 3) == 0 && buffer[2] == 0x5A && buffer[3] == 0,
           "Fixture_Fill by name");
    uint32_t sum = 0;
    Expect(Fixture_Combine(1, 2, 3, &sum) == 0 && sum == 6, "Fixture_Combine by name");

    // The import library has already loaded the DLL. This call adds no reference, so there is
    // nothing to free.
    HMODULE dll = GetModuleHandleA("ExportFixture.dll");
    Expect(dll != nullptr, "ExportFixture.dll loaded");
    if (dll == nullptr) return 1;
    struct Binding {
        WORD ordinal;
        const char* name;
    };
    // The jumps to 10 and 20 catch a table numbered simply by position.
    constexpr std::array<Binding, 4> bindings{{{1, "Fixture_GetVersion"},
                                               {2, "Fixture_Add"},
                                               {10, "Fixture_Fill"},
                                               {20, "Fixture_Combine"}}};
    for (const Binding& b : bindings) {
        FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(b.ordinal));
        Expect(byOrdinal != nullptr && byOrdinal == GetProcAddress(dll, b.name), b.name);
    }
    using Add = uint16_t(FIELDBUS_CALL*)(uint16_t, uint16_t);
    // The pointer type must match the export's calling convention, or the call is undefined.
    auto add = reinterpret_cast<Add>(GetProcAddress(dll, MAKEINTRESOURCEA(2)));
    Expect(add != nullptr && add(1, 2) == 3, "Fixture_Add by ordinal 2");

    if (failures == 0) std::printf("export_fixture_caller: all calls right\n");
    return failures == 0 ? 0 : 1;
}
