// Dorvan_CE: the DeviceNet slot-module library for CE controllers, without logging.
#include "devicenet/slot/slot_library.h"
#include "platform/c_boundary.h"
#include "platform/os/clock.h"

namespace fieldbus::devicenet::slot {
namespace {

constexpr SlotBuild kCeBuild = {
    {.baseTimeoutMs = 500,
     .dllVersion = 33,
     .clearAllConfigReturnsStatus = false,
     .replyCapacity = kBufferSize},
    ReplyWait::YieldOnce,
};

// The library's one instance, created at load and kept until unload.
struct CeLibrary {
    std::unique_ptr<Log> log = Log::Disabled();
    os::SystemClock clock;
    SlotLibrary library{kCeBuild, *log, clock};
};

}  // namespace

SlotLibrary& DorvanLibrary() {
    return TheLibrary<CeLibrary>().library;
}

}  // namespace fieldbus::devicenet::slot

FIELDBUS_CREATE_AT_LOAD(fieldbus::devicenet::slot::CeLibrary)

using fieldbus::devicenet::slot::DorvanLibrary;
#include "devicenet/slot/dorvan_exports.h"
