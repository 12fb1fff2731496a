#include "sim/canopen/eds.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fieldbus::sim::canopen::eds {

namespace {

// Makes the lookup keys for Document's name map. The cast to unsigned char is needed because
// tolower is undefined for negative values, which non-ASCII bytes can be where char is signed.
std::string Lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Counting '\r' as blank is what lets Parse split at '\n' alone and still accept CR LF files.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Serves the other bases too: ParseTerm takes the digit from here and then refuses it if it is not
// below the base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digit limit keeps the result in range for the caller's cast: four digits fit a uint16_t
// index, two a uint8_t sub-index. More than eight would push bits out of `v`.
std::optional<uint32_t> ParseHex(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// One term of an integer text: [-](0x hex | 0 octal | decimal), nothing else.
std::optional<uint64_t> ParseTerm(std::string_view term) {
    bool negative = false;
    if (!term.empty() && term.front() == '-') {
        negative = true;
        term.remove_prefix(1);
    }
    unsigned base = 10;
    // A bare "0x" is too short for this branch; it falls to the octal one, where the 'x' is
    // refused as a digit.
    if (term.size() > 2 && term[0] == '0' && (term[1] == 'x' || term[1] == 'X')) {
        base = 16;
        term.remove_prefix(2);
    } else if (term.size() > 1 && term[0] == '0') {
        // "010" gives 8 and "08" is malformed. A lone "0" is too short for this case and stays
        // decimal.
        base = 8;
        term.remove_prefix(1);
    }
    if (term.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : term) {
        int d = HexDigit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
        // Tests for overflow before multiplying: v * base + d fits in 64 bits exactly when v is no
        // greater than (UINT64_MAX - d) / base.
        if (v > (UINT64_MAX - static_cast<unsigned>(d)) / base) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    // A negative number wraps modulo 2^64, so "-1" becomes all one bits and any narrower width cut
    // from its low bytes is still the two's complement of -1.
    return negative ? static_cast<uint64_t>(0) - v : v;
}

// For keys that describe the object rather than hold a node's value, so $NODEID counts as 0. A
// missing key and a malformed one look the same to the caller, which then applies its default.
std::optional<uint64_t> NumberKey(const Section& section, std::string_view key) {
    const std::string* text = section.Value(key);
    if (text == nullptr) return std::nullopt;
    return ParseInteger(*text, 0);
}

// "1018" -> 0x1018 when the name is exactly four hex digits.
std::optional<uint16_t> ObjectSectionIndex(std::string_view name) {
    if (name.size() != 4) return std::nullopt;
    auto v = ParseHex(name, 4);
    if (!v) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

struct Suffixed {
    uint16_t index;
    std::string rest;  // what follows the four hex digits, lower-case
};

// "1018Sub1" gives 0x1018 and "sub1". Names of four characters or fewer are refused, as a bare
// object section has no suffix.
std::optional<Suffixed> SplitSuffixed(std::string_view name) {
    if (name.size() <= 4) return std::nullopt;
    auto v = ParseHex(name.substr(0, 4), 4);
    if (!v) return std::nullopt;
    return Suffixed{static_cast<uint16_t>(*v), Lower(name.substr(4))};
}

std::optional<Bytes> HexOctets(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (HexDigit(c) < 0) return std::nullopt;
        digits.push_back(c);
    }
    // An odd digit count gets a leading zero for the whole run, not for each group: "1 02" becomes
    // "0102" and so the octets 01 02.
    if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])));
    return out;
}

