// Placeholder until the EDS reader lands: refuses every file.
#include "eds_loader.h"

namespace fieldbus::canopen {

Result EdsLoad(MasterState&, uint8_t, uint8_t, const void*, uint16_t, uint16_t, uint8_t) { return kEdsFile; }

}  // namespace fieldbus::canopen
