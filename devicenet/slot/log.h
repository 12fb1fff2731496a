// Diagnostic logging of the slot-module library: the binding of the logger library, the four
// switches and the write hook. A library without logging uses Log::Disabled(), whose switches
// are all off, so every log point costs one test of a switch.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "devicenet/core/core.h"
#include "platform/os/clock.h"
#include "platform/os/os.h"
#include "platform/scribe.h"

namespace fieldbus::devicenet::slot {

enum class LogFile : uint8_t { Main = 1, Command = 2, Performance = 3 };

struct LogSwitches {
    bool main;
    bool command;
    bool performance;
    bool trace;  // the In and Out lines in the main log
};

class Log {
  public:
    // Binds the logger library found beside the module containing `anchor`; all switches are
    // cleared when the library or one of its two functions is missing.
    Log(const LogSwitches& switches, const void* anchor);
    static std::unique_ptr<Log> Disabled();

    // Creates the log folder, names the files whose switch is on and writes the banner.
    void Start();

    bool MainOn() const { return switches_.main; }
    bool CommandOn() const { return switches_.command; }
    bool PerformanceOn() const { return switches_.performance; }
    bool TraceOn() const { return switches_.trace; }

    // Formats one line into a buffer of its own and hands it to the logger; callers test the
    // line's switch first.
    void Write(LogFile file, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  private:
    Log() : switches_{} {}
    LogSwitches switches_;
    std::unique_ptr<os::DynamicLibrary> library_;
    Log_SetFileNameFn setFileName_ = nullptr;
    Log_WriteFn write_ = nullptr;
};

// The command operations' lines: In, Error, Out, master status and response times.
class LogDiagnostics final : public Diagnostics {
  public:
    // Response times are measured with `clock`.
    LogDiagnostics(const Log& log, os::Clock& clock) : log_(log), clock_(clock) {}
    void Enter(Operation op) override;
    void Failed(Operation op, Result result) override;
    void Succeeded(Operation op, std::span<const uint8_t> reply, Result value) override;

  private:
    const Log& log_;
    os::Clock& clock_;
    uint32_t startTick_ = 0;
};

}  // namespace fieldbus::devicenet::slot
