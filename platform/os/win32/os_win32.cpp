// Win32 implementation of the OS services.
#include "platform/os/win32/windows_headers.h"
// After <windows.h>, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/os/os.h"

namespace fieldbus::os {

namespace {

HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The length of the part of `path` that names a root and is never created: "C:", "C:\",
// "\\server\share\" or a leading separator.
size_t RootLength(const std::string& path) {
    // "C:\x" gives 3 and "C:x" gives 2, so the separator after the colon belongs to the root when
    // there is one.
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // For "\\srv\pub\a" the server ends at index 5 and the share at 9, giving 10, the index of
        // "a". When no separator follows the server or the share, the whole path counts as root.
        size_t server = path.find_first_of("\\/", 2);
        if (server == std::string::npos) return path.size();
        size_t share = path.find_first_of("\\/", server + 1);
        return share == std::string::npos ? path.size() : share + 1;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

bool IsFolder(const std::string& path) {
    // The failure value has all its bits set, the directory bit included, so it must be ruled out
    // before that bit is tested.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

uint32_t TickCountMs() {
    return GetTickCount();
}

uint64_t HighResCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}

// The count rate depends on the machine, so differences of HighResCounter become seconds only
// after division by this value.
uint64_t HighResFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

void SleepMs(uint32_t ms) {
    Sleep(ms);
}

void PauseUntilHighResCounter(uint64_t count) {
    while (HighResCounter() < count) Sleep(0);
}

void YieldThread() {
    SwitchToThread();
}

void RequestTimerResolution(uint32_t ms) {
    timeBeginPeriod(ms);
}

void ShowMessage(std::string_view caption, std::string_view text) {
    // A string_view need not end in NUL, which the narrow Windows calls require; the copies add
    // it.
    std::string c(caption);
    std::string t(text);
    MessageBoxA(nullptr, t.c_str(), c.c_str(), MB_OK);
}

void DebugOutput(std::string_view text) {
    std::string line(text);
    OutputDebugStringA(line.c_str());
}

// --- names of the host system -------------------------------------------------------------

std::string ComPortPath(unsigned portNumber) {
    return "\\\\.\\COM" + std::to_string(portNumber);
}

bool NarrowFromUtf16(const uint8_t* units, char* out, size_t capacity) {
    if (capacity == 0) return false;
    // Every UTF-16 unit gives at least one narrow byte, so a text that fits has at most
    // capacity - 1 units before its terminator.
    std::wstring wide;
    for (size_t i = 0;; ++i) {
        // wchar_t has 16 bits on Windows, so units go over unchanged and a surrogate pair stays
        // two elements for the conversion below to join.
        const wchar_t unit = static_cast<wchar_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (unit == 0) break;
        // Also bounds the scan. With capacity 4, three units pass, and a fourth one that is not
        // the terminator (i = 3) is refused.
        if (i + 1 >= capacity) return false;
        wide.push_back(unit);
    }
    if (wide.empty()) {
        out[0] = '\0';
        return true;
    }
    BOOL usedDefault = FALSE;
    // The length -1 converts the terminator as well, so `out` ends in NUL and n counts it. The
    // call returns 0 when the result does not fit. WC_NO_BEST_FIT_CHARS stops Windows from
    // substituting a similar-looking character, which would silently name a different file; such
    // characters set usedDefault instead.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out,
                                      static_cast<int>(capacity), nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

std::string MapDrivePath(std::string_view windowsPath) {
    return std::string(windowsPath);
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    // Runs to path.size() inclusive so that the end of the path counts like a separator. "C:\a\b"
    // starts at 3, creates "C:\a" at i = 4 and "C:\a\b" at i = 6.
    for (size_t i = RootLength(path); i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        // A prefix ending in a separator is either the root or a folder handled one step before,
        // as with doubled or trailing separators.
        if (i == 0 || IsSeparator(path[i - 1])) continue;
        std::string partial = path.substr(0, i);
        if (!CreateDirectoryA(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    // ERROR_ALREADY_EXISTS also arises when a file has the name, so the result rests on this
    // check.
    return IsFolder(path);
}

// --- dynamic libraries --------------------------------------------------------------------

std::string LibraryFileName(std::string_view windowsName) {
    // Only a leading folder is dropped and the extension stays, so Load can put the module's own
    // folder in front.
    size_t slash = windowsName.find_last_of("\\/");
    if (slash != std::string_view::npos) windowsName.remove_prefix(slash + 1);
    return std::string(windowsName);
}

std::string ModuleFolder(const void* anchor) {
    HMODULE module = nullptr;
    if (anchor == nullptr || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                 static_cast<LPCSTR>(anchor), &module))
        return "";
    char file[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
    // A result of MAX_PATH means the name was cut; a cut folder is no folder.
    if (length == 0 || length >= MAX_PATH) return "";
    std::string name(file, length);
    size_t slash = name.find_last_of("\\/");
    if (slash == std::string::npos) return "";
    return name.substr(0, slash + 1);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(std::string_view windowsName,
                                                     const void* anchor) {
    std::string file = LibraryFileName(windowsName);
    // Loaded by the wide-character form of the name (the narrow one in the ANSI code page).
    auto load = [](const std::string& narrow) -> HMODULE {
        // The first call only measures. The count includes the terminator, so "X.DLL" gives 6, and
        // the second call fills exactly that many characters.
        const int n = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
        if (n <= 0) return nullptr;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, wide.data(), n);
        return LoadLibraryW(wide.c_str());
    };
    HMODULE handle = nullptr;
    std::string folder = ModuleFolder(anchor);
    // The folder of the loading module comes first, so a library shipped beside it wins over one
    // of the same name elsewhere on the search path.
    if (!folder.empty()) handle = load(folder + file);
    if (handle == nullptr) handle = load(file);
    if (handle == nullptr) return nullptr;
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
    // Gives back the reference taken by LoadLibraryW. Addresses obtained through Symbol or Ordinal
    // must not be used afterwards, since the module may be unmapped.
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* DynamicLibrary::Ordinal(uint16_t ordinal) const {
    // MAKEINTRESOURCEA(0) would be a null pointer, which is neither a name nor an ordinal.
    if (ordinal == 0) return nullptr;
    // An ordinal travels in the low 16 bits of the name pointer with the upper bits zero;
    // GetProcAddress tells it from a real name by that.
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
}

ModulePin::ModulePin(const void* anchor) {
    HMODULE module = nullptr;
    // Takes a reference on the module, as LoadLibrary would.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(anchor), &module))
        handle_ = module;
}

bool ModulePin::ThreadsEndBeforeUnload() {
    return true;
}

ModulePin::~ModulePin() {
    // Null after Forget or after being moved from, so each reference is released at most once.
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

ModulePin& ModulePin::operator=(ModulePin&& other) noexcept {
    // Without this test, assigning a pin to itself would release its reference and then leave it
    // empty.
    if (this != &other) {
        if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

// --- files ----------------------------------------------------------------------------------

namespace {

// Security attributes that give a new file to the process's user alone (a protected DACL with
// one entry), as owner-only permissions do on Linux.
class OwnerOnlyAttributes {
  public:
    OwnerOnlyAttributes() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool gotUser =
            size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!gotUser) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        ACL* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ok_ = true;
    }
    // Null when the descriptor could not be built: the file is then not created at all.
    SECURITY_ATTRIBUTES* Get() { return ok_ ? &attributes_ : nullptr; }

  private:
    std::string user_;
    std::string acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
};

// A handle to a plain file on disk: not a directory, not a reparse point, not a device or pipe.
// `written`: it must also have no other name (a hard link would carry the writes elsewhere).
bool IsRegularFile(HANDLE handle, bool written) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
        return false;
    if (written && info.nNumberOfLinks != 1) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

std::unique_ptr<File> File::OpenExclusive(const std::string& path, FileMode mode) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    std::optional<OwnerOnlyAttributes> ownerOnly;
    SECURITY_ATTRIBUTES* security = nullptr;
    switch (mode) {
        case FileMode::ReadExisting:
            access = GENERIC_READ;
            break;
        case FileMode::ReadWriteExisting:
            break;
        // Opened without emptying: what stands at the path is checked first, and a file in use
        // elsewhere (share mode 0) fails before anything is emptied.
        case FileMode::CreateTruncate:
            disposition = OPEN_ALWAYS;
            security = ownerOnly.emplace().Get();
            if (security == nullptr) return nullptr;
            break;
        // Append access without write access: the system puts every write at the end.
        case FileMode::AppendExisting:
            access = GENERIC_READ | FILE_APPEND_DATA;
            break;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself, which is then
    // refused, instead of the file it points to.
    HANDLE handle = CreateFileA(path.c_str(), access, 0, security, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!IsRegularFile(handle, mode != FileMode::ReadExisting) ||
        (mode == FileMode::CreateTruncate && !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(reinterpret_cast<intptr_t>(handle)));
}

File::~File() {
    CloseHandle(AsHandle(handle_));
}

bool File::Write(const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        DWORD chunk = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        length -= written;
    }
    return true;
}

long long File::ReadAt(uint64_t offset, void* data, size_t length) {
    HANDLE handle = AsHandle(handle_);
    // A positioned read moves the file pointer on Windows; put it back so that reads leave the
    // place of the next write alone, as they do on Linux.
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return -1;
    size_t done = 0;
    char* p = static_cast<char*>(data);
    bool failed = false;
    while (done < length) {
        uint64_t at = offset + done;
        // On a handle opened for synchronous use, OVERLAPPED only supplies the position, split
        // into two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        size_t left = length - done;
        DWORD chunk = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(handle, p + done, chunk, &read, &where)) {
            // A positioned read at or past the end fails with ERROR_HANDLE_EOF. That is a normal
            // end, so the bytes read so far are returned; other errors give -1.
            failed = GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
        if (read == 0) break;
        done += read;
    }
    // Failures leave the loop by break and not by return, so the position is restored for them
    // too.
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return failed ? -1 : static_cast<long long>(done);
}

long long File::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(handle_), &size)) return -1;
    return static_cast<long long>(size.QuadPart);
}

bool File::SeekEnd() {
    LARGE_INTEGER zero{};
    // Moves 0 bytes from the end. Write starts at the file pointer, so this is needed before
    // adding to a file opened with ReadWriteExisting.
    return SetFilePointerEx(AsHandle(handle_), zero, nullptr, FILE_END) != 0;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

ReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ReadResult::Unreadable;
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{handle};
    if (GetFileType(handle) != FILE_TYPE_DISK) return ReadResult::NotRegular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return ReadResult::Unreadable;
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return ReadResult::TooLarge;
    // One byte more than may be kept is asked for, so that a file grown past the limit is seen.
    bytes.resize(static_cast<size_t>(size.QuadPart) + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) return ReadResult::TooLarge;
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        const size_t left = bytes.size() - used;
        DWORD chunk = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(handle, bytes.data() + used, chunk, &read, nullptr)) {
            bytes.clear();
            return ReadResult::Unreadable;
        }
        if (read == 0) break;
        used += read;
    }
    if (used > maxBytes) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    bytes.resize(used);
    return ReadResult::Ok;
}

}  // namespace fieldbus::os
