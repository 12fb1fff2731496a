// The simulated world's own reader of CANopen device descriptions (EDS/DCF, CiA 306): the INI
// text with its sections and keys, the objects and sub-objects it describes, value texts with
// $NODEID, and the object dictionary of a node built from it.
//
// It reads what real files hold: section and key names in any letter case, CR LF or LF line
// ends, ';' comment lines, a byte-order mark, sub-index sections in hex ([1018sub1],
// [2500sub24], [3010Sub0]), CompactSubObj arrays with their [xxxxName] / [xxxxValue] sections,
// objects whether or not the object lists name them, and non-ASCII bytes in texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/canopen/object_dictionary.h"

namespace fieldbus::sim::canopen::eds {

struct KeyValue {
    std::string key;
    std::string value;
};

struct Section {
    std::string name;  // as written between the brackets
    std::vector<KeyValue> entries;
    size_t line = 0;  // 1-based line of the header
    // The first value of `key` (any letter case), or nullptr.
    const std::string* Value(std::string_view key) const;
};

class Document {
  public:
    // Never fails: lines that are neither a header, a key=value pair, a comment nor blank are
    // skipped and named in Warnings().
    static Document Parse(std::string_view text);
    static std::optional<Document> Load(const std::string& path, std::string* error = nullptr);

    const std::vector<Section>& Sections() const { return sections_; }
    // The section of that name in any letter case; a repeated header continues the first one.
    const Section* Find(std::string_view name) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    const std::vector<std::string>& Warnings() const { return warnings_; }

  private:
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> byName_;  // lower-case name -> sections_ index
    std::vector<std::string> warnings_;
};

// CiA 306 object codes (ObjectType).
namespace object_type {
constexpr uint8_t kNull = 0x0;
constexpr uint8_t kDomain = 0x2;
constexpr uint8_t kDefType = 0x5;
constexpr uint8_t kDefStruct = 0x6;
constexpr uint8_t kVar = 0x7;
constexpr uint8_t kArray = 0x8;
constexpr uint8_t kRecord = 0x9;
}  // namespace object_type

struct SubObject {
    uint8_t subIndex = 0;
    std::string name;
    uint16_t dataType = 0;
    AccessType access = AccessType::ReadWrite;
    std::string defaultValue;                   // as written; empty when absent
    std::optional<std::string> parameterValue;  // DCF value, when present
    bool pdoMapping = false;
    std::string lowLimit;
    std::string highLimit;
};

struct Object {
    uint16_t index = 0;
    std::string name;
    uint8_t objectType = object_type::kVar;
    uint8_t subNumber = 0;        // SubNumber as declared (0 when absent)
    uint8_t compactSubObj = 0;    // CompactSubObj as declared (0 when absent)
    std::vector<SubObject> subs;  // ascending sub-index; a VAR has its one value at sub-index 0
    const SubObject* Sub(uint8_t subIndex) const;
};

struct Device {
    std::vector<Object> objects;   // ascending index, one per object section
    std::vector<uint16_t> listed;  // the Mandatory/Optional/ManufacturerObjects lists
    std::vector<uint16_t> listedWithoutSection;
    std::vector<std::string> warnings;
    const Object* Find(uint16_t index) const;
    size_t SubObjectCount() const;
};

Device ReadDevice(const Document& document);
std::optional<Device> LoadDevice(const std::string& path, std::string* error = nullptr);

// An integer value text: decimal, 0x/0X hex, a leading 0 for octal, an optional minus sign,
// and terms joined by '+' where a term may be $NODEID in any letter case (spaces allowed:
// "$NODEID+0x180", "0x180+$NODEID", "$NodeID + 384", "$NODEID"). nullopt when malformed.
std::optional<uint64_t> ParseInteger(std::string_view text, uint8_t nodeId);

// The value bytes a text gives for a data type (little-endian numbers, IEEE reals, raw
// strings, hex octet strings). nullopt when the text does not fit the type; empty text gives
// zero (fixed-size types) or no bytes.
std::optional<Bytes> EncodeValue(uint16_t dataType, std::string_view text, uint8_t nodeId);

enum class ValueSource {
    Default,               // DefaultValue: the device as it leaves the factory
    ParameterWhenPresent,  // ParameterValue where a DCF gives one, else DefaultValue
};

// The node's object dictionary for `nodeId`. Values that do not fit their type read as zero
// and are named in `warnings` when it is given.
ObjectDictionary BuildDictionary(const Device& device, uint8_t nodeId,
                                 ValueSource source = ValueSource::Default,
                                 std::vector<std::string>* warnings = nullptr);

}  // namespace fieldbus::sim::canopen::eds
