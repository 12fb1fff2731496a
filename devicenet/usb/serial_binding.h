// The binding of the serial-port library: its handle and the five functions Tessel calls, bound
// by name at start-up. Entry points that could not be bound stay null; callers test them and
// never call through a null one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/os.h"
#include "platform/uart.h"

namespace fieldbus::devicenet::usb {

// Binding status codes (shown as signed numbers in the load message).
inline constexpr int16_t kSerialBound = 0;
inline constexpr int16_t kNoSerialLibrary = -1;
inline constexpr int16_t kNoOpenCom = -3;
inline constexpr int16_t kNoCloseCom = -4;
inline constexpr int16_t kNoSendBinary = -5;
inline constexpr int16_t kNoReceiveBinary = -6;
inline constexpr int16_t kNoDataSizeInCom = -7;

// Looked up first; the library's own name is the fallback.
inline constexpr const char* kPreferredSerialLibrary = "Tessel_UART.DLL";

struct SerialFunctions {
    Open_ComFn open = nullptr;
    Close_ComFn close = nullptr;
    Send_BinaryFn send = nullptr;
    Receive_BinaryFn receive = nullptr;
    DataSizeInComFn dataSize = nullptr;
};

class SerialBinding {
  public:
    SerialBinding() = default;
    // Bound to the given functions (tests); no library is loaded.
    explicit SerialBinding(const SerialFunctions& functions) : functions_(functions) {}

    // Loads the library found beside the module that contains `anchor` and looks up the five
    // functions in order; at the first one missing its code is returned and those found so far
    // stay bound.
    int16_t Bind(const void* anchor);
    void Unbind();

    const SerialFunctions& Functions() const { return functions_; }

  private:
    std::unique_ptr<os::DynamicLibrary> library_;
    SerialFunctions functions_;
};

}  // namespace fieldbus::devicenet::usb
