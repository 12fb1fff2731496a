// Windows XP support: definitions that every Windows DLL of ours carries of the kernel32
// functions that the statically linked compiler runtime imports but Windows XP does not have.
// The thread runtime was built for a later Windows and calls them through their import slots
// (__imp_<name>); this file defines both the function and its slot, so the linker binds the
// runtime's calls here instead of adding the import, and XP's loader finds nothing missing.
// Built for Vista or later (_WIN32_WINNT >= 0x0600), the file is empty and the real functions
// are imported.
#include <cstdint>

#include "platform/os/wide_tick.h"
#include "platform/os/win32/windows_headers.h"

#if _WIN32_WINNT < 0x0600

// The symbol of the import slot of a __stdcall function with `bytes` bytes of arguments.
#if defined(__i386__)
#define FIELDBUS_IMPORT_SLOT(name, bytes) "__imp__" #name "@" #bytes
#else
#define FIELDBUS_IMPORT_SLOT(name, bytes) "__imp_" #name
#endif

namespace {
fieldbus::os::WideTick tickCount64;
}

// Milliseconds as a 64-bit count: GetTickCount widened past its wrap every 49.7 days. It starts
// at GetTickCount's value of the first call, not at the system start, which is what the runtime
// needs (it measures time-outs as differences).
extern "C" ULONGLONG WINAPI GetTickCount64(void) {
    return tickCount64.Now([] { return static_cast<uint32_t>(GetTickCount()); });
}

extern "C" {
__attribute__((used)) ULONGLONG(WINAPI* fieldbusGetTickCount64Slot)(void) __asm__(
    FIELDBUS_IMPORT_SLOT(GetTickCount64, 0)) = GetTickCount64;
}

#endif
