// libScribe_XPe.so: the logger stand-in. Each log index names a file; every line is appended
// with a line end, under one lock, so lines of different threads never mix.
#include "platform/scribe.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr size_t kLogIndexes = 4;  // 1 to 3 are used

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::array<std::string, kLogIndexes>& Files() {
    static std::array<std::string, kLogIndexes> files;
    return files;
}

}  // namespace

extern "C" {

uint16_t FIELDBUS_CALL Log_SetFileName(uint8_t index, const char* path) noexcept {
    if (index >= kLogIndexes || path == nullptr) return 1;
    std::lock_guard guard(Lock());
    Files()[index] = path;
    return 0;
}

uint16_t FIELDBUS_CALL Log_Write(uint8_t index, const char* text) noexcept {
    if (index >= kLogIndexes || text == nullptr) return 1;
    std::lock_guard guard(Lock());
    const std::string& path = Files()[index];
    if (path.empty()) return 2;
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return 3;
    std::fputs(text, file);
    std::fputc('\n', file);
    std::fclose(file);
    return 0;
}

}  // extern "C"
