#include "devicenet/usb/serial_binding.h"

namespace fieldbus::devicenet::usb {

int16_t SerialBinding::Bind(const void* anchor) {
    // Starting from an empty state means a failed bind cannot leave pointers from an earlier
    // library behind.
    Unbind();
    library_ = os::DynamicLibrary::Load(kPreferredSerialLibrary, anchor);
    if (library_ == nullptr) library_ = os::DynamicLibrary::Load(UART_LIBRARY_NAME, anchor);
    if (library_ == nullptr) return kNoSerialLibrary;
    if ((functions_.open = library_->Function<Open_ComFn>(UART_OPEN_COM)) == nullptr)
        return kNoOpenCom;
    if ((functions_.close = library_->Function<Close_ComFn>(UART_CLOSE_COM)) == nullptr)
        return kNoCloseCom;
    if ((functions_.send = library_->Function<Send_BinaryFn>(UART_SEND_BINARY)) == nullptr)
        return kNoSendBinary;
    if ((functions_.receive = library_->Function<Receive_BinaryFn>(UART_RECEIVE_BINARY)) == nullptr)
        return kNoReceiveBinary;
    if ((functions_.dataSize = library_->Function<DataSizeInComFn>(UART_DATA_SIZE_IN_COM)) ==
        nullptr)
        return kNoDataSizeInCom;
    return kSerialBound;
}

void SerialBinding::Unbind() {
    // The pointers go before the library is released, so none is left pointing into unloaded code.
    functions_ = {};
    library_.reset();
}

}  // namespace fieldbus::devicenet::usb
