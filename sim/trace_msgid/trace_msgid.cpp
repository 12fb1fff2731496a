// libTrace_MSGID.so: the message-filter stand-in. FIELDBUS_TRACE_MSGIDS says which message
// identifiers are enabled: unset or "all" every one, "none" none, or a list such as
// "0-5,19,70-73". It is read at every query, so a change takes effect at once;
// Set_Trace_MSGIDEnable overrides single identifiers for the life of the process.
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/trace.h"

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kBadArgument = 1;

using Flags = std::array<int8_t, TRACE_MSGID_COUNT>;  // -1: as the setting says

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
Flags& Overrides() {
    static Flags overrides = [] {
        Flags f{};
        f.fill(-1);
        return f;
    }();
    return overrides;
}

// "a-b" or "a" items separated by commas; anything unreadable enables nothing.
bool Listed(const std::string& setting, unsigned id) {
    size_t at = 0;
    while (at < setting.size()) {
        size_t comma = setting.find(',', at);
        std::string item =
            setting.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? setting.size() : comma + 1;
        char* end = nullptr;
        unsigned long first = std::strtoul(item.c_str(), &end, 10);
        if (end == item.c_str()) continue;
        unsigned long last = first;
        if (*end == '-') {
            const char* from = end + 1;
            last = std::strtoul(from, &end, 10);
            if (end == from) continue;
        }
        if (id >= first && id <= last) return true;
    }
    return false;
}

bool SettingEnables(unsigned id) {
    const char* value = std::getenv("FIELDBUS_TRACE_MSGIDS");
    if (value == nullptr) return true;
    std::string setting(value);
    if (setting == "all") return true;
    if (setting == "none") return false;
    return Listed(setting, id);
}

bool Enabled(unsigned id) {
    int8_t o = Overrides()[id];
    return o >= 0 ? o != 0 : SettingEnables(id);
}

}  // namespace

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Get_Trace_MSGIDEnable(uint16_t messageId) noexcept {
    if (messageId >= TRACE_MSGID_COUNT) return 0;
    std::lock_guard guard(Lock());
    return Enabled(messageId) ? 1 : 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Set_Trace_MSGIDEnable(uint16_t messageId,
                                                          uint8_t enable) noexcept {
    if (messageId >= TRACE_MSGID_COUNT) return kBadArgument;
    std::lock_guard guard(Lock());
    Overrides()[messageId] = enable != 0 ? 1 : 0;
    return kOk;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Get_Trace_MSGIDList(uint8_t* flags, uint16_t count) noexcept {
    if (flags == nullptr && count > 0) return kBadArgument;
    std::lock_guard guard(Lock());
    for (unsigned id = 0; id < count; ++id)
        flags[id] = id < TRACE_MSGID_COUNT && Enabled(id) ? 1 : 0;
    return kOk;
}

}  // extern "C"
