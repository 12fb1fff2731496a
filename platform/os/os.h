// Operating-system services used by every deliverable: time, sleeping, threads and locks,
// auto-reset events, dynamic library loading, files with exclusive access, and the mapping of
// Windows names (drive paths, COM ports, DLL names) onto the host system.
//
// The build links exactly one implementation: posix/ on Linux, win32/ on Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace fieldbus::os {

// Milliseconds since an arbitrary start; a 32-bit counter that wraps every 2^32 ms, like the
// Windows tick count. Compare ticks only through modular differences (ElapsedMs).
uint32_t TickCountMs();
inline uint32_t ElapsedMs(uint32_t since, uint32_t now) {
    return now - since;
}

// High-resolution counter and its frequency in counts per second.
uint64_t HighResCounter();
uint64_t HighResFrequency();

void SleepMs(uint32_t ms);  // SleepMs(0) gives up the rest of the time slice.
// Returns once HighResCounter() has reached `count`. POSIX sleeps to it (its sleeps are as fine
// as the counter); Windows, whose sleeps last whole timer periods (1 ms at best, 15.6 ms unless
// the resolution is raised), gives up the time slice between looks at the counter instead, so
// that a wait of a fraction of a millisecond lasts no longer than asked.
void PauseUntilHighResCounter(uint64_t count);
void YieldThread();

// Raises the system timer resolution to `ms` for the process; a no-op where the OS has no such
// setting (Linux sleeps are already fine-grained).
void RequestTimerResolution(uint32_t ms);

// A modal message box on Windows; one line on standard error elsewhere.
void ShowMessage(std::string_view caption, std::string_view text);

// Debugger output on Windows; one line on standard error on Linux when FIELDBUS_DEBUG_OUTPUT is
// set to anything but "" or "0".
void DebugOutput(std::string_view text);

// --- names of the host system -------------------------------------------------------------

// The device path of COM port n: FIELDBUS_COM_PATTERN with its %d replaced by n, else
// /dev/ttyS<n-1>. On Windows "\\.\COM<n>".
std::string ComPortPath(unsigned portNumber);

// A Windows drive path such as "C:\DorvanWLog\a.txt" mapped onto the host:
// $FIELDBUS_DRIVE_C/DorvanWLog/a.txt, else $HOME/.local/state/fieldbus/drive_c/DorvanWLog/a.txt.
// Paths without a drive letter are only converted to '/' separators.
std::string MapDrivePath(std::string_view windowsPath);

// Converts a NUL-terminated UTF-16 text (little-endian units, read byte-wise so it needs no
// alignment) into the narrow text the OS uses for file names: the ANSI code page on Windows,
// UTF-8 elsewhere. False when it does not fit `capacity` bytes with its terminator or has no
// narrow form (a lone surrogate; a character outside the code page).
bool NarrowFromUtf16(const uint8_t* units, char* out, size_t capacity);

// Creates a folder and its parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

// --- dynamic libraries --------------------------------------------------------------------

// A library loaded at run time by its Windows name ("X.DLL" -> libX.so on Linux), looked up first
// in the folder of the module that contains `anchor` (pass the address of a function of the
// loading library), then on the loader path.
class DynamicLibrary {
  public:
    static std::unique_ptr<DynamicLibrary> Load(std::string_view windowsName, const void* anchor);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of an exported function, or nullptr.
    void* Symbol(const char* name) const;
    // By export ordinal (Windows); nullptr where the platform binds by name only.
    void* Ordinal(uint16_t ordinal) const;

    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// The host file name of a Windows library name: "X.DLL" -> "libX.so".
std::string LibraryFileName(std::string_view windowsName);

// The folder (with a trailing separator) of the module that contains `anchor`, or "".
std::string ModuleFolder(const void* anchor);

// Keeps the module (shared library) that contains `anchor` loaded while the pin lives. A
// library holds one for each of its threads: on Windows, unloading a DLL waits for the exit of
// its threads under the loader lock, which those threads need to exit, so an unload with a
// running thread would hang. Pinned, the DLL stays mapped until its last thread has been
// stopped. A no-op on Linux, where unloading waits for threads safely.
class ModulePin {
  public:
    ModulePin() = default;
    explicit ModulePin(const void* anchor);
    ~ModulePin();
    ModulePin(ModulePin&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    ModulePin& operator=(ModulePin&& other) noexcept;
    ModulePin(const ModulePin&) = delete;
    ModulePin& operator=(const ModulePin&) = delete;
    // Lets go of the pin without unloading anything (for a library that is being unloaded).
    void Forget() { handle_ = nullptr; }
    // True where a pinned library can only be unloaded at process exit, after the OS has
    // already ended all its threads (Windows): its unload code must not wait for them then.
    static bool ThreadsEndBeforeUnload();

  private:
    void* handle_ = nullptr;
};

// --- files ----------------------------------------------------------------------------------

enum class FileMode {
    ReadExisting,       // open for reading; fails when missing
    ReadWriteExisting,  // open for reading and writing; fails when missing
    CreateTruncate,     // create or empty, read and write
    AppendExisting,     // read and write, writes go to the end; fails when missing
};

// A file opened with exclusive access: while it is open, another exclusive opening of the same
// file fails (Windows share mode 0; an advisory lock on Linux). Only a regular file is opened,
// never through a symbolic link (or another reparse point on Windows) standing at `path`, and
// for writing only one without another name (a hard link). A file that is created is readable
// and writable by its owner only; on Linux a CreateTruncate opening of an existing file takes
// only one of the process's user and makes it the owner's alone.
class File {
  public:
    static std::unique_ptr<File> OpenExclusive(const std::string& path, FileMode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Write(const void* data, size_t length);  // whole length or false
    // Reads up to `length` bytes at `offset`; the number read, or -1 on failure.
    long long ReadAt(uint64_t offset, void* data, size_t length);
    // Size in bytes, or -1.
    long long Size() const;
    bool SeekEnd();

  private:
    explicit File(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

// Removes the directory entry `path` (a symbolic link itself, never what it points to); true
// when nothing stands there afterwards.
bool RemoveFile(const std::string& path);
// Renames `from` to `to` in one step, replacing what stood at `to` (a symbolic link there is
// replaced, not followed).
bool MoveReplacing(const std::string& from, const std::string& to);

enum class ReadResult {
    Ok,
    Unreadable,  // missing, no access, or a read failed
    NotRegular,  // a directory, a device, a FIFO, a socket
    TooLarge,    // more than the caller's limit
};
// Reads the whole regular file at `path` (symbolic links followed) into `bytes`, at most
// `maxBytes` bytes; anything that is not a regular file is refused without waiting for it.
ReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace fieldbus::os
