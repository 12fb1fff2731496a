// Dorvan_XPe: the DeviceNet slot-module library for x86 controllers, with diagnostic logging.
#include "devicenet/slot/log.h"
#include "devicenet/slot/slot_library.h"
#include "platform/c_boundary.h"
#include "platform/os/clock.h"

// The log switches are fixed when the library is built.
#ifndef DORVAN_LOG_MAIN
#define DORVAN_LOG_MAIN 1
#endif
#ifndef DORVAN_LOG_COMMAND
#define DORVAN_LOG_COMMAND 1
#endif
#ifndef DORVAN_LOG_PERFORMANCE
#define DORVAN_LOG_PERFORMANCE 0
#endif
#ifndef DORVAN_LOG_TRACE
#define DORVAN_LOG_TRACE 0
#endif

namespace fieldbus::devicenet::slot {
namespace {

constexpr SlotBuild kXpeBuild = {
    {.baseTimeoutMs = 300,
     .dllVersion = 17,
     .clearAllConfigReturnsStatus = false,
     .replyCapacity = kBufferSize},
    ReplyWait::SleepAndRetry,
};

constexpr LogSwitches kSwitches = {DORVAN_LOG_MAIN != 0, DORVAN_LOG_COMMAND != 0,
                                   DORVAN_LOG_PERFORMANCE != 0, DORVAN_LOG_TRACE != 0};

void Anchor() {}

// The library's one instance, created at load and kept until unload. Loaded in this order: the
// logger binding, the lock and buffers, then the log files.
struct XpeLibrary {
    XpeLibrary() { log.Start(); }
    Log log{kSwitches, reinterpret_cast<const void*>(&Anchor)};
    os::SystemClock clock;
    SlotLibrary library{kXpeBuild, log, clock};
};

}  // namespace

SlotLibrary& DorvanLibrary() {
    return TheLibrary<XpeLibrary>().library;
}

}  // namespace fieldbus::devicenet::slot

FIELDBUS_CREATE_AT_LOAD(fieldbus::devicenet::slot::XpeLibrary)

using fieldbus::devicenet::slot::DorvanLibrary;
#include "devicenet/slot/dorvan_exports.h"
