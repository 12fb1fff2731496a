/*
 * Tries out the load of an EDS file for one node without any device and reports what it would do.
 * CheckEdsFile runs the loader's own ConfigureNode against a RecordingTarget, which notes each
 * step instead of sending it, and prints the steps as a table. The checks that follow look at the
 * same file again to explain what the loader skips, replaces or refuses; they only add warnings
 * and do not change the result. Most of them read through co::EdsText as the loader does, while
 * CheckSectionNames goes through the raw lines.
 */
#include "tools/fieldbus/canopen/eds_check.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "canopen/core/eds/eds_configure.h"
#include "canopen/core/eds/eds_text.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

namespace co = fieldbus::canopen;

constexpr std::string_view kValueKey = "DefaultValue";
constexpr uint32_t kMaxCobId = 0x7FF;
// Bit 30 may be set in a usable COB-ID, so it is masked off before the comparison with kMaxCobId.
constexpr uint32_t kNoRemoteBit = 0x40000000;

// `digits` is a minimum width: 0x80 gives "0x080" with 3 and "0x80" with the default.
std::string Hex(uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Builds the name as the loader looks it up, brackets included: 0x1A00 and 1 give "[1A00sub1]".
// The sub-index is written in decimal, which equals hexadecimal for the values used here, all
// below 10.
std::string Section(uint16_t index, unsigned sub) {
    char text[24];
    std::snprintf(text, sizeof text, "[%04Xsub%u]", index, sub);
    return text;
}

std::string MappingText(const co::EdsPdo& pdo) {
    std::string text;
    for (unsigned i = 0; i < pdo.entryCount; ++i) {
        // An entry packs the index in the upper 16 bits, then the sub-index and the length in
        // bits, 8 bits each: 0x60410010 reads "0x6041 sub 0 (16 bits)".
        const uint32_t e = pdo.entries[i];
        if (!text.empty()) text += ", ";
        text += Hex(e >> 16, 4) + " sub " + std::to_string((e >> 8) & 0xFF) + " (" +
                std::to_string(e & 0xFF) + " bits)";
    }
    return text.empty() ? "none" : text;
}

// Records what a load would send; every step succeeds.
class RecordingTarget final : public co::EdsNodeTarget {
  public:
    explicit RecordingTarget(uint8_t node) : node_(node) {}
    co::Result AddNode() override {
        Step("AddNode", "node " + std::to_string(node_) + ", mode 2 (configure)");
        return co::kOk;
    }
    co::Result StartNode() override {
        Step("NMTChangeState", "node " + std::to_string(node_) + ", start");
        return co::kOk;
    }
    co::Result SetSyncCobId(uint16_t cobId) override {
        Step("SetSYNC_List", "SYNC COB-ID " + Hex(cobId, 3));
        return co::kOk;
    }
    co::Result SetEmcyCobId(uint16_t cobId) override {
        Step("SetEMCY_List", "EMCY COB-ID " + Hex(cobId, 3));
        return co::kOk;
    }
    co::Result InstallPdo(const co::EdsPdo& pdo) override {
        pdos.push_back(pdo);
        Step("InstallPDO_List", std::string(pdo.rxTx == co::kPdoReceive ? "receive" : "transmit") +
                                    " PDO " + std::to_string(pdo.pdoNo) + ", COB-ID " +
                                    Hex(pdo.cobId, 3) + ", type " + std::to_string(pdo.txType) +
                                    ", event timer " + std::to_string(pdo.eventTimer) +
                                    " ms, mapping " + MappingText(pdo));
        return co::kOk;
    }
    // Adds no row, since nothing would be configured by it; the load simply goes on.
    co::Result Reachable() override { return co::kOk; }

    std::vector<std::vector<Json>> steps;
    std::vector<co::EdsPdo> pdos;

  private:
    void Step(const std::string& call, const std::string& what) {
        // The cells must keep the order of the column heads in CheckEdsFile. The size is taken
        // before the row is added, so numbering starts at 1.
        steps.push_back({static_cast<int>(steps.size() + 1), call, what});
    }
    uint8_t node_;
};

// How the loader's reader sees one value.
enum class Seen { Missing, TooLong, Malformed, Number };
// FindValue answers with a length, where 0 means not found and kEdsValueTooLong is a marker, so
// both are sorted out before the value is parsed. Use `number` only when the answer is Number.
Seen Look(const co::EdsText& text, const std::string& section, uint32_t& number) {
    co::EdsValue value;
    const size_t length = text.FindValue(section, kValueKey, value);
    if (length == 0) return Seen::Missing;
    if (length == co::kEdsValueTooLong) return Seen::TooLong;
    return text.ParseNumber(value.View(), number) == co::kOk ? Seen::Number : Seen::Malformed;
}

// The two indices belong to the first PDO of the direction, and PDO n + 1 sits n higher: transmit
// PDO 3 uses 0x1802 and 0x1A02. `eventTimer` says whether sub-index 5 is checked too.
struct Direction {
    const char* name;
    uint16_t communication;
    uint16_t mapping;
    bool eventTimer;
};
constexpr Direction kDirections[] = {{"receive", 0x1400, 0x1600, false},
                                     {"transmit", 0x1800, 0x1A00, true}};

// Warnings about one direction's PDOs, judged by the loader's own reader.
void CheckPdos(const co::EdsText& text, const Direction& d, Output& out) {
    // Declared outside the loop because the search for a gap below starts from it: after a break
    // it is the position of the first missing PDO.
    unsigned n = 0;
    for (; n < co::kEdsPdoPerDirection; ++n) {
        const auto comm = static_cast<uint16_t>(d.communication + n);
        const std::string cobSection = Section(comm, 1);
        uint32_t cobId = 0;
        const Seen seen = Look(text, cobSection, cobId);
        // A missing COB-ID ends the walk, whereas an unusable one only skips its own PDO.
        if (seen == Seen::Missing) break;
        const std::string pdo = std::string(d.name) + " PDO " + std::to_string(n + 1);
        if (seen == Seen::TooLong)
            out.Warning(pdo + ": the COB-ID in " + cobSection +
                        " is longer than 99 characters; the loader skips this PDO");
        else if (seen == Seen::Malformed)
            out.Warning(pdo + ": the COB-ID in " + cobSection +
                        " is a malformed $NODEID expression; the loader skips this PDO");
        else if ((cobId & ~kNoRemoteBit) > kMaxCobId)
            out.Warning(pdo + ": COB-ID " + Hex(cobId) + " in " + cobSection +
                        " is not a valid 11-bit COB-ID" +
                        ((cobId & 0x80000000u) ? " (bit 31: the PDO is marked not valid)" : "") +
                        "; the loader skips this PDO");
        // Leaves out the remaining checks for a PDO the loader skips anyway. 0x40000181 becomes
        // 0x181 under the mask and goes on; 0x80000181 keeps bit 31, exceeds 0x7FF and stops here.
        // The condition must match the warnings above, or a PDO would be dropped without a word.
        if (seen != Seen::Number || (cobId & ~kNoRemoteBit) > kMaxCobId) continue;
        std::vector<std::pair<unsigned, const char*>> subs = {{2, "transmission type"}};
        if (d.eventTimer) subs.emplace_back(5, "event timer");
        for (auto [sub, what] : subs) {
            uint32_t ignored = 0;
            const Seen s = Look(text, Section(comm, sub), ignored);
            // A missing value gets no warning. The substitutes named in the text, 255 and 0, are
            // written out here and must follow the loader.
            if (s == Seen::TooLong || s == Seen::Malformed)
                out.Warning(pdo + ": the " + what + " in " + Section(comm, sub) +
                            " is unusable; the loader takes " + (sub == 2 ? "255" : "0"));
        }
        const auto map = static_cast<uint16_t>(d.mapping + n);
        uint32_t count = 0;
        const Seen c = Look(text, Section(map, 0), count);
        // A missing count passes silently. The order of the branches matters: the loop in the last
        // one runs up to `count`, which by then is a parsed number within kMaxMappingEntries.
        if (c == Seen::TooLong || c == Seen::Malformed)
            out.Warning(pdo + ": the mapping count in " + Section(map, 0) +
                        " is unusable; the loader maps nothing");
        else if (c == Seen::Number && count > co::kMaxMappingEntries)
            out.Warning(pdo + ": " + Section(map, 0) + " announces " + std::to_string(count) +
                        " mapping entries, more than 8; the loader maps nothing");
        else if (c == Seen::Number) {
            // Starts at 1 because sub-index 0 holds the count. If entry 3 of 4 is missing, the
            // warning says that only the 2 entries before it are mapped, and the search stops as
            // the loader does.
            for (unsigned k = 1; k <= count; ++k) {
                uint32_t entry = 0;
                const Seen e = Look(text, Section(map, k), entry);
                if (e == Seen::Number) continue;
                out.Warning(pdo + ": mapping entry " + Section(map, k) +
                            (e == Seen::Missing ? " is missing" : " is unusable") +
                            "; the loader maps only the " + std::to_string(k - 1) +
                            " entries before it");
                break;
            }
        }
    }
    // The walk ends at the first missing PDO: any PDO after the gap is never read.
    for (unsigned later = n + 1; later < co::kEdsPdoPerDirection; ++later) {
        const std::string section = Section(static_cast<uint16_t>(d.communication + later), 1);
        co::EdsValue value;
        if (text.FindValue(section, kValueKey, value) == 0) continue;
        out.Warning(
            std::string(d.name) + " PDO " + std::to_string(later + 1) + " (" + section +
            ") comes after a gap: " + Section(static_cast<uint16_t>(d.communication + n), 1) +
            " is missing, and the loader stops at the first missing PDO");
        break;
    }
}

// Section names with lower-case hexadecimal digits ("[1a00sub1]"): the loader looks for the
// upper-case form only, so it never finds them.
void CheckSectionNames(const std::string& path, Output& out) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '[') continue;
        const size_t close = line.find(']');
        // A closing bracket at position 5 or later leaves at least four characters for the index,
        // as in "[1000]", so the substr(4) below stays within the name.
        if (close == std::string::npos || close < 5) continue;
        const std::string name = line.substr(1, close - 1);
        bool hex = true, lower = false;
        for (size_t i = 0; i < 4 && i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            hex = hex && std::isxdigit(c);
            lower = lower || (std::isalpha(c) && std::islower(c));
        }
        // Drops ordinary names such as "[FileInfo]", whose first four characters are not all
        // hexadecimal digits.
        if (!hex) continue;
        const std::string rest = name.substr(4);
        const bool subOk = rest.empty() || rest.rfind("sub", 0) == 0;
        std::string expected = name.substr(0, 4);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Lower-case digits are reported first, so a name with both faults gets one warning.
        // "[1a00sub1]" is shown with "[1A00sub1]" as the form looked for, while "[1A00Sub1]" falls
        // to the second branch.
        if (lower)
            out.Warning("section [" + name + "] has lower-case hex digits; the loader looks for [" +
                        expected + rest + "] and will not find it");
        else if (!subOk && (rest.size() >= 3 && (rest[0] == 'S' || rest[0] == 's')))
            out.Warning("section [" + name + "] writes \"sub\" as \"" + rest.substr(0, 3) +
                        "\"; the loader looks for lower-case \"sub\" and will not find it");
    }
}

