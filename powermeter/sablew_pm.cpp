// SableW_PM: the power-meter gateway library for CE controllers. Its one library instance, created
// when the library is loaded, and the exports.
#include "SableW_PM.h"

#include "powermeter/gateway_library.h"

namespace fieldbus::powermeter {
namespace {

struct PowerMeterInstance {
    slotdriver::SableDriver driver;
    os::SystemClock clock;
    GatewayLibrary library{driver, clock};
};

PowerMeterInstance theLibrary;

}  // namespace
}  // namespace fieldbus::powermeter

using fieldbus::powermeter::theLibrary;

// Nothing may escape the C boundary: a failure of the library lock becomes a result code.
#define SABLEPM_EXPORT(name, params, args)                                         \
    extern "C" FIELDBUS_API int32_t FIELDBUS_CALL SablePM_##name params noexcept { \
        try {                                                                      \
            return theLibrary.library.name args;                                   \
        } catch (...) {                                                            \
            return fieldbus::powermeter::kSystemError;                             \
        }                                                                          \
    }

SABLEPM_OPERATIONS(SABLEPM_EXPORT)

#undef SABLEPM_EXPORT
