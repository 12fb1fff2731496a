#include "sim/canopen/object_dictionary.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace fieldbus::sim::canopen {

size_t DataTypeSize(uint16_t dataType) {
    switch (dataType) {
        case datatype::kBoolean:
        case datatype::kInteger8:
        case datatype::kUnsigned8:
            return 1;
        case datatype::kInteger16:
        case datatype::kUnsigned16:
            return 2;
        case datatype::kInteger24:
        case datatype::kUnsigned24:
            return 3;
        case datatype::kInteger32:
        case datatype::kUnsigned32:
        case datatype::kReal32:
            return 4;
        case datatype::kInteger40:
        case datatype::kUnsigned40:
            return 5;
        case datatype::kInteger48:
        case datatype::kUnsigned48:
        case datatype::kTimeOfDay:
        case datatype::kTimeDifference:
            return 6;
        case datatype::kInteger56:
        case datatype::kUnsigned56:
            return 7;
        case datatype::kInteger64:
        case datatype::kUnsigned64:
        case datatype::kReal64:
            return 8;
        default:
            return 0;
    }
}

bool IsSignedType(uint16_t dataType) {
    switch (dataType) {
        case datatype::kInteger8:
        case datatype::kInteger16:
        case datatype::kInteger24:
        case datatype::kInteger32:
        case datatype::kInteger40:
        case datatype::kInteger48:
        case datatype::kInteger56:
        case datatype::kInteger64:
            return true;
        default:
            return false;
    }
}

bool IsIntegerType(uint16_t dataType) {
    if (IsSignedType(dataType)) return true;
    switch (dataType) {
        case datatype::kBoolean:
        case datatype::kUnsigned8:
        case datatype::kUnsigned16:
        case datatype::kUnsigned24:
        case datatype::kUnsigned32:
        case datatype::kUnsigned40:
        case datatype::kUnsigned48:
        case datatype::kUnsigned56:
        case datatype::kUnsigned64:
            return true;
        default:
            return false;
    }
}

std::optional<AccessType> ParseAccessType(std::string_view text) {
    std::string lower;
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char. Blanks are not trimmed, so " rw" matches no name and gives nullopt.
    for (char c : text)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "ro") return AccessType::ReadOnly;
    if (lower == "wo") return AccessType::WriteOnly;
    if (lower == "rw") return AccessType::ReadWrite;
    if (lower == "rwr") return AccessType::ReadWriteInput;
    if (lower == "rww") return AccessType::ReadWriteOutput;
    if (lower == "const") return AccessType::Const;
    return std::nullopt;
}

bool CanRead(AccessType access) {
    return access != AccessType::WriteOnly;
}
bool CanWrite(AccessType access) {
    return access != AccessType::ReadOnly && access != AccessType::Const;
}

namespace {

Bytes FitToType(uint16_t dataType, Bytes value) {
    size_t size = DataTypeSize(dataType);
    // Size 0 means variable length, and such a value stays as given. Otherwise the end is cut or
    // filled: the bytes 34 12 for an UNSIGNED32 become 34 12 00 00, which is still 0x1234 in
    // little-endian order.
    if (size != 0) value.resize(size, 0);
    return value;
}

}  // namespace

void ObjectDictionary::Define(uint16_t index, uint8_t subIndex, uint16_t dataType,
                              AccessType access, Bytes value, bool pdoMappable) {
    ObjectEntry entry;
    entry.dataType = dataType;
    entry.access = access;
    entry.pdoMappable = pdoMappable;
    entry.value = FitToType(dataType, std::move(value));
    // Copied after fitting, so a restored value has the right size as well.
    entry.defaultValue = entry.value;
    entries_[Key(index, subIndex)] = std::move(entry);
}

void ObjectDictionary::DefineNumber(uint16_t index, uint8_t subIndex, uint16_t dataType,
                                    AccessType access, uint64_t value, bool pdoMappable) {
    size_t size = DataTypeSize(dataType);
    // A type without a fixed size gets 4 bytes.
    Define(index, subIndex, dataType, access, LeBytes(value, size == 0 ? 4 : size), pdoMappable);
}

