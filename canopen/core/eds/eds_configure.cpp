#include "canopen/core/eds/eds_configure.h"

#include "canopen/core/engine.h"
#include "canopen/core/master_state.h"
#include "canopen/core/operations.h"

namespace fieldbus::canopen {

namespace {

constexpr std::string_view kValueKey = "DefaultValue";
constexpr std::string_view kDeviceTypeSection = "[1000]";
constexpr std::string_view kSyncCobIdSection = "[1005]";
constexpr std::string_view kEmcyCobIdSection = "[1014]";

constexpr unsigned kCobIdSub = 1;
constexpr unsigned kTxTypeSub = 2;
constexpr unsigned kEventTimerSub = 5;
constexpr unsigned kMappingCountSub = 0;

// COB-IDs above this (bit 31 marking the PDO as not valid, bit 29 an extended identifier) are
// skipped. Bit 30 only says that the PDO takes no remote requests: such a PDO is installed.
constexpr uint32_t kMaxPdoCobId = 0x7FF;
constexpr uint32_t kPdoNoRemoteBit = 0x40000000;
constexpr uint8_t kDefaultTxType = 255;
constexpr uint16_t kDefaultEventTimer = 0;

constexpr uint8_t kAddModeFromEds = 2;
constexpr uint8_t kNmtStateStart = 1;
constexpr uint8_t kBlocking = 1;

struct PdoObjects {
    uint16_t communication;  // first communication object, PDO 1
    uint16_t mapping;        // first mapping object, PDO 1
    uint8_t rxTx;
    bool hasEventTimer;
};
constexpr PdoObjects kReceivePdos{0x1400, 0x1600, kPdoReceive, false};
constexpr PdoObjects kTransmitPdos{0x1800, 0x1A00, kPdoTransmit, true};

// "[XXXXsubK]": the object index in four upper-case hexadecimal digits, the sub-index in decimal.
class SectionName {
  public:
    SectionName(uint16_t index, unsigned sub) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        Put('[');
        for (int shift = 12; shift >= 0; shift -= 4) Put(kHex[(index >> shift) & 0xF]);
        Put('s');
        Put('u');
        Put('b');
        std::array<char, 10> digits{};
        size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + sub % 10);
            sub /= 10;
        } while (sub != 0 && n < digits.size());
        while (n > 0) Put(digits[--n]);
        Put(']');
    }
    std::string_view View() const { return {chars_.data(), length_}; }

  private:
    void Put(char c) { chars_[length_++] = c; }
    std::array<char, 24> chars_{};
    size_t length_ = 0;
};

enum class Lookup { Found, Missing, Unusable };

// A value that is too long for the value buffer, or does not parse, is unusable: never a
// shortened number.
Lookup LookUpNumber(const EdsText& text, std::string_view section, uint32_t& number) {
    EdsValue value;
    const size_t length = text.FindValue(section, kValueKey, value);
    if (length == 0) return Lookup::Missing;
    if (length == kEdsValueTooLong) return Lookup::Unusable;
    return text.ParseNumber(value.View(), number) == kOk ? Lookup::Found : Lookup::Unusable;
}

uint32_t NumberOr(const EdsText& text, std::string_view section, uint32_t fallback) {
    uint32_t number = 0;
    return LookUpNumber(text, section, number) == Lookup::Found ? number : fallback;
}

// SYNC or EMCY COB-ID: none in the file changes nothing; an unusable value stops the load.
Result SetCobIdFrom(const EdsText& text, std::string_view section, EdsNodeTarget& target,
                    Result (EdsNodeTarget::*set)(uint16_t)) {
    uint32_t number = 0;
    switch (LookUpNumber(text, section, number)) {
        case Lookup::Missing:
            return kOk;
        case Lookup::Unusable:
            return kEdsValue;
        case Lookup::Found:
            break;
    }
    return (target.*set)(static_cast<uint16_t>(number));
}

// The mapping entries 1 .. count of the mapping object; a bad count maps nothing, the first
// entry that is missing or unusable ends the list.
void ReadMapping(const EdsText& text, uint16_t mappingObject, EdsPdo& pdo) {
    uint32_t count = 0;
    if (LookUpNumber(text, SectionName(mappingObject, kMappingCountSub).View(), count) !=
        Lookup::Found)
        return;
    if (count == 0 || count > kMaxMappingEntries) return;
    unsigned k = 1;
    for (; k <= count; ++k) {
        uint32_t entry = 0;
        if (LookUpNumber(text, SectionName(mappingObject, k).View(), entry) != Lookup::Found) break;
        pdo.entries[k - 1] = entry;
    }
    pdo.entryCount = static_cast<uint8_t>(k - 1);
}