// strtod needs a terminated string, which a view does not promise, hence the copy. The whole text
// must be used up, so "1.5V" is refused.
std::optional<double> ParseReal(std::string_view text) {
    std::string copy(text);
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

// The first match wins, so when a repeated header has added its keys to an earlier section, the
// earlier value of a key stays in force.
const std::string* Section::Value(std::string_view key) const {
    for (const KeyValue& kv : entries)
        if (EqualsNoCase(kv.key, key)) return &kv.value;
    return nullptr;
}

Document Document::Parse(std::string_view text) {
    Document doc;
    // A byte-order mark left in place would hide a '[' at the start of the first line, and that
    // header would not be recognised.
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF &&
        static_cast<uint8_t>(text[1]) == 0xBB && static_cast<uint8_t>(text[2]) == 0xBF)
        text.remove_prefix(3);
    // Points into `sections_`, which may move when it grows, so it is set again right after each
    // push_back.
    Section* current = nullptr;
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a newline; `end` is then npos and the rest of the text is
        // consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos) {
                doc.warnings_.push_back("line " + std::to_string(lineNo) + ": header without ']'");
                // Keys under a broken header must not slip into the section before it; with no
                // current section they are skipped with a warning.
                current = nullptr;
                continue;
            }
            std::string name(Trim(line.substr(1, close - 1)));
            std::string key = Lower(name);
            auto it = doc.byName_.find(key);
            if (it != doc.byName_.end()) {
                doc.warnings_.push_back("line " + std::to_string(lineNo) + ": section [" + name +
                                        "] repeated; its keys join the first one");
                current = &doc.sections_[it->second];
                continue;
            }
            // The size before the push is the new section's position. The map holds positions
            // rather than pointers because the vector moves its elements as it grows.
            doc.byName_.emplace(key, doc.sections_.size());
            doc.sections_.push_back(Section{name, {}, lineNo});
            current = &doc.sections_.back();
            continue;
        }
        // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) {
            doc.warnings_.push_back(
                "line " + std::to_string(lineNo) +
                (current == nullptr ? ": text outside any section" : ": line without '='"));
            continue;
        }
        current->entries.push_back(KeyValue{std::string(Trim(line.substr(0, eq))),
                                            std::string(Trim(line.substr(eq + 1)))});
    }
    return doc;
}

// `error` is written only on failure. Content problems do not count as failure here; they end up
// in the document's warnings.
std::optional<Document> Document::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error != nullptr) *error = "cannot read " + path;
        return std::nullopt;
    }
    return Parse(text);
}

// The pointer leads into the document's own storage and must not outlive it.
const Section* Document::Find(std::string_view name) const {
    auto it = byName_.find(Lower(name));
    return it == byName_.end() ? nullptr : &sections_[it->second];
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (s == nullptr) return std::nullopt;
    const std::string* v = s->Value(key);
    if (v == nullptr) return std::nullopt;
    return *v;
}

// Adds up the terms between '+' signs, modulo 2^64: "$NODEID+0x180" for node 5 gives 0x185.
std::optional<uint64_t> ParseInteger(std::string_view text, uint8_t nodeId) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    uint64_t sum = 0;
    for (;;) {
        size_t plus = text.find('+');
        std::string_view term = Trim(text.substr(0, plus));
        // Catches a leading, doubled or trailing '+', each of which leaves an empty term.
        if (term.empty()) return std::nullopt;
        if (EqualsNoCase(term, "$NODEID")) {
            sum += nodeId;
        } else {
            auto v = ParseTerm(term);
            if (!v) return std::nullopt;
            sum += *v;
        }
        if (plus == std::string_view::npos) return sum;
        text.remove_prefix(plus + 1);
    }
}

// The data type picks the encoding, and the fixed-size numeric types come first. Leading and
// trailing blanks are dropped for strings too.
std::optional<Bytes> EncodeValue(uint16_t dataType, std::string_view text, uint8_t nodeId) {
    text = Trim(text);
    const size_t size = DataTypeSize(dataType);
    if (text.empty()) return size != 0 ? Bytes(size, 0) : Bytes{};
    if (IsIntegerType(dataType) || dataType == datatype::kTimeOfDay ||
        dataType == datatype::kTimeDifference) {
        // The words are tried before the number, so "true", "1" and "0x1" all give the byte 01.
        if (dataType == datatype::kBoolean) {
            if (EqualsNoCase(text, "true")) return Bytes{1};
            if (EqualsNoCase(text, "false")) return Bytes{0};
        }
        auto v = ParseInteger(text, nodeId);
        if (!v) return std::nullopt;
        // Takes the low `size` bytes, so "-2" in a 16-bit type becomes FE FF.
        return LeBytes(*v, size);
    }
    if (dataType == datatype::kReal32 || dataType == datatype::kReal64) {
        // Hex is taken as the IEEE bit pattern, not as a numeric value: "0x3F800000" as REAL32 is
        // 1.0. This has to precede ParseReal, since strtod reads hex as a plain number.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            auto v = ParseInteger(text, nodeId);
            if (!v) return std::nullopt;
            return LeBytes(*v, size);
        }
        auto real = ParseReal(text);
        if (!real) return std::nullopt;
        if (dataType == datatype::kReal32)
            return LeBytes(std::bit_cast<uint32_t>(static_cast<float>(*real)), 4);
        return LeBytes(std::bit_cast<uint64_t>(*real), 8);
    }
    if (dataType == datatype::kVisibleString) return Bytes(text.begin(), text.end());
    if (dataType == datatype::kUnicodeString) {
        Bytes out;
        // Each byte of the text becomes one 16-bit unit, low byte first, so "A" is stored as 41
        // 00.
        for (char c : text) PutLe16(out, static_cast<uint8_t>(c));
        return out;
    }
    if (dataType == datatype::kOctetString || dataType == datatype::kDomain) {
        // Written as hex octets ("01 02 0A" or "01020A") or as one hex number ("0x0A0201",
        // least significant octet first); anything else is taken as the text's own bytes.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            // The digits run from the most significant octet down, so the octets are reversed:
            // "0x0A0201" gives 01 02 0A. If a non-hex character follows the prefix, control falls
            // through and the text's own bytes are used.
            if (auto octets = HexOctets(text.substr(2))) {
                std::reverse(octets->begin(), octets->end());
                return octets;
            }
        }
        if (auto octets = HexOctets(text)) return octets;
        return Bytes(text.begin(), text.end());
    }
    // A data type this reader does not know: a number as four bytes, else the text itself.
    if (auto v = ParseInteger(text, nodeId)) return LeBytes(*v, 4);
    return Bytes(text.begin(), text.end());
}

