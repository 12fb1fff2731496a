// Result codes as the tool shows them: name, number and a one-line meaning. The rows of each
// family are generated at build time from its public result header (result_table.cmake), so the
// tool cannot drift from the libraries.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/fieldbus/support/output.h"

namespace fieldbus::tools {

struct ResultRow {
    int32_t code;
    const char* name;
    const char* meaning;
};

// Generated from include/CanopenResults.h, include/DevicenetResults.h, include/SableW_PM.h and
// include/Calder.h.
std::span<const ResultRow> CanopenResultRows();
std::span<const ResultRow> DevicenetResultRows();
std::span<const ResultRow> PowermeterResultRows();
std::span<const ResultRow> HmiResultRows();

enum class ResultFamily { Canopen, Devicenet, Powermeter, Hmi };

// The row of a code; a code the header does not name (a firmware status passed through, a
// driver code) gets a name and meaning that say so.
ResultRow DescribeResult(ResultFamily family, int32_t code);

// "RES_TIMEOUT (35): No final response within the function time-out".
std::string ResultText(ResultFamily family, int32_t code);

// A call and its result for Output::Call; ok when the code is 0.
CallResult MakeCall(ResultFamily family, const std::string& call, int32_t code);

// The CiA 301 meaning of an SDO abort code, or "" for a code the standard does not list.
const char* SdoAbortMeaning(uint32_t abortCode);

}  // namespace fieldbus::tools