const ObjectEntry* ObjectDictionary::Find(uint16_t index, uint8_t subIndex) const {
    auto it = entries_.find(Key(index, subIndex));
    return it == entries_.end() ? nullptr : &it->second;
}

ObjectEntry* ObjectDictionary::Find(uint16_t index, uint8_t subIndex) {
    auto it = entries_.find(Key(index, subIndex));
    return it == entries_.end() ? nullptr : &it->second;
}

bool ObjectDictionary::HasObject(uint16_t index) const {
    // The first key at or after sub-index 0 decides, so an object without a sub-index 0 is found
    // too: for 0x1018 the search starts at 0x101800, and a hit at 0x101801 shifts back to 0x1018.
    auto it = entries_.lower_bound(Key(index, 0));
    return it != entries_.end() && (it->first >> 8) == index;
}

size_t ObjectDictionary::ObjectCount() const {
    size_t count = 0;
    // No key shifted right by 8 can equal this value, so the first entry is counted. As keys are
    // sorted, comparing with the previous index is enough to count each object once.
    uint32_t last = 0xFFFFFFFF;
    for (const auto& [key, entry] : entries_) {
        if ((key >> 8) != last) ++count;
        last = key >> 8;
    }
    return count;
}

std::vector<std::pair<uint16_t, uint8_t>> ObjectDictionary::Addresses() const {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    out.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        out.emplace_back(static_cast<uint16_t>(key >> 8), static_cast<uint8_t>(key));
    return out;
}

bool ObjectDictionary::Set(uint16_t index, uint8_t subIndex, ByteView value) {
    ObjectEntry* entry = Find(index, subIndex);
    if (entry == nullptr) return false;
    size_t size = DataTypeSize(entry->dataType);
    // A wrong length is refused here, whereas Define would cut or fill it. Variable-size types
    // accept any length, which then becomes the entry's new length.
    if (size != 0 && value.size() != size) return false;
    entry->value.assign(value.begin(), value.end());
    return true;
}

bool ObjectDictionary::SetNumber(uint16_t index, uint8_t subIndex, uint64_t value) {
    const ObjectEntry* entry = Find(index, subIndex);
    if (entry == nullptr) return false;
    size_t size = DataTypeSize(entry->dataType);
    // A variable-size entry keeps its present length. A number too wide for the entry loses its
    // high bytes: 0x12345 written to an UNSIGNED16 is stored as 0x2345.
    return Set(index, subIndex, LeBytes(value, size == 0 ? entry->value.size() : size));
}

std::optional<Bytes> ObjectDictionary::Get(uint16_t index, uint8_t subIndex) const {
    const ObjectEntry* entry = Find(index, subIndex);
    if (entry == nullptr) return std::nullopt;
    return entry->value;
}

std::optional<uint64_t> ObjectDictionary::Number(uint16_t index, uint8_t subIndex) const {
    const ObjectEntry* entry = Find(index, subIndex);
    if (entry == nullptr) return std::nullopt;
    return LeValue(entry->value);
}

uint32_t ObjectDictionary::SdoRead(uint16_t index, uint8_t subIndex, Bytes& out) const {
    const ObjectEntry* entry = Find(index, subIndex);
    // The abort code depends on the neighbours: sub-index 9 of 0x1018 gives kNoSubIndex if any
    // other sub-index of 0x1018 exists, else kNoObject.
    if (entry == nullptr) return HasObject(index) ? abort_code::kNoSubIndex : abort_code::kNoObject;
    if (!CanRead(entry->access)) return abort_code::kWriteOnly;
    // Written on success only; after an abort, out still holds what the caller had in it.
    out = entry->value;
    return 0;
}

