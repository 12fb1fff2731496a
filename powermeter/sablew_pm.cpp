// SableW_PM: the power-meter gateway library for CE controllers. Its one library instance, created
// when the library is loaded, and the exports.
#include "SableW_PM.h"

#include "platform/c_boundary.h"
#include "powermeter/gateway_library.h"

namespace fieldbus::powermeter {
namespace {

struct PowerMeterLibrary {
    slotdriver::SableDriver driver;
    os::SystemClock clock;
    GatewayLibrary library{driver, clock};
};

}  // namespace
}  // namespace fieldbus::powermeter

using fieldbus::powermeter::PowerMeterLibrary;
FIELDBUS_CREATE_AT_LOAD(PowerMeterLibrary)

// The only exception that can come from inside is a failure of the library lock.
#define SABLEPM_EXPORT(name, params, args)                                            \
    extern "C" FIELDBUS_API int32_t FIELDBUS_CALL SablePM_##name params noexcept {    \
        FIELDBUS_GUARDED(fieldbus::powermeter::kSystemError,                          \
                         fieldbus::TheLibrary<PowerMeterLibrary>().library.name args) \
    }

SABLEPM_OPERATIONS(SABLEPM_EXPORT)

#undef SABLEPM_EXPORT
