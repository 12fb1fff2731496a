// Arbitrary bytes as an EDS file: the first byte is the node id, the rest the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "canopen/core/eds/eds_configure.h"
#include "canopen/core/eds/eds_text.h"

namespace {

using namespace fieldbus::canopen;

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG and the
// fuzzer records the input as a crash.
void Require(bool condition) {
    if (!condition) std::abort();
}

// Checks what FindValue leaves behind: nothing found or a value too long must give an empty value.
// As the caller reuses one value for several sections, this also catches text left from the
// section before.
void CheckValue(const EdsValue& value, size_t length) {
    if (length == 0 || length == kEdsValueTooLong) {
        Require(value.length == 0);
        return;
    }
    // The range test comes first so that a bad length fails there and is not used as an index.
    Require(length < kEdsValueChars && value.length == length && value.chars[length] == '\0');
    Require(value.View().find('\n') == std::string_view::npos);
    Require(value.chars[0] != ' ');
}

// Checks every request the walk would send instead of sending it.
class CheckingTarget final : public EdsNodeTarget {
  public:
    // Each request succeeds, so the target gives the walk no reason to stop early.
    Result AddNode() override { return Step(); }
    Result StartNode() override { return Step(); }
    Result SetSyncCobId(uint16_t) override { return Step(); }
    Result SetEmcyCobId(uint16_t) override { return Step(); }
    Result InstallPdo(const EdsPdo& pdo) override {
        // 0x7FF is the highest 11-bit CAN identifier.
        Require(pdo.cobId <= 0x7FF);
        Require(pdo.entryCount <= kMaxMappingEntries);
        Require(pdo.pdoNo >= 1 && pdo.pdoNo <= kEdsPdoPerDirection);
        Require(pdo.rxTx == kPdoReceive || pdo.rxTx == kPdoTransmit);
        // Only a transmit PDO may carry an event timer; for a receive PDO it must be 0.
        Require(pdo.rxTx == kPdoTransmit || pdo.eventTimer == 0);
        // Entries past the count must be zero: with a count of 3, checking starts at entries[3].
        for (unsigned k = pdo.entryCount; k < kMaxMappingEntries; ++k) Require(pdo.entries[k] == 0);
        ++installs;
        return Step();
    }
    Result Reachable() override { return kOk; }

    unsigned installs = 0;

  private:
    Result Step() { return kOk; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(data + 1, data + size);
    EdsText text("", data[0]);
    text.Assign(TextModeText(bytes));
    // The text-mode conversion may drop characters but must not add any.
    Require(text.Length() <= bytes.size());

    EdsValue value;
    for (std::string_view section : {"[1000]", "[1005]", "[1014]", "[1400sub1]", "[1A00sub0]"}) {
        const size_t length = text.FindValue(section, "DefaultValue", value);
        CheckValue(value, length);
        uint32_t number = 0;
        const Result r = text.ParseNumber(value.View(), number);
        // Whatever the text, an empty value included, parsing must either succeed or refuse with
        // kEdsValue.
        Require(r == kOk || r == kEdsValue);
    }
    // The input itself as a value, as far as the value buffer would hold it.
    uint32_t number = 0;
    // One character is left for the terminator; substr accepts an empty or shorter string here.
    const Result r =
        text.ParseNumber(std::string_view(bytes).substr(0, kEdsValueChars - 1), number);
    Require(r == kOk || r == kEdsValue);

    CheckingTarget target;
    const Result walk = ConfigureNode(text, target);
    Require(walk == kOk || walk == kEdsValue);
    // At most one install for each PDO number in each of the two directions.
    Require(target.installs <= 2 * kEdsPdoPerDirection);
    return 0;
}
