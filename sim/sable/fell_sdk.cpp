// libFellSDK.so: the CE controller SDK's module-name query over the simulated backplane.
#include "platform/sable.h"
#include "sim/sable/sable_control.h"

extern "C" uint16_t FIELDBUS_CALL pac_GetModuleName(uint8_t slot, char* name) noexcept {
    return SableSim_QueryModuleName(slot, name);
}
