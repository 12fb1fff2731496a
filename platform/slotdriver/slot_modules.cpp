#include "platform/slotdriver/slot_modules.h"

#include <cstring>

namespace fieldbus::slotdriver {

uint8_t FindModules(std::string_view modelCode, std::array<uint8_t, SABLE_SLOT_COUNT>& slots) {
    uint8_t count = 0;
    for (uint8_t slot = 0; slot < SABLE_SLOT_COUNT; ++slot) {
        ModuleName name{};
        QueryModuleName(slot, name);
        // Bounds strlen even when a name fills the array.
        name.back() = '\0';
        std::string_view text(name.data(), std::strlen(name.data()));
        if (text.substr(0, modelCode.size()) == modelCode) slots[count++] = slot;
    }
    return count;
}

}  // namespace fieldbus::slotdriver