const SubObject* Object::Sub(uint8_t subIndex) const {
    for (const SubObject& s : subs)
        if (s.subIndex == subIndex) return &s;
    return nullptr;
}

// The binary search relies on `objects` being in ascending index order, which ReadDevice gets by
// walking a std::map.
const Object* Device::Find(uint16_t index) const {
    auto it = std::lower_bound(objects.begin(), objects.end(), index,
                               [](const Object& o, uint16_t i) { return o.index < i; });
    return it != objects.end() && it->index == index ? &*it : nullptr;
}

size_t Device::SubObjectCount() const {
    size_t n = 0;
    for (const Object& o : objects) n += o.subs.size();
    return n;
}

namespace {

// The keys of one value-bearing section (an object, a sub-object, or an array's template).
SubObject ReadSubObject(const Section& section, uint8_t subIndex, const SubObject* inherit,
                        std::vector<std::string>& warnings) {
    // `inherit` carries the parent object's type and access, or is null when there is nothing to
    // inherit. The section's own keys come first, then the parent's, then UNSIGNED32 and rw.
    SubObject sub;
    sub.subIndex = subIndex;
    if (const std::string* v = section.Value("ParameterName")) sub.name = *v;
    if (auto type = NumberKey(section, "DataType")) {
        // A parent type of 0 marks a parent that declared none, so the next branch passes over it
        // and the default applies with a warning.
        sub.dataType = static_cast<uint16_t>(*type);
    } else if (inherit != nullptr && inherit->dataType != 0) {
        sub.dataType = inherit->dataType;
    } else {
        sub.dataType = datatype::kUnsigned32;
        warnings.push_back("[" + section.name + "]: no DataType, taken as UNSIGNED32");
    }
    const std::string* access = section.Value("AccessType");
    if (access != nullptr && ParseAccessType(*access)) {
        sub.access = *ParseAccessType(*access);
    } else {
        // A missing AccessType is normal when the parent supplies one, so that case stays silent.
        // An unknown text is reported either way.
        if (access != nullptr || inherit == nullptr)
            warnings.push_back("[" + section.name + "]: AccessType missing or unknown, taken as " +
                               (inherit != nullptr ? "the object's" : "rw"));
        sub.access = inherit != nullptr ? inherit->access : AccessType::ReadWrite;
    }
    if (const std::string* v = section.Value("DefaultValue")) sub.defaultValue = *v;
    // Kept optional, unlike the default value, because BuildDictionary must tell a ParameterValue
    // that is present but empty from one that is absent.
    if (const std::string* v = section.Value("ParameterValue")) sub.parameterValue = *v;
    if (auto m = NumberKey(section, "PDOMapping")) sub.pdoMapping = *m != 0;
    if (const std::string* v = section.Value("LowLimit")) sub.lowLimit = *v;
    if (const std::string* v = section.Value("HighLimit")) sub.highLimit = *v;
    return sub;
}

// Replaces the whole entry, not single keys. A sub-object section thus overrides the element that
// ExpandCompact made for the same sub-index, and "sub1" and "sub01" end up as one entry.
void PutSub(Object& object, SubObject sub) {
    for (SubObject& s : object.subs) {
        if (s.subIndex == sub.subIndex) {
            s = std::move(sub);
            return;
        }
    }
    object.subs.push_back(std::move(sub));
}

// A CompactSubObj array: sub-index 0 holds the count, sub-indices 1..n share the object's
// keys; [xxxxName] names them and [xxxxValue] gives their values.
void ExpandCompact(Object& object, const Section& section, const Section* names,
                   const Section* values, std::vector<std::string>& warnings) {
    // Uses object.name and object.compactSubObj, so both must be set before the call. For a
    // CompactSubObj of 3 it adds four sub-objects: the count, with default "3", and elements 1 to
    // 3.
    SubObject count;
    count.subIndex = 0;
    count.name = "Number of entries";
    count.dataType = datatype::kUnsigned8;
    count.access = AccessType::ReadOnly;
    count.defaultValue = std::to_string(object.compactSubObj);
    object.subs.push_back(count);
    // Read once and copied for each element, so a missing key is warned about once rather than
    // once per element.
    SubObject element = ReadSubObject(section, 1, nullptr, warnings);
    // The counter is wider than the sub-index on purpose: with 255 elements a uint8_t would wrap
    // to 0 and the loop would never end.
    for (unsigned k = 1; k <= object.compactSubObj; ++k) {
        SubObject sub = element;
        sub.subIndex = static_cast<uint8_t>(k);
        // An element that [xxxxName] leaves out is named after the array, as "Gain1" for an array
        // called "Gain".
        sub.name = object.name + std::to_string(k);
        const std::string key = std::to_string(k);
        if (names != nullptr)
            if (const std::string* v = names->Value(key)) sub.name = *v;
        if (values != nullptr)
            if (const std::string* v = values->Value(key)) sub.defaultValue = *v;
        object.subs.push_back(std::move(sub));
    }
}

}  // namespace

