// An HMI/SCADA runtime as the driver sees it: it opens the driver, validates each tag's header
// and address when the tag is configured (the driver may rewrite them), reads groups of tags of
// one header, writes single tags and closes the driver, through the nine UDrv functions, with the
// runtime's own buffers (100-character headers, 52-character addresses, 96-byte value records).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fieldbus::tools {

struct HmiTag {
    std::string header;
    std::string address;
    int32_t valueKind = 0;  // UDrvGetType's answer: 1 integer, 2 real, 3 text
};

struct HmiValue {
    int32_t kind = 0;
    int32_t integer = 0;
    double real = 0;
    std::string text;
    std::string Show() const;
};

struct HmiGroupResult {
    bool ok = false;
    int32_t error = 0;        // UDrvReadGroupStart's error value
    int32_t finishError = 0;  // UDrvReadGroupFinish's error value
    std::vector<HmiValue> values;
};

struct HmiWriteResult {
    bool ok = false;
    int32_t error = 0;
};

class HmiRuntime {
  public:
    // UDrvOpen; the version text the driver gave.
    std::string Open();
    void Close();
    // UDrvValidHeader, UDrvValidAddress and UDrvGetType, as when a tag is configured.
    HmiTag Configure(const std::string& header, const std::string& address);
    // One group: UDrvReadGroupStart for the addresses, then UDrvReadGroupFinish.
    HmiGroupResult ReadGroup(const std::string& header, const std::vector<std::string>& addresses);
    HmiWriteResult WriteInteger(const std::string& header, const std::string& address,
                                int32_t value);
    HmiWriteResult WriteText(const std::string& header, const std::string& address,
                             const std::string& text);
};

// A tag list: one tag a line, "header address [kind]" (kind: integer, real or text), '#' starts a
// comment. False with the line number in `error` on a malformed line.
bool ParseTagList(const std::string& text, std::vector<HmiTag>& tags, std::string* error);

}  // namespace fieldbus::tools
