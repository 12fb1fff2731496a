// eds check: a dry run of the EDS loader of the CANopen core (canopen/core/eds) on a file,
// with a recording node target instead of an interface: what a load would send (node, SYNC and
// EMCY COB-IDs, each PDO with its mapping) and warnings about what it would skip or refuse.
#pragma once

#include <cstdint>
#include <string>

namespace fieldbus::tools {

// Shows the dry run through Output; returns the result a load would have (RES_OK, RES_EDS_FILE,
// RES_EDS_VALUE).
uint16_t CheckEdsFile(const std::string& path, uint8_t nodeId);

}  // namespace fieldbus::tools
