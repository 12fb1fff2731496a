// A serial-port library found under Tessel's preferred name that lacks Receive_Binary (and so
// DataSizeInCom is never looked up): opens and closes any port and counts the sends it is given.
#include <atomic>

#include "platform/uart.h"

namespace {
std::atomic<unsigned> sends{0};
}

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Open_Com(uint8_t, uint32_t, uint8_t, uint8_t,
                                             uint8_t) noexcept {
    return UART_OK;
}
FIELDBUS_API uint16_t FIELDBUS_CALL Close_Com(uint8_t) noexcept {
    return UART_OK;
}
FIELDBUS_API uint16_t FIELDBUS_CALL Send_Binary(uint8_t, const uint8_t*, uint32_t) noexcept {
    ++sends;
    return UART_OK;
}
FIELDBUS_API unsigned PartialUart_Sends() noexcept {
    return sends.load();
}

}  // extern "C"
