// Tessel: the DeviceNet library for the USB converter. Its one library instance binds the trace
// and serial-port libraries when the library is loaded and releases them when it is unloaded.
#include "Tessel.h"

#include <cstdio>
#include <string>

#include "devicenet/usb/tessel_library.h"
#include "platform/os/os.h"

namespace fieldbus::devicenet::usb {
namespace {

void Anchor() {}

struct TesselInstance {
    SerialBinding serial;
    TraceOutput trace;
    TesselLibrary library{serial, trace};

    TesselInstance() {
        const void* anchor = reinterpret_cast<const void*>(&Anchor);
        trace.Bind(anchor);
        const int16_t code = serial.Bind(anchor);
        if (code != kSerialBound) {
            char text[64];
            std::snprintf(text, sizeof text, "Load Tessel_UART.dll or UART.dll error(%d)", code);
            os::ShowMessage("Tessel", text);
        }
    }
    ~TesselInstance() {
        trace.Unbind();
        serial.Unbind();
    }
};

TesselInstance theInstance;

}  // namespace
}  // namespace fieldbus::devicenet::usb

using fieldbus::devicenet::usb::theInstance;

#define TESSEL_EXPORT_COMMAND(name, params, args)                                  \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_##name params noexcept { \
        return theInstance.library.Commands().name args;                           \
    }
#define TESSEL_EXPORT_USB(name, params, args)                                      \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_##name params noexcept { \
        return theInstance.library.name args;                                      \
    }

DEVICENET_SHARED_OPERATIONS(TESSEL_EXPORT_COMMAND)
TESSEL_OPERATIONS(TESSEL_EXPORT_USB)

#undef TESSEL_EXPORT_COMMAND
#undef TESSEL_EXPORT_USB
