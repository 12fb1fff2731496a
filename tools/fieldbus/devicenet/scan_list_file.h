// Scan lists in files: plain text (one connection a line: MAC TYPE INPUT OUTPUT EPR, '#'
// comments) or JSON (an array of {"mac", "type", "input", "output", "epr"}), chosen by the
// file name (.json) . Types by name (polled, bit-strobe, change-of-state, cyclic) or number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fieldbus/support/output.h"

namespace fieldbus::tools {

struct ScanListEntry {
    uint8_t mac = 0;
    uint8_t type = 0;
    uint16_t input = 0;
    uint16_t output = 0;
    uint16_t epr = 0;
};

// The name of a connection type ("polled"), or its number in hex.
std::string ConnectionTypeName(uint8_t type);
// A connection type by name or number; false when unknown.
bool ParseConnectionType(const std::string& text, uint8_t& type);

// Reads a scan list file; false with "FILE:LINE: what is wrong" in `error`. Every value is
// checked (MAC ID 0 to 63, a known type, lengths and EPR 0 to 65535, no connection twice).
bool ReadScanList(const std::string& path, std::vector<ScanListEntry>& entries, std::string& error);
bool WriteScanList(const std::string& path, const std::vector<ScanListEntry>& entries,
                   std::string& error);

Json ScanListJson(const std::vector<ScanListEntry>& entries);

}  // namespace fieldbus::tools