Device ReadDevice(const Document& document) {
    Device device;
    device.warnings = document.Warnings();
    // Sections are sorted into these maps before an object is built, because a sub-object, name or
    // value section may stand ahead of its object in the text. The pointers refer to `document`,
    // which must stay unchanged meanwhile.
    std::map<uint16_t, const Section*> objectSections;
    std::map<uint16_t, std::vector<std::pair<uint8_t, const Section*>>> subSections;
    std::map<uint16_t, const Section*> nameSections;
    std::map<uint16_t, const Section*> valueSections;
    for (const Section& section : document.Sections()) {
        if (auto index = ObjectSectionIndex(section.name)) {
            objectSections[*index] = &section;
            continue;
        }
        auto split = SplitSuffixed(section.name);
        // Names without a four-digit hex start, such as "MandatoryObjects", are passed over
        // without a warning.
        if (!split) continue;
        if (split->rest.rfind("sub", 0) == 0) {
            // Sub-indices are hex: "2500sub24" is sub-index 0x24, or 36.
            auto sub = ParseHex(std::string_view(split->rest).substr(3), 2);
            if (!sub) {
                device.warnings.push_back("[" + section.name + "]: sub-index is not hex");
                continue;
            }
            subSections[split->index].emplace_back(static_cast<uint8_t>(*sub), &section);
        } else if (split->rest == "name") {
            nameSections[split->index] = &section;
        } else if (split->rest == "value") {
            valueSections[split->index] = &section;
        }
    }

    for (const auto& [index, section] : objectSections) {
        Object object;
        object.index = index;
        if (const std::string* v = section->Value("ParameterName")) object.name = *v;
        object.objectType =
            static_cast<uint8_t>(NumberKey(*section, "ObjectType").value_or(object_type::kVar));
        object.subNumber = static_cast<uint8_t>(NumberKey(*section, "SubNumber").value_or(0));
        object.compactSubObj =
            static_cast<uint8_t>(NumberKey(*section, "CompactSubObj").value_or(0));
        const bool compound = object.objectType == object_type::kArray ||
                              object.objectType == object_type::kRecord ||
                              object.objectType == object_type::kDefStruct;
        if (!compound) {
            SubObject value = ReadSubObject(*section, 0, nullptr, device.warnings);
            // ReadSubObject falls back to UNSIGNED32 when no type is given; left at that, a
            // domain's default text would be encoded as an integer instead of as octets.
            if (object.objectType == object_type::kDomain && section->Value("DataType") == nullptr)
                value.dataType = datatype::kDomain;
            object.subs.push_back(std::move(value));
        } else {
            // Has to run before the sub-object sections are read, so that PutSub can replace
            // generated elements with the ones written out in full.
            if (object.compactSubObj > 0) {
                auto names = nameSections.find(index);
                auto values = valueSections.find(index);
                ExpandCompact(
                    object, *section, names == nameSections.end() ? nullptr : names->second,
                    values == valueSections.end() ? nullptr : values->second, device.warnings);
            }
            // Sub-objects that leave out DataType or AccessType take the object's own.
            SubObject parent;
            const SubObject* inherit = nullptr;
            bool hasParentType = section->Value("DataType") != nullptr;
            if (hasParentType || section->Value("AccessType") != nullptr) {
                // An array or record may well lack a type or access of its own, so warnings from
                // reading it as a parent are dropped.
                std::vector<std::string> ignored;
                parent = ReadSubObject(*section, 0, nullptr, ignored);
                // Undoes the UNSIGNED32 fallback, so sub-objects do not inherit a type the object
                // never declared.
                if (!hasParentType) parent.dataType = 0;
                inherit = &parent;
            }
            auto subs = subSections.find(index);
            if (subs != subSections.end())
                for (const auto& [subIndex, subSection] : subs->second)
                    PutSub(object, ReadSubObject(*subSection, subIndex, inherit, device.warnings));
            // PutSub appends in the order of the text, so the ascending order is made here.
            std::sort(
                object.subs.begin(), object.subs.end(),
                [](const SubObject& a, const SubObject& b) { return a.subIndex < b.subIndex; });
            // Skipped for CompactSubObj arrays, whose elements are generated. The number compared
            // includes sub-index 0.
            if (object.compactSubObj == 0 && object.subNumber != object.subs.size())
                device.warnings.push_back("[" + section->name + "]: SubNumber " +
                                          std::to_string(object.subNumber) + " but " +
                                          std::to_string(object.subs.size()) + " sub-objects");
        }
        device.objects.push_back(std::move(object));
    }
    // Such sections only cause a warning; no object is made up for them.
    for (const auto& [index, list] : subSections)
        if (objectSections.count(index) == 0)
            device.warnings.push_back("sub-object sections of a missing object " +
                                      std::to_string(index));

    // The lists add nothing to `objects`; they are recorded so that a caller can see which listed
    // indices have no section.
    for (const char* listName : {"MandatoryObjects", "OptionalObjects", "ManufacturerObjects"}) {
        const Section* list = document.Find(listName);
        if (list == nullptr) continue;
        for (const KeyValue& kv : list->entries) {
            // This entry holds the length of the list, not an object index.
            if (EqualsNoCase(kv.key, "SupportedObjects")) continue;
            auto index = ParseInteger(kv.value, 0);
            if (!index || *index > 0xFFFF) {
                device.warnings.push_back("[" + list->name + "] " + kv.key + ": not an index");
                continue;
            }
            device.listed.push_back(static_cast<uint16_t>(*index));
            if (objectSections.count(static_cast<uint16_t>(*index)) == 0)
                device.listedWithoutSection.push_back(static_cast<uint16_t>(*index));
        }
    }
    return device;
}

