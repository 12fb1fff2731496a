// libTRACERY.so: the trace viewer stand-in. Each line goes, as "[<trace id>] <text>", to the file
// named in FIELDBUS_TRACE_OUTPUT (appended; unset, empty or "stderr": standard error), read at
// every line so a test can point it elsewhere at any time. The viewer runs only when trace
// output is asked for (FIELDBUS_TRACE_START=1 or FIELDBUS_TRACE_OUTPUT set); otherwise, and with
// FIELDBUS_TRACE_START=0, StartTraceOutput reports that it does not run. Start and stop are
// written as lines under trace identifier 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/trace.h"

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kNotRunning = 1;
constexpr uint16_t kNoText = 2;
constexpr uint16_t kCannotWrite = 3;
constexpr uint16_t kOwnLines = 0;

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
bool running = false;

uint16_t WriteLine(uint16_t traceId, const char* text) {
    const char* target = std::getenv("FIELDBUS_TRACE_OUTPUT");
    const bool toStderr =
        target == nullptr || *target == '\0' || std::strcmp(target, "stderr") == 0;
    std::FILE* out = toStderr ? stderr : std::fopen(target, "a");
    if (out == nullptr) return kCannotWrite;
    std::fprintf(out, "[%u] %s\n", static_cast<unsigned>(traceId), text);
    if (toStderr)
        std::fflush(out);
    else
        std::fclose(out);
    return kOk;
}

}  // namespace

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Tracery(uint16_t traceId, const char* text) noexcept {
    if (text == nullptr) return kNoText;
    std::lock_guard guard(Lock());
    if (!running) return kNotRunning;
    return WriteLine(traceId, text);
}

// Colour, medium and file are accepted and have no effect: every line goes to one output.
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDColor(uint16_t, uint32_t) noexcept {
    return kOk;
}
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDMedium(uint16_t, uint8_t) noexcept {
    return kOk;
}
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDFile(uint16_t, const char*) noexcept {
    return kOk;
}

FIELDBUS_API uint16_t FIELDBUS_CALL StartTraceOutput(void) noexcept {
    // The viewer runs only when the user asks for trace output: FIELDBUS_TRACE_START=1, or a
    // file named in FIELDBUS_TRACE_OUTPUT; FIELDBUS_TRACE_START=0 keeps it off either way.
    const char* start = std::getenv("FIELDBUS_TRACE_START");
    const char* target = std::getenv("FIELDBUS_TRACE_OUTPUT");
    const bool asked = start != nullptr && *start != '\0' && std::strcmp(start, "0") != 0;
    const bool named = target != nullptr && *target != '\0';
    std::lock_guard guard(Lock());
    if ((start != nullptr && std::strcmp(start, "0") == 0) || !(asked || named)) return 0;
    running = true;
    WriteLine(kOwnLines, "trace output started");
    return TRACE_OUTPUT_RUNNING;
}

FIELDBUS_API uint16_t FIELDBUS_CALL StopTraceOutput(void) noexcept {
    std::lock_guard guard(Lock());
    if (!running) return kNotRunning;
    WriteLine(kOwnLines, "trace output stopped");
    running = false;
    return kOk;
}

}  // extern "C"
