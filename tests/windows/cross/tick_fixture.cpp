// The Windows XP import check's fixture: a DLL that calls GetTickCount64 through its import slot,
// as the thread runtime does, and waits with a time-out through the runtime. Built twice by
// CMakeLists.txt: plain (LaterImportFixture.dll imports GetTickCount64 from KERNEL32.dll) and
// through fieldbus_windows_exports (XpSupportFixture.dll, whose XP support defines it).
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Declared here whatever Windows version the build targets, as the runtime's own headers did.
extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);

extern "C" ULONGLONG WINAPI Fixture_TickCount64(void) {
    return GetTickCount64();
}

// Waits `ms` milliseconds for a notification that never comes: TRUE when the wait timed out.
extern "C" BOOL WINAPI Fixture_WaitTimesOut(DWORD ms) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    return never.wait_for(lock, std::chrono::milliseconds(ms)) == std::cv_status::timeout;
}