// The SYNC and EMCY COB-IDs: an unusable value stops the whole load.
void CheckCobIdObject(const co::EdsText& text, const char* section, const char* what, Output& out) {
    uint32_t number = 0;
    // A missing object and a readable number both pass without a warning.
    const Seen seen = Look(text, section, number);
    if (seen == Seen::TooLong)
        out.Warning(std::string("the ") + what + " COB-ID in " + section +
                    " is longer than 99 characters; the loader refuses the file (RES_EDS_VALUE)");
    else if (seen == Seen::Malformed)
        out.Warning(std::string("the ") + what + " COB-ID in " + section +
                    " is a malformed $NODEID expression (or has over 9 characters before "
                    "\"+\"); the loader refuses the file (RES_EDS_VALUE)");
}

}  // namespace

uint16_t CheckEdsFile(const std::string& path, uint8_t nodeId) {
    Output& out = Output::Get();
    out.Field("file", path);
    out.Field("node", nodeId);
    // Settled from the length alone, before the file is opened, and reported with the same result
    // field as a full run.
    if (path.size() >= co::kEdsPathChars) {
        out.Warning("the path has more than 255 characters; EDS_Load refuses it (RES_EDS_FILE)");
        out.Field("load result", ResultText(ResultFamily::Canopen, RES_EDS_FILE));
        return RES_EDS_FILE;
    }
    co::EdsText text(path, nodeId);
    // Zero stands for an unreadable file as well as an empty one, so the warning names both.
    if (text.Load() == 0) {
        out.Warning("the file cannot be read or is empty; EDS_Load answers RES_EDS_FILE");
        out.Field("load result", ResultText(ResultFamily::Canopen, RES_EDS_FILE));
        return RES_EDS_FILE;
    }
    RecordingTarget target(nodeId);
    const co::Result result = co::ConfigureNode(text, target);
    // Shown even when the load failed: the rows then end at the last step that was reached.
    out.Table("steps", {"step", "call", "what"}, target.steps);

    CheckSectionNames(path, out);
    co::EdsValue deviceType;
    // Only presence and length are examined here; the value itself is not parsed.
    const size_t length = text.FindValue("[1000]", kValueKey, deviceType);
    if (length == 0)
        out.Warning(
            "[1000] has no DefaultValue; the loader adds the node and stops (RES_EDS_VALUE)");
    else if (length == co::kEdsValueTooLong)
        out.Warning(
            "the DefaultValue of [1000] is longer than 99 characters; the loader stops "
            "(RES_EDS_VALUE)");
    CheckCobIdObject(text, "[1005]", "SYNC", out);
    CheckCobIdObject(text, "[1014]", "EMCY", out);
    for (const Direction& d : kDirections) CheckPdos(text, d, out);

    // This is the result of the recorded load, so a file can have warnings and still load with
    // success.
    out.Field("load result", ResultText(ResultFamily::Canopen, result));
    return result;
}

}  // namespace fieldbus::tools
