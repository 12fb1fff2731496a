// One integer item written or read through the HMI driver as an HMI runtime does it: the header
// and address in buffers of their own (the driver may rewrite them), a write started and
// finished, a read group of one item started and finished. The results are the driver's: 1 on
// success, else 0 with its error value in `error`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Calder.h"

namespace fieldbus::test {

inline std::vector<char> CalderText(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return bytes;
}

inline int32_t CalderWriteInteger(const std::string& header, const std::string& address,
                                  int32_t value, int32_t& error) {
    std::vector<char> h = CalderText(header), a = CalderText(address);
    CalderValueRecord record{};
    record.kind = CALDER_KIND_INTEGER;
    record.value.integer = value;
    if (UDrvWriteItemStart(0, h.data(), a.data(), &record, &error) != 1) return 0;
    return UDrvWriteItemFinish(&error);
}

inline int32_t CalderReadInteger(const std::string& header, const std::string& address,
                                 int32_t& value, int32_t& error) {
    std::vector<char> h = CalderText(header), a = CalderText(address);
    char* addresses[] = {a.data()};
    if (UDrvReadGroupStart(0, h.data(), addresses, 1, &error) != 1) return 0;
    CalderValueRecord record{};
    if (UDrvReadGroupFinish(&record, 1, &error) != 1) return 0;
    value = record.value.integer;
    return 1;
}

}  // namespace fieldbus::test
