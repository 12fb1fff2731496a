// This build has neither PellamU nor the board driver: "Pellam" and "Kestrel" boards do not open
// (CALDER_ERR_UNKNOWN_BOARD).
#include "hmidriver/pci_bindings.h"

namespace fieldbus::calder {

void BindPciLibraries(Libraries&) {}

}  // namespace fieldbus::calder
