#include "platform/slotdriver/slot_modules.h"

namespace fieldbus::slotdriver {

uint16_t QueryModuleName(uint8_t slot, ModuleName& name) {
    return HarrowSDK_GetModuleName(slot, name.data());
}

}  // namespace fieldbus::slotdriver
