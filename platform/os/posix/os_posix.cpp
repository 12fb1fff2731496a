// Linux implementation of the OS services.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace fieldbus::os {

namespace {
// TickCountMs and HighResCounter both derive from this clock. CLOCK_MONOTONIC does not jump when
// somebody sets the system time, so timeouts built on it hold.
uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void WriteStderrLine(std::string_view text) {
    std::string line(text);
    // Text that already ends in a newline gets no second one; empty text prints as an empty line.
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // One write call keeps lines of different threads apart.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}
// Appends the UTF-8 form of a code point; false when it would not fit the path.
bool PutUtf8(uint32_t codePoint, char* out, size_t capacity, size_t& length) {
    std::array<uint8_t, 4> bytes{};
    size_t n = 0;
    if (codePoint < 0x80) {
        bytes[n++] = static_cast<uint8_t>(codePoint);
    } else if (codePoint < 0x800) {
        bytes[n++] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        bytes[n++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Three-byte form, for example U+20AC: 0xE0 | 0x2 gives E2, 0x80 | 0x02 gives 82, 0x80 |
        // 0x2C gives AC.
        bytes[n++] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        bytes[n++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    } else {
        bytes[n++] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
        bytes[n++] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    }
    // The extra 1 reserves room for the terminator that Utf16ToUtf8 writes last. With capacity 4,
    // a three-byte character fits at length 0 (0 + 3 + 1 = 4), but one more ASCII character does
    // not (3 + 1 + 1 = 5). On failure nothing is written and `length` is unchanged.
    if (length + n + 1 > capacity) return false;
    for (size_t i = 0; i < n; ++i) out[length++] = static_cast<char>(bytes[i]);
    return true;
}

bool Utf16ToUtf8(const uint8_t* bytes, char* out, size_t capacity) {
    auto unit = [bytes](size_t i) {
        return static_cast<uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    size_t length = 0;
    for (size_t i = 0;; ++i) {
        uint32_t u = unit(i);
        if (u == 0) break;
        // A low half in this place has no high half before it, because a valid pair is consumed
        // whole further down.
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // Reading one unit ahead stays inside the text: the current unit is not the
            // terminator, so at least the terminator follows. A terminator here fails the range
            // test below.
            const uint32_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries 10 bits above a base of 0x10000. For D83D DE00: 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half; the loop's own increment then moves to the next character.
            ++i;
        }
        if (!PutUtf8(u, out, capacity, length)) return false;
    }
    // There is always a byte left here: PutUtf8 keeps one free, and for an empty text
    // NarrowFromUtf16 has already refused a capacity of 0.
    out[length] = '\0';
    return true;
}

}  // namespace

uint32_t TickCountMs() {
    return static_cast<uint32_t>(MonotonicNs() / 1000000ull);
}

uint64_t HighResCounter() {
    return MonotonicNs();
}
uint64_t HighResFrequency() {
    return 1000000000ull;
}

void SleepMs(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in `ts`, so the next
    // round sleeps only the rest. Any other error ends the wait.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void PauseUntilHighResCounter(uint64_t count) {
    // The counter is CLOCK_MONOTONIC in nanoseconds: sleep to that point of the clock.
    const timespec until{static_cast<time_t>(count / 1000000000ull),
                         static_cast<long>(count % 1000000000ull)};
    while (HighResCounter() < count &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void YieldThread() {
    sched_yield();
}

void RequestTimerResolution(uint32_t) {}

void ShowMessage(std::string_view caption, std::string_view text) {
    std::string line(caption);
    line += ": ";
    line += text;
    WriteStderrLine(line);
}

void DebugOutput(std::string_view text) {
    // Unset, empty or "0" is off.
    const char* setting = std::getenv("FIELDBUS_DEBUG_OUTPUT");
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) return;
    WriteStderrLine(text);
}

std::string ComPortPath(unsigned portNumber) {
    const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
    if (pattern != nullptr && *pattern != '\0') {
        std::string p(pattern);
        // Only the first %d is replaced and the rest is taken literally, since this is no printf
        // format. The number goes in unreduced: "/dev/ttyUSB%d" with port 3 gives /dev/ttyUSB3. A
        // pattern without %d yields the same path for every port.
        size_t at = p.find("%d");
        if (at != std::string::npos) p.replace(at, 2, std::to_string(portNumber));
        return p;
    }
    // COM1 is ttyS0. Port 0 also maps to ttyS0, because 0 - 1 would wrap around in unsigned
    // arithmetic.
    return "/dev/ttyS" + std::to_string(portNumber == 0 ? 0 : portNumber - 1);
}

std::string MapDrivePath(std::string_view windowsPath) {
    std::string rest;
    std::string root;
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' &&
        ((windowsPath[0] | 0x20) >= 'a' && (windowsPath[0] | 0x20) <= 'z')) {
        // Setting bit 0x20 lowers an ASCII letter. The default folder uses this lower-case form,
        // while the environment variable gets the upper-case one.
        char drive = static_cast<char>(windowsPath[0] | 0x20);
        std::string variable = "FIELDBUS_DRIVE_";
        variable.push_back(static_cast<char>(drive - 'a' + 'A'));
        const char* mapped = std::getenv(variable.c_str());
        if (mapped != nullptr && *mapped != '\0') {
            root = mapped;
        } else {
            const char* home = std::getenv("HOME");
            root = std::string(home != nullptr ? home : "/tmp") + "/.local/state/fieldbus/drive_" +
                   std::string(1, drive);
        }
        windowsPath.remove_prefix(2);
    }
    rest.assign(windowsPath.begin(), windowsPath.end());
    for (char& c : rest)
        if (c == '\\') c = '/';
    // The root is empty only when no drive letter was found, so a relative or already native path
    // keeps its meaning.
    if (root.empty()) return rest;
    // A path such as "C:a.txt" is taken from the drive's root; without this slash the name would
    // run into the last folder of `root`. "C:" alone maps to the bare root.
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    return root + rest;
}

bool NarrowFromUtf16(const uint8_t* units, char* out, size_t capacity) {
    return capacity > 0 && Utf16ToUtf8(units, out, capacity);
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        // Creates each prefix in turn, parents first: "/a/b" makes "/a/" and then "/a/b". The test
        // on i skips the leading slash, which names the root.
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    // EEXIST is also reported when a regular file has the name, so only this check proves that a
    // folder is there.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- dynamic libraries --------------------------------------------------------------------

std::string LibraryFileName(std::string_view windowsName) {
    std::string base(windowsName);
    size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    // The extension is compared on a lowered copy, so the base name keeps its case, which matters
    // on Linux file systems. A name without ".dll" keeps its full text: "X" also becomes
    // "libX.so".
    if (base.size() > 4) {
        std::string tail = base.substr(base.size() - 4);
        for (char& c : tail) c = static_cast<char>(c | 0x20);
        if (tail == ".dll") base.resize(base.size() - 4);
    }
    return "lib" + base + ".so";
}

std::string ModuleFolder(const void* anchor) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object; Load then goes straight to the
    // loader path.
    if (anchor == nullptr || dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return "";
    std::string file(info.dli_fname);
    size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return "";
    return file.substr(0, slash + 1);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(std::string_view windowsName,
                                                     const void* anchor) {
    std::string file = LibraryFileName(windowsName);
    void* handle = nullptr;
    std::string folder = ModuleFolder(anchor);
    // RTLD_NOW makes unresolved functions fail the load here instead of at their first call.
    // RTLD_LOCAL keeps the library's symbols from satisfying references of libraries loaded later.
    if (!folder.empty()) handle = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    // Without a slash in the name, dlopen searches the loader path.
    if (handle == nullptr) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

void* DynamicLibrary::Ordinal(uint16_t) const {
    return nullptr;
}

// Linux waits for a library's threads safely at dlclose: nothing to pin.
ModulePin::ModulePin(const void*) {}
ModulePin::~ModulePin() = default;
bool ModulePin::ThreadsEndBeforeUnload() {
    return false;
}
ModulePin& ModulePin::operator=(ModulePin&& other) noexcept {
    handle_ = other.handle_;
    other.handle_ = nullptr;
    return *this;
}

// --- files ----------------------------------------------------------------------------------

std::unique_ptr<File> File::OpenExclusive(const std::string& path, FileMode mode) {
    // O_NOFOLLOW: a symbolic link at `path` fails the opening instead of being followed;
    // O_NONBLOCK: a FIFO there cannot block the opening (it is refused below).
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (mode) {
        case FileMode::ReadExisting:
            flags |= O_RDONLY;
            break;
        case FileMode::ReadWriteExisting:
            flags |= O_RDWR;
            break;
        case FileMode::CreateTruncate:
            flags |= O_RDWR | O_CREAT;
            break;
        case FileMode::AppendExisting:
            flags |= O_RDWR | O_APPEND;
            break;
    }
    int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A file that is written has no other name: a hard link planted at `path` would carry the
    // writes into the file it names. One to be emptied and rewritten must be the user's own and
    // is made the owner's alone, also when it was left by an earlier run with wider permissions.
    const bool written = mode != FileMode::ReadExisting;
    if ((written && st.st_nlink != 1) ||
        (mode == FileMode::CreateTruncate &&
         (st.st_uid != geteuid() || fchmod(fd, S_IRUSR | S_IWUSR) != 0))) {
        ::close(fd);
        return nullptr;
    }
    // Regular files never block; the flag only guarded the opening.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Emptying happens only once the lock is held, so a file in use by another opening is
    // never truncated under it.
    if (mode == FileMode::CreateTruncate && ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(fd));
}

File::~File() {
    // Closing the descriptor also gives up the lock.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool File::Write(const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest. After a false
        // result, part of the data may already be in the file.
        ssize_t n = ::write(static_cast<int>(handle_), p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

long long File::ReadAt(uint64_t offset, void* data, size_t length) {
    size_t done = 0;
    char* p = static_cast<char*>(data);
    while (done < length) {
        // pread leaves the file position alone, so reads do not shift where the next Write goes.
        ssize_t n = ::pread(static_cast<int>(handle_), p + done, length - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: the caller gets the shorter count, which is 0 when `offset` is at or past
        // the end.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

long long File::Size() const {
    struct stat st {};
    if (fstat(static_cast<int>(handle_), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool File::SeekEnd() {
    return lseek(static_cast<int>(handle_), 0, SEEK_END) >= 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

ReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that opening a FIFO returns at once (and is refused as not regular).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadResult::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return ReadResult::Unreadable;
    if (!S_ISREG(st.st_mode)) return ReadResult::NotRegular;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return ReadResult::TooLarge;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file that grows while it is read is still cut off at the limit: one byte more is asked
    // for than may be kept, so growth past the limit is seen.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) return ReadResult::TooLarge;
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > maxBytes) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    bytes.resize(used);
    return ReadResult::Ok;
}

}  // namespace fieldbus::os
