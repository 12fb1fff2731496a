// Binds the PCI CANopen library (PellamU) and the PCI CAN ports of the board driver (Kestrel)
// where the build has them; the build picks the file (pci_bindings_linked.cpp or
// pci_bindings_absent.cpp).
#pragma once

#include "hmidriver/libraries.h"

namespace fieldbus::calder {

void BindPciLibraries(Libraries& libraries);

}  // namespace fieldbus::calder
