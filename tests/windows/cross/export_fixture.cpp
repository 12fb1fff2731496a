#include "tests/windows/cross/export_fixture.h"

uint16_t FIELDBUS_CALL Fixture_GetVersion(void) noexcept {
    return 0x0102;
}

uint16_t FIELDBUS_CALL Fixture_Add(uint16_t a, uint16_t b) noexcept {
    // The sum is cut to 16 bits, so 65535 + 1 gives 0.
    return static_cast<uint16_t>(a + b);
}

uint16_t FIELDBUS_CALL Fixture_Fill(uint8_t value, uint8_t* buffer, uint32_t length) noexcept {
    if (buffer == nullptr) return 1;
    for (uint32_t i = 0; i < length; ++i) buffer[i] = value;
    return 0;
}

uint16_t FIELDBUS_CALL Fixture_Combine(uint8_t a, uint16_t b, uint32_t c, uint32_t* sum) noexcept {
    if (sum == nullptr) return 1;
    *sum = a + b + c;
    return 0;
}
