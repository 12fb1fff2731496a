// The object dictionary of a simulated CANopen node: entries addressed by index and sub-index,
// each with its data type, access type and value bytes, and the SDO rules a real node applies
// to them (abort codes of CiA 301).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/canopen/bytes.h"

namespace fieldbus::sim::canopen {

// CiA 301 data type codes (the DataType values of an EDS file).
namespace datatype {
constexpr uint16_t kBoolean = 0x0001;
constexpr uint16_t kInteger8 = 0x0002;
constexpr uint16_t kInteger16 = 0x0003;
constexpr uint16_t kInteger32 = 0x0004;
constexpr uint16_t kUnsigned8 = 0x0005;
constexpr uint16_t kUnsigned16 = 0x0006;
constexpr uint16_t kUnsigned32 = 0x0007;
constexpr uint16_t kReal32 = 0x0008;
constexpr uint16_t kVisibleString = 0x0009;
constexpr uint16_t kOctetString = 0x000A;
constexpr uint16_t kUnicodeString = 0x000B;
constexpr uint16_t kTimeOfDay = 0x000C;
constexpr uint16_t kTimeDifference = 0x000D;
constexpr uint16_t kDomain = 0x000F;
constexpr uint16_t kInteger24 = 0x0010;
constexpr uint16_t kReal64 = 0x0011;
constexpr uint16_t kInteger40 = 0x0012;
constexpr uint16_t kInteger48 = 0x0013;
constexpr uint16_t kInteger56 = 0x0014;
constexpr uint16_t kInteger64 = 0x0015;
constexpr uint16_t kUnsigned24 = 0x0016;
constexpr uint16_t kUnsigned40 = 0x0018;
constexpr uint16_t kUnsigned48 = 0x0019;
constexpr uint16_t kUnsigned56 = 0x001A;
constexpr uint16_t kUnsigned64 = 0x001B;
}  // namespace datatype

// Size in bytes of a fixed-size data type; 0 for the types of variable size (strings, domain)
// and for codes this dictionary does not know.
size_t DataTypeSize(uint16_t dataType);
// True for the signed and unsigned integer types and BOOLEAN.
bool IsIntegerType(uint16_t dataType);
bool IsSignedType(uint16_t dataType);

enum class AccessType : uint8_t {
    ReadOnly,         // ro
    WriteOnly,        // wo
    ReadWrite,        // rw
    ReadWriteInput,   // rwr: read-write, mapped into transmit PDOs
    ReadWriteOutput,  // rww: read-write, mapped into receive PDOs
    Const,            // const: read only, never changes
};
// "ro", "wo", "rw", "rwr", "rww", "const" in any letter case.
std::optional<AccessType> ParseAccessType(std::string_view text);
bool CanRead(AccessType access);
bool CanWrite(AccessType access);

// CiA 301 objects the firmware and the nodes look at.
namespace object_index {
constexpr uint16_t kDeviceType = 0x1000;
constexpr uint16_t kErrorRegister = 0x1001;
constexpr uint16_t kSyncCobId = 0x1005;
constexpr uint16_t kDeviceName = 0x1008;
constexpr uint16_t kGuardTime = 0x100C;
constexpr uint16_t kLifeTimeFactor = 0x100D;
constexpr uint16_t kEmcyCobId = 0x1014;
constexpr uint16_t kHeartbeatProducer = 0x1017;
constexpr uint16_t kIdentity = 0x1018;
constexpr uint16_t kRxPdoCommunication = 0x1400;
constexpr uint16_t kTxPdoCommunication = 0x1800;
constexpr uint16_t kMappingOffset = 0x0200;  // 0x1600 / 0x1A00: the mapping of 0x1400 / 0x1800
}  // namespace object_index

// The communication and mapping objects of receive or transmit PDO `number` (1..512).
inline uint16_t PdoCommunicationObject(bool transmit, uint16_t number) {
    return static_cast<uint16_t>(
        (transmit ? object_index::kTxPdoCommunication : object_index::kRxPdoCommunication) +
        number - 1);
}
inline uint16_t PdoMappingObject(bool transmit, uint16_t number) {
    return static_cast<uint16_t>(PdoCommunicationObject(transmit, number) +
                                 object_index::kMappingOffset);
}

// CiA 301 SDO abort codes used by the simulated nodes and the firmware.
namespace abort_code {
constexpr uint32_t kTimeout = 0x05040000;            // SDO protocol timed out
constexpr uint32_t kUnsupportedAccess = 0x06010000;  // unsupported access to an object
constexpr uint32_t kWriteOnly = 0x06010001;          // attempt to read a write-only object
constexpr uint32_t kReadOnly = 0x06010002;           // attempt to write a read-only object
constexpr uint32_t kNoObject = 0x06020000;           // object does not exist
constexpr uint32_t kLengthMismatch = 0x06070010;     // length of service parameter does not match
constexpr uint32_t kLengthTooHigh = 0x06070012;
constexpr uint32_t kLengthTooLow = 0x06070013;
constexpr uint32_t kNoSubIndex = 0x06090011;  // sub-index does not exist
constexpr uint32_t kGeneral = 0x08000000;
}  // namespace abort_code

struct ObjectEntry {
    uint16_t dataType = datatype::kUnsigned32;
    AccessType access = AccessType::ReadWrite;
    bool pdoMappable = false;
    Bytes value;
    Bytes defaultValue;  // what a reset restores
};

class ObjectDictionary {
  public:
    // Adds or replaces an entry; `value` becomes its default as well. A fixed-size type gets a
    // value of exactly its size (cut or zero-filled).
    void Define(uint16_t index, uint8_t subIndex, uint16_t dataType, AccessType access,
                Bytes value = {}, bool pdoMappable = false);
    void DefineNumber(uint16_t index, uint8_t subIndex, uint16_t dataType, AccessType access,
                      uint64_t value, bool pdoMappable = false);

