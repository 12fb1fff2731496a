/*
 * Answers board queries from the driver alone: each query that takes a board number checks its
 * arguments, lets the driver fill local variables and copies them out only on KESTREL_OK, so a
 * failed call leaves the caller's variables untouched.
 */
#include "canopen/pci/board_operations.h"

#include "platform/kestrel.h"

namespace fieldbus::canopen {

uint16_t PciTotalBoard() {
    return Kestrel_TotalBoard();
}

Result PciGetBoardSwitchNo(uint8_t InterfaceNo, uint8_t* SwitchNo) {
    if (InterfaceNo >= KESTREL_BOARD_COUNT) return kInvalidPort;
    if (SwitchNo == nullptr) return kInvalidArgument;
    uint32_t value = 0;
    const uint16_t code = Kestrel_GetSwitchNo(InterfaceNo, &value);
    // The driver fills 32 bits and the caller receives the low 8, so 0x103 would arrive as 3.
    if (code == KESTREL_OK) *SwitchNo = static_cast<uint8_t>(value);
    return code;
}

Result PciGetBoardInf(uint8_t InterfaceNo, uint32_t* Info1, uint32_t* Info2, uint32_t* Info3,
                      uint32_t* Info4, uint32_t* Info5, uint32_t* Info6) {
    if (InterfaceNo >= KESTREL_BOARD_COUNT) return kInvalidPort;
    // Kept in parameter order, so that out[i] pairs with v[i] in the copy below.
    uint32_t* out[] = {Info1, Info2, Info3, Info4, Info5, Info6};
    for (uint32_t* p : out)
        if (p == nullptr) return kInvalidArgument;
    // Read into values of our own: the caller's are written only on success.
    uint32_t v[6] = {};
    const uint16_t code =
        Kestrel_GetBoardInfo(InterfaceNo, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (code == KESTREL_OK)
        for (int i = 0; i < 6; ++i) *out[i] = v[i];
    return code;
}

Result PciGetCANStatus(uint8_t InterfaceNo, uint8_t* CanStatus) {
    if (InterfaceNo >= KESTREL_BOARD_COUNT) return kInvalidPort;
    if (CanStatus == nullptr) return kInvalidArgument;
    uint32_t status = 0;
    // The port is fixed; the caller chooses only the board.
    const uint16_t code = Kestrel_GetCANStatus(InterfaceNo, KESTREL_FIRMWARE_PORT, &status);
    if (code == KESTREL_OK) *CanStatus = static_cast<uint8_t>(status);
    return code;
}

}  // namespace fieldbus::canopen
