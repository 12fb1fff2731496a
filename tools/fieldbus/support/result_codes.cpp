#include "tools/fieldbus/support/result_codes.h"

#include <cstdio>
#include <string>

namespace fieldbus::tools {

namespace {

std::span<const ResultRow> Rows(ResultFamily family) {
    switch (family) {
        case ResultFamily::Canopen:
            return CanopenResultRows();
        case ResultFamily::Devicenet:
            return DevicenetResultRows();
        case ResultFamily::Powermeter:
            return PowermeterResultRows();
        case ResultFamily::Hmi:
            break;
    }
    return HmiResultRows();
}

// Codes at and above this are 10000 + a driver's (or serial-port library's) own code.
constexpr int32_t kDriverBase = 10000;

struct AbortRow {
    uint32_t code;
    const char* meaning;
};

// The abort codes of CiA 301 (SDO abort transfer).
constexpr AbortRow kSdoAborts[] = {
    {0x05030000, "toggle bit not alternated"},
    {0x05040000, "SDO protocol timed out"},
    {0x05040001, "client/server command specifier not valid or unknown"},
    {0x05040002, "invalid block size (block mode only)"},
    {0x05040003, "invalid sequence number (block mode only)"},
    {0x05040004, "CRC error (block mode only)"},
    {0x05040005, "out of memory"},
    {0x06010000, "unsupported access to an object"},
    {0x06010001, "attempt to read a write only object"},
    {0x06010002, "attempt to write a read only object"},
    {0x06020000, "object does not exist in the object dictionary"},
    {0x06040041, "object cannot be mapped to the PDO"},
    {0x06040042, "the number and length of the objects to be mapped would exceed PDO length"},
    {0x06040043, "general parameter incompatibility reason"},
    {0x06040047, "general internal incompatibility in the device"},
    {0x06060000, "access failed due to a hardware error"},
    {0x06070010, "data type does not match, length of service parameter does not match"},
    {0x06070012, "data type does not match, length of service parameter too high"},
    {0x06070013, "data type does not match, length of service parameter too low"},
    {0x06090011, "sub-index does not exist"},
    {0x06090030, "invalid value for parameter (download only)"},
    {0x06090031, "value of parameter written too high (download only)"},
    {0x06090032, "value of parameter written too low (download only)"},
    {0x06090036, "maximum value is less than minimum value"},
    {0x060A0023, "resource not available: SDO connection"},
    {0x08000000, "general error"},
    {0x08000020, "data cannot be transferred or stored to the application"},
    {0x08000021,
     "data cannot be transferred or stored to the application because of local control"},
    {0x08000022,
     "data cannot be transferred or stored to the application because of the present device "
     "state"},
    {0x08000023, "object dictionary dynamic generation fails or no object dictionary is present"},
    {0x08000024, "no data available"},
};

}  // namespace

ResultRow DescribeResult(ResultFamily family, int32_t code) {
    for (const ResultRow& row : Rows(family))
        if (row.code == code) return row;
    if (family == ResultFamily::Hmi)
        return {code, "", "a result of the library the board kind reaches, passed through"};
    if (family == ResultFamily::Canopen)
        return {code, "", "a status of the interface firmware for the command, passed through"};
    if (code > kDriverBase)
        return {code, "",
                family == ResultFamily::Devicenet
                    ? "the driver or serial-port library reported an error (code - 10000)"
                    : "the slot-module driver reported an error (code - 10000)"};
    if (family == ResultFamily::Powermeter)
        return {code, "", "an error code of the gateway firmware, or the driver's code of a read"};
    return {code, "", "an error code of the DeviceNet master firmware, passed through"};
}

std::string ResultText(ResultFamily family, int32_t code) {
    const ResultRow row = DescribeResult(family, code);
    std::string text = *row.name != '\0' ? std::string(row.name) + " (" + std::to_string(code) + ")"
                                         : std::to_string(code);
    return text + ": " + row.meaning;
}

CallResult MakeCall(ResultFamily family, const std::string& call, int32_t code) {
    const ResultRow row = DescribeResult(family, code);
    return CallResult{call, code, row.name, row.meaning, code == 0};
}

const char* SdoAbortMeaning(uint32_t abortCode) {
    for (const AbortRow& row : kSdoAborts)
        if (row.code == abortCode) return row.meaning;
    return "";
}

}  // namespace fieldbus::tools
