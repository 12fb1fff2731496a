// Tessel: the DeviceNet library for the USB converter. Its one library instance binds the trace
// and serial-port libraries when the library is loaded and releases them when it is unloaded.
#include "Tessel.h"

#include <cstdio>
#include <string>

#include "devicenet/usb/tessel_library.h"
#include "platform/c_boundary.h"
#include "platform/os/clock.h"
#include "platform/os/os.h"

namespace fieldbus::devicenet::usb {
namespace {

void Anchor() {}

// The library's one instance, created at load and kept until unload. Loaded in this order: the
// library lock (with the library's state), the trace binding, the serial binding and, when that
// failed, the load message.
struct TesselDeliverable {
    SerialBinding serial;
    TraceOutput trace;
    os::SystemClock clock;
    TesselLibrary library{serial, trace, clock};

    TesselDeliverable() {
        const void* anchor = reinterpret_cast<const void*>(&Anchor);
        trace.Bind(anchor);
        const int16_t code = serial.Bind(anchor);
        if (code != kSerialBound) {
            char text[64];
            std::snprintf(text, sizeof text, "Load Tessel_UART.dll or UART.dll error(%d)", code);
            os::ShowMessage("Tessel", text);
        }
    }
    ~TesselDeliverable() {
        trace.Unbind();
        serial.Unbind();
    }
};

TesselLibrary& Tessel() {
    return TheLibrary<TesselDeliverable>().library;
}

}  // namespace
}  // namespace fieldbus::devicenet::usb

FIELDBUS_CREATE_AT_LOAD(fieldbus::devicenet::usb::TesselDeliverable)

using fieldbus::devicenet::usb::Tessel;
using fieldbus::devicenet::usb::TesselLibrary;

// Nothing escapes an export: an exception inside an operation becomes DNET_RES_SYSTEM_ERROR.
#define TESSEL_EXPORT_COMMAND(name, params, args)                                  \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_##name params noexcept { \
        FIELDBUS_GUARDED(DNET_RES_SYSTEM_ERROR, Tessel().Commands().name args)     \
    }
#define TESSEL_EXPORT_USB(name, params, args)                                      \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_##name params noexcept { \
        FIELDBUS_GUARDED(DNET_RES_SYSTEM_ERROR, Tessel().name args)                \
    }

DEVICENET_SHARED_OPERATIONS(TESSEL_EXPORT_COMMAND)
TESSEL_OPERATIONS(TESSEL_EXPORT_USB)

#undef TESSEL_EXPORT_COMMAND
#undef TESSEL_EXPORT_USB

// The CRC touches no port and no state; its result is a CRC, not a result code (0 if anything
// inside failed, the CRC of no bytes).
extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_CalculatedCRC(const uint8_t* Data,
                                                                         uint32_t Length) noexcept {
    FIELDBUS_GUARDED(0, TesselLibrary::Load_CalculatedCRC(Data, Length))
}