// PDOs 1, 2, ... of one direction, up to the first missing communication object.
Result WalkPdos(const EdsText& text, EdsNodeTarget& target, const PdoObjects& objects) {
    for (unsigned n = 0; n < kEdsPdoPerDirection; ++n) {
        const auto communication = static_cast<uint16_t>(objects.communication + n);
        uint32_t cobId = 0;
        const Lookup found =
            LookUpNumber(text, SectionName(communication, kCobIdSub).View(), cobId);
        if (found == Lookup::Missing) return kOk;
        if (found == Lookup::Unusable || (cobId & ~kPdoNoRemoteBit) > kMaxPdoCobId) continue;

        EdsPdo pdo;
        pdo.cobId = static_cast<uint16_t>(cobId);
        pdo.rxTx = objects.rxTx;
        pdo.pdoNo = static_cast<uint16_t>(n + 1);
        pdo.txType = static_cast<uint8_t>(
            NumberOr(text, SectionName(communication, kTxTypeSub).View(), kDefaultTxType));
        pdo.eventTimer =
            objects.hasEventTimer
                ? static_cast<uint16_t>(NumberOr(
                      text, SectionName(communication, kEventTimerSub).View(), kDefaultEventTimer))
                : kDefaultEventTimer;
        ReadMapping(text, static_cast<uint16_t>(objects.mapping + n), pdo);

        // An interface that is shut down cannot take the PDOs that follow either.
        if (Result r = target.Reachable(); r != kOk) return r;
        target.InstallPdo(pdo);
    }
    return kOk;
}

}  // namespace

Result ConfigureNode(const EdsText& text, EdsNodeTarget& target) {
    Result r = target.AddNode();
    if (r != kOk) return r;

    EdsValue deviceType;
    const size_t length = text.FindValue(kDeviceTypeSection, kValueKey, deviceType);
    if (length == 0 || length == kEdsValueTooLong) return kEdsValue;

    target.StartNode();

    r = SetCobIdFrom(text, kSyncCobIdSection, target, &EdsNodeTarget::SetSyncCobId);
    if (r != kOk) return r;
    r = SetCobIdFrom(text, kEmcyCobIdSection, target, &EdsNodeTarget::SetEmcyCobId);
    if (r != kOk) return r;

    r = WalkPdos(text, target, kReceivePdos);
    if (r != kOk) return r;
    return WalkPdos(text, target, kTransmitPdos);
}

Result CoreNodeTarget::AddNode() {
    for (;;) {
        if (Stopping()) return kNotInitialised;
        uint8_t interfaceIndex = 0;
        const Result resolved = ResolveInterface(state_, interfaceNo_, interfaceIndex);
        if (resolved != kOk) return resolved;
        const uint64_t mark = state_.waiter().Mark(interfaceIndex);
        const Result r = canopen::AddNode(state_, interfaceNo_, nodeId_, kAddModeFromEds,
                                          addValue1_, addValue2_, kBlocking);
        // An AddNode of the application for this node may still be outstanding: resuming it
        // answers kPending on a busy reply even when blocking. The load waits for the outcome,
        // which the next reply brings (or the request's time-out, which AddNode then reports).
        if (r != kPending) return r;
        state_.waiter().Wait(interfaceIndex, mark, state_.traits().waitSleepMs,
                             state_.FunctionTimeout(interfaceIndex).load() + 1);
    }
}

Result CoreNodeTarget::StartNode() {
    if (Stopping()) return kNotInitialised;
    return NMTChangeState(state_, interfaceNo_, nodeId_, kNmtStateStart, kBlocking);
}

Result CoreNodeTarget::SetSyncCobId(uint16_t cobId) {
    if (Stopping()) return kNotInitialised;
    return SetSYNC_List(state_, interfaceNo_, nodeId_, cobId, kBlocking);
}

Result CoreNodeTarget::SetEmcyCobId(uint16_t cobId) {
    if (Stopping()) return kNotInitialised;
    return SetEMCY_List(state_, interfaceNo_, nodeId_, cobId, kBlocking);
}

Result CoreNodeTarget::InstallPdo(const EdsPdo& pdo) {
    if (Stopping()) return kNotInitialised;
    return InstallPDO_List(state_, interfaceNo_, nodeId_, pdo.cobId, pdo.rxTx, pdo.pdoNo,
                           pdo.txType, pdo.eventTimer, pdo.entryCount, pdo.entries.data(),
                           kBlocking);
}

Result CoreNodeTarget::Reachable() {
    if (Stopping()) return kNotInitialised;
    uint8_t interfaceIndex = 0;
    return ResolveInterface(state_, interfaceNo_, interfaceIndex);
}

}  // namespace fieldbus::canopen
