#include "devicenet/usb/trace_output.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace fieldbus::devicenet::usb {

namespace {

// Longer lines are cut to 511 characters plus the terminating zero.
constexpr size_t kLineBufferSize = 512;

template <typename Fn>
Fn Lookup(const os::DynamicLibrary& library, const char* name) {
    return library.Function<Fn>(name);
}

}  // namespace

void TraceOutput::Bind(const void* anchor) {
    Unbind();
    // Provisional: Activate clears it when an entry point is missing and otherwise replaces it
    // with the viewer's start result.
    activeFlag_ = 1;
    viewer_ = os::DynamicLibrary::Load(TRACE_VIEWER_LIBRARY_NAME, anchor);
    filter_ = os::DynamicLibrary::Load(TRACE_FILTER_LIBRARY_NAME, anchor);
    viewerLoaded_ = viewer_ != nullptr;
    filterLoaded_ = filter_ != nullptr;
    // Stays true when the filter library is absent; filterLoaded_ alone then keeps tracing off.
    bool filterComplete = true;
    if (filterLoaded_) {
        functions_.getList = Lookup<Get_Trace_MSGIDListFn>(*filter_, TRACE_GET_MSGID_LIST);
        functions_.setEnable = Lookup<Set_Trace_MSGIDEnableFn>(*filter_, TRACE_SET_MSGID_ENABLE);
        functions_.getEnable = Lookup<Get_Trace_MSGIDEnableFn>(*filter_, TRACE_GET_MSGID_ENABLE);
        filterComplete = functions_.getList != nullptr && functions_.setEnable != nullptr &&
                         functions_.getEnable != nullptr;
    }
    if (!viewerLoaded_) return;
    functions_.tracery = Lookup<TraceryFn>(*viewer_, TRACE_TRACERY);
    functions_.setColor = Lookup<SetTraceIDColorFn>(*viewer_, TRACE_SET_TRACE_ID_COLOR);
    functions_.setMedium = Lookup<SetTraceIDMediumFn>(*viewer_, TRACE_SET_TRACE_ID_MEDIUM);
    functions_.setFile = Lookup<SetTraceIDFileFn>(*viewer_, TRACE_SET_TRACE_ID_FILE);
    functions_.start = Lookup<StartTraceOutputFn>(*viewer_, TRACE_START_TRACE_OUTPUT);
    functions_.stop = Lookup<StopTraceOutputFn>(*viewer_, TRACE_STOP_TRACE_OUTPUT);
    Activate(filterComplete);
}

void TraceOutput::BindFunctions(const TraceFunctions& functions) {
    Unbind();
    activeFlag_ = 1;
    viewerLoaded_ = filterLoaded_ = true;
    functions_ = functions;
    Activate(functions.getList != nullptr && functions.setEnable != nullptr &&
             functions.getEnable != nullptr);
}

void TraceOutput::Activate(bool filterComplete) {
    const TraceFunctions& f = functions_;
    const bool viewerComplete = f.tracery != nullptr && f.setColor != nullptr &&
                                f.setMedium != nullptr && f.setFile != nullptr &&
                                f.start != nullptr && f.stop != nullptr;
    // Clearing the flag first also prevents the call below through a null start pointer. Only a
    // start result of 1 makes tracing active.
    if (!viewerComplete || !filterComplete) activeFlag_ = 0;
    if (viewerLoaded_ && filterLoaded_ && activeFlag_ == 1) activeFlag_ = f.start();
}

void TraceOutput::Unbind() {
    if (viewerLoaded_) {
        // Stop is called only if start returned 1, and before the viewer is released, because the
        // function lives in that library.
        if (filterLoaded_ && activeFlag_ == 1) functions_.stop();
        viewer_.reset();
    }
    filter_.reset();
    viewerLoaded_ = filterLoaded_ = false;
    activeFlag_ = 0;
    // The pointers lead into the released libraries, so they must not outlive them.
    functions_ = {};
}

void TraceOutput::Emit(const uint16_t* messageId, const char* format, va_list args) const {
    // Active() implies that all entry points were found, so the calls below need no null checks.
    if (!Active()) return;
    std::array<char, kLineBufferSize> line{};
    std::vsnprintf(line.data(), line.size(), format, args);
    // An error line has no identifier and skips the filter query.
    if (messageId == nullptr || functions_.getEnable(*messageId) != 0)
        functions_.tracery(kTraceChannel, line.data());
}

void TraceOutput::Error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Emit(nullptr, format, args);
    va_end(args);
}

void TraceOutput::Filtered(uint16_t messageId, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    // The address only marks the line as filtered; it is used during this call and not kept.
    Emit(&messageId, format, args);
    va_end(args);
}

}  // namespace fieldbus::devicenet::usb
