// Dorvan_CE: the DeviceNet slot-module library for CE controllers, without logging.
#include "devicenet/slot/slot_library.h"

namespace fieldbus::devicenet::slot {
namespace {

constexpr SlotBuild kCeBuild = {
    {.baseTimeoutMs = 500,
     .dllVersion = 33,
     .clearAllConfigReturnsStatus = false,
     .replyCapacity = kBufferSize},
    ReplyWait::YieldOnce,
};

struct CeLibrary {
    std::unique_ptr<Log> log = Log::Disabled();
    SlotLibrary library{kCeBuild, *log};
};

CeLibrary theLibrary;

}  // namespace

SlotLibrary& DorvanLibrary() {
    return theLibrary.library;
}

}  // namespace fieldbus::devicenet::slot

using fieldbus::devicenet::slot::DorvanLibrary;
#include "devicenet/slot/dorvan_exports.h"