uint32_t ObjectDictionary::SdoWrite(uint16_t index, uint8_t subIndex, ByteView data) {
    ObjectEntry* entry = Find(index, subIndex);
    if (entry == nullptr) return HasObject(index) ? abort_code::kNoSubIndex : abort_code::kNoObject;
    // Access is checked before length, so a write of the wrong size to a read-only object reports
    // kReadOnly.
    if (!CanWrite(entry->access)) return abort_code::kReadOnly;
    size_t size = DataTypeSize(entry->dataType);
    // For an UNSIGNED16, 3 bytes give kLengthTooHigh and 1 byte gives kLengthTooLow; the stored
    // value changes in neither case.
    if (size != 0 && data.size() > size) return abort_code::kLengthTooHigh;
    if (size != 0 && data.size() < size) return abort_code::kLengthTooLow;
    entry->value.assign(data.begin(), data.end());
    return 0;
}

void ObjectDictionary::RestoreDefaults(uint16_t first, uint16_t last) {
    // The loop compares whole indices, so all sub-indices of last are included. Access types play
    // no part, and read-only entries are restored too.
    for (auto it = entries_.lower_bound(Key(first, 0));
         it != entries_.end() && (it->first >> 8) <= last; ++it)
        it->second.value = it->second.defaultValue;
}

ObjectDictionary MinimalDictionary(uint8_t nodeId) {
    using enum AccessType;
    ObjectDictionary od;
    using namespace object_index;
    od.DefineNumber(kDeviceType, 0, datatype::kUnsigned32, ReadOnly, 0);
    od.DefineNumber(kErrorRegister, 0, datatype::kUnsigned8, ReadOnly, 0, true);
    od.DefineNumber(kSyncCobId, 0, datatype::kUnsigned32, ReadWrite, 0x80);
    const std::string name = "Simulated node";
    od.Define(kDeviceName, 0, datatype::kVisibleString, Const, Bytes(name.begin(), name.end()));
    // Node 5 gets 0x80 + 5 = 0x85.
    od.DefineNumber(kEmcyCobId, 0, datatype::kUnsigned32, ReadWrite, 0x80u + nodeId);
    od.DefineNumber(kHeartbeatProducer, 0, datatype::kUnsigned16, ReadWrite, 0);
    // Sub-index 0 holds the highest sub-index of the record, so it must grow with any entry added
    // below.
    od.DefineNumber(kIdentity, 0, datatype::kUnsigned8, Const, 4);
    for (uint8_t sub = 1; sub <= 3; ++sub)
        od.DefineNumber(kIdentity, sub, datatype::kUnsigned32, ReadOnly, 0);
    od.DefineNumber(kIdentity, 4, datatype::kUnsigned32, ReadOnly, nodeId);
    return od;
}

std::vector<PdoObjects> ReadPdoObjects(const ObjectDictionary& od, bool transmit) {
    std::vector<PdoObjects> out;
    for (uint16_t number = 1; number <= 512; ++number) {
        // With 512 as the limit, the last transmit PDO is at 0x1800 + 511 = 0x19FF, just below the
        // mapping objects from 0x1A00.
        const uint16_t comm = PdoCommunicationObject(transmit, number);
        auto cob = od.Number(comm, 1);
        // PDO numbers may have gaps, so a missing COB-ID entry skips this number and does not end
        // the search.
        if (!cob) continue;
        PdoObjects pdo;
        pdo.number = number;
        pdo.transmit = transmit;
        pdo.cobId = static_cast<uint32_t>(*cob);
        // A PDO switched off by bit 31 is still listed: 0x80000181 gives valid = false, and cobId
        // keeps the bit.
        pdo.valid = (pdo.cobId & 0x80000000u) == 0;
        if (auto type = od.Number(comm, 2)) pdo.transmissionType = static_cast<uint8_t>(*type);
        if (auto timer = od.Number(comm, 5)) pdo.eventTimer = static_cast<uint16_t>(*timer);
        const uint16_t map = PdoMappingObject(transmit, number);
        uint64_t count = od.Number(map, 0).value_or(0);
        // The count comes from the dictionary and may be any number. The cap of 64 also ends the
        // loop before the 8-bit k could wrap to 0. A missing mapping entry is added as 0, so later
        // entries keep their positions.
        for (uint8_t k = 1; k <= count && k <= 64; ++k)
            pdo.mapping.push_back(static_cast<uint32_t>(od.Number(map, k).value_or(0)));
        out.push_back(std::move(pdo));
    }
    return out;
}

}  // namespace fieldbus::sim::canopen