    const ObjectEntry* Find(uint16_t index, uint8_t subIndex) const;
    ObjectEntry* Find(uint16_t index, uint8_t subIndex);
    bool HasObject(uint16_t index) const;
    size_t EntryCount() const { return entries_.size(); }
    size_t ObjectCount() const;
    // Every (index, sub-index) in ascending order.
    std::vector<std::pair<uint16_t, uint8_t>> Addresses() const;

    // The world's own access (the node's application, a test): ignores the access type. False
    // when the entry is missing or the length does not fit a fixed-size type.
    bool Set(uint16_t index, uint8_t subIndex, ByteView value);
    bool SetNumber(uint16_t index, uint8_t subIndex, uint64_t value);
    std::optional<Bytes> Get(uint16_t index, uint8_t subIndex) const;
    std::optional<uint64_t> Number(uint16_t index, uint8_t subIndex) const;

    // SDO access as a node answers it: 0 or a CiA 301 abort code.
    uint32_t SdoRead(uint16_t index, uint8_t subIndex, Bytes& out) const;
    uint32_t SdoWrite(uint16_t index, uint8_t subIndex, ByteView data);

    // Restores the defaults of the objects first..last (a reset node or reset communication).
    void RestoreDefaults(uint16_t first, uint16_t last);

  private:
    static uint32_t Key(uint16_t index, uint8_t subIndex) {
        return (static_cast<uint32_t>(index) << 8) | subIndex;
    }
    std::map<uint32_t, ObjectEntry> entries_;
};

// The few objects every simulated node has when it is made by hand: device type 0x1000, error
// register 0x1001, SYNC COB-ID 0x1005, device name 0x1008, EMCY COB-ID 0x1014, producer
// heartbeat time 0x1017 and the identity 0x1018 (serial number = node id).
ObjectDictionary MinimalDictionary(uint8_t nodeId);

// A PDO as a node's own communication and mapping objects describe it (0x1400/0x1600 receive,
// 0x1800/0x1A00 transmit), read without any of the master's rules.
struct PdoObjects {
    uint16_t number = 0;  // 1 to 512
    bool transmit = false;
    uint32_t cobId = 0;  // sub-index 1 as stored, bit 31 = not valid
    bool valid = false;
    std::optional<uint8_t> transmissionType;  // sub-index 2
    std::optional<uint16_t> eventTimer;       // sub-index 5
    std::vector<uint32_t> mapping;            // sub-indices 1..count of the mapping object
};
// Every PDO whose communication object exists, gaps included, in ascending number.
std::vector<PdoObjects> ReadPdoObjects(const ObjectDictionary& od, bool transmit);

}  // namespace fieldbus::sim::canopen
