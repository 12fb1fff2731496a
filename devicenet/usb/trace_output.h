// The binding of the trace viewer and filter libraries and the two trace calls of Tessel: error
// lines (written whenever tracing is active) and filtered lines (only when the filter enables
// their message identifier). Every line goes to the viewer under trace identifier 1. Without
// both libraries and all their entry points, or when the viewer does not start, nothing is
// written.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "platform/os/os.h"
#include "platform/trace.h"

namespace fieldbus::devicenet::usb {

inline constexpr uint16_t kTraceChannel = 1;

struct TraceFunctions {
    TraceryFn tracery = nullptr;
    SetTraceIDColorFn setColor = nullptr;
    SetTraceIDMediumFn setMedium = nullptr;
    SetTraceIDFileFn setFile = nullptr;
    StartTraceOutputFn start = nullptr;
    StopTraceOutputFn stop = nullptr;
    Get_Trace_MSGIDListFn getList = nullptr;
    Set_Trace_MSGIDEnableFn setEnable = nullptr;
    Get_Trace_MSGIDEnableFn getEnable = nullptr;
};

class TraceOutput {
  public:
    TraceOutput() = default;
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;
    ~TraceOutput() { Unbind(); }

    // Binds both libraries found beside the module that contains `anchor` and starts the
    // viewer's output when everything is there.
    void Bind(const void* anchor);
    // Both libraries taken as present with these entry points (tests); starts the output by the
    // same rules.
    void BindFunctions(const TraceFunctions& functions);
    // Stops the output when it runs and releases both libraries.
    void Unbind();

    bool Active() const { return viewerLoaded_ && filterLoaded_ && activeFlag_ == 1; }

    void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Filtered(uint16_t messageId, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));

  private:
    void Activate(bool filterComplete);
    // Formats the line, then (for a filtered line) asks the filter; null: an error line.
    void Emit(const uint16_t* messageId, const char* format, va_list args) const;

    std::unique_ptr<os::DynamicLibrary> viewer_;
    std::unique_ptr<os::DynamicLibrary> filter_;
    bool viewerLoaded_ = false;
    bool filterLoaded_ = false;
    uint16_t activeFlag_ = 0;
    TraceFunctions functions_;
};

}  // namespace fieldbus::devicenet::usb
