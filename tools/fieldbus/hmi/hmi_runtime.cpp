#include "tools/fieldbus/hmi/hmi_runtime.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Calder.h"

namespace fieldbus::tools {

namespace {

constexpr size_t kHeaderBuffer = CALDER_MAX_HEADER + 1;
constexpr size_t kAddressBuffer = CALDER_MAX_ADDRESS + 1;

template <size_t N>
std::array<char, N> Buffer(const std::string& text) {
    std::array<char, N> buffer{};
    std::strncpy(buffer.data(), text.c_str(), N - 1);
    return buffer;
}

HmiWriteResult Write(const std::string& header, const std::string& address,
                     const CalderValueRecord& record) {
    auto h = Buffer<kHeaderBuffer>(header);
    auto a = Buffer<kAddressBuffer>(address);
    CalderValueRecord value = record;
    HmiWriteResult result;
    result.ok = UDrvWriteItemStart(0, h.data(), a.data(), &value, &result.error) == 1;
    int32_t finish = 0;
    if (result.ok) UDrvWriteItemFinish(&finish);
    return result;
}

}  // namespace

std::string HmiValue::Show() const {
    char text[64];
    switch (kind) {
        case CALDER_KIND_INTEGER:
            std::snprintf(text, sizeof text, "%d (0x%08X)", integer,
                          static_cast<unsigned>(integer));
            return text;
        case CALDER_KIND_REAL:
            std::snprintf(text, sizeof text, "%g", real);
            return text;
        case CALDER_KIND_TEXT:
            return this->text.empty() ? "(no frame)" : this->text;
        default:
            return "?";
    }
}

std::string HmiRuntime::Open() {
    std::array<char, CALDER_VERSION_SIZE + 16> version{};
    int32_t error = 0;
    UDrvOpen(0, 0, version.data(), &error);
    return version.data();
}

void HmiRuntime::Close() {
    UDrvClose();
}

HmiTag HmiRuntime::Configure(const std::string& header, const std::string& address) {
    auto h = Buffer<kHeaderBuffer>(header);
    auto a = Buffer<kAddressBuffer>(address);
    UDrvValidHeader(h.data());
    UDrvValidAddress(0, a.data());
    HmiTag tag;
    tag.valueKind = UDrvGetType(h.data());
    tag.header = h.data();
    tag.address = a.data();
    return tag;
}

HmiGroupResult HmiRuntime::ReadGroup(const std::string& header,
                                     const std::vector<std::string>& addresses) {
    auto h = Buffer<kHeaderBuffer>(header);
    std::vector<std::array<char, kAddressBuffer>> texts;
    for (const auto& a : addresses) texts.push_back(Buffer<kAddressBuffer>(a));
    std::vector<char*> pointers;
    for (auto& t : texts) pointers.push_back(t.data());
    HmiGroupResult result;
    const auto count = static_cast<int32_t>(pointers.size());
    result.ok = UDrvReadGroupStart(0, h.data(), pointers.data(), count, &result.error) == 1;
    // The runtime collects the group whatever the start said: the values before a failing item
    // are good.
    std::vector<CalderValueRecord> records(pointers.size());
    UDrvReadGroupFinish(records.data(), count, &result.finishError);
    for (const CalderValueRecord& r : records) {
        HmiValue v;
        v.kind = r.kind;
        if (r.kind == CALDER_KIND_INTEGER) v.integer = r.value.integer;
        if (r.kind == CALDER_KIND_REAL) v.real = r.value.real;
        if (r.kind == CALDER_KIND_TEXT)
            v.text.assign(r.value.text, strnlen(r.value.text, sizeof r.value.text));
        result.values.push_back(v);
    }
    return result;
}

HmiWriteResult HmiRuntime::WriteInteger(const std::string& header, const std::string& address,
                                        int32_t value) {
    CalderValueRecord record{};
    record.kind = CALDER_KIND_INTEGER;
    record.value.integer = value;
    return Write(header, address, record);
}

HmiWriteResult HmiRuntime::WriteText(const std::string& header, const std::string& address,
                                     const std::string& text) {
    CalderValueRecord record{};
    record.kind = CALDER_KIND_TEXT;
    std::strncpy(record.value.text, text.c_str(), sizeof record.value.text - 1);
    return Write(header, address, record);
}

bool ParseTagList(const std::string& text, std::vector<HmiTag>& tags, std::string* error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        HmiTag tag;
        std::string kind;
        if (!(fields >> tag.header)) continue;
        if (!(fields >> tag.address)) {
            if (error) *error = "line " + std::to_string(number) + ": a tag needs an address";
            return false;
        }
        fields >> kind;
        if (kind == "integer")
            tag.valueKind = CALDER_KIND_INTEGER;
        else if (kind == "real")
            tag.valueKind = CALDER_KIND_REAL;
        else if (kind == "text")
            tag.valueKind = CALDER_KIND_TEXT;
        else if (!kind.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": unknown kind " + kind;
            return false;
        }
        tags.push_back(tag);
    }
    return true;
}

}  // namespace fieldbus::tools