std::optional<Device> LoadDevice(const std::string& path, std::string* error) {
    auto document = Document::Load(path, error);
    if (!document) return std::nullopt;
    return ReadDevice(*document);
}

ObjectDictionary BuildDictionary(const Device& device, uint8_t nodeId, ValueSource source,
                                 std::vector<std::string>* warnings) {
    ObjectDictionary od;
    for (const Object& object : device.objects) {
        for (const SubObject& sub : object.subs) {
            // A ParameterValue that is present but empty is still chosen over the default, and
            // encodes as empty text.
            const std::string& text =
                source == ValueSource::ParameterWhenPresent && sub.parameterValue
                    ? *sub.parameterValue
                    : sub.defaultValue;
            auto value = EncodeValue(sub.dataType, text, nodeId);
            // A value that cannot be encoded is reported under its section-style name, such as
            // "1018sub1", with the numbers in hex.
            if (!value && warnings != nullptr) {
                std::ostringstream msg;
                msg << std::hex << object.index << "sub" << static_cast<int>(sub.subIndex)
                    << ": value '" << text << "' does not fit data type 0x" << sub.dataType;
                warnings->push_back(msg.str());
            }
            // Defined even when encoding failed, then with no bytes, so the entry still exists in
            // the dictionary with its type and access.
            od.Define(object.index, sub.subIndex, sub.dataType, sub.access, value.value_or(Bytes{}),
                      sub.pdoMapping);
        }
    }
    return od;
}

}  // namespace fieldbus::sim::canopen::eds
