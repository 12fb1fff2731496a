// EDS_Load of every CANopen build: checks the interface number as the build says, keeps the
// load's arguments in the interface's job slot and runs the load on the caller's thread or on a
// worker thread, handing out its result once.
#pragma once

#include <array>
#include <cstdint>

#include "canopen/core/eds/eds_job.h"
#include "canopen/core/master_state.h"

namespace fieldbus::canopen {

Result EdsLoad(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, const void* Path,
               uint16_t AddValue1, uint16_t AddValue2, uint8_t Block);

// The caller's path as narrow text: narrow when its first two bytes are both non-zero, else
// UTF-16 (little-endian units) converted to the narrow encoding of the host (UTF-8). Reads no
// further than its terminator or the 256th character. False, with `out` empty, when the narrow
// text would be longer than 255 characters or a UTF-16 unit has no narrow form (a lone
// surrogate).
bool NarrowPath(const void* path, std::array<char, kEdsPathChars>& out);

}  // namespace fieldbus::canopen
