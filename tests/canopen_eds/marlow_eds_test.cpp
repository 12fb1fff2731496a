// End to end: each real EDS file of tests/data/eds loads through libMarlow.so into the
// converter emulator's node built from the same file, and the configuration the emulator's
// master ends up with is what the file describes under the loader's rules. The expected tables
// were worked out from the files' text by those rules (upper-case section names with "sub",
// DefaultValue only, walks up to the first missing COB-ID, bit 31 COB-IDs skipped).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Marlow.h"
#include "sim/canopen/pty_converter.h"
#include "tests/support/wait_for.h"

namespace {

using fieldbus::sim::canopen::ComPatternFolder;
using fieldbus::sim::canopen::ConverterOptions;
using fieldbus::sim::canopen::NodeConfig;
using fieldbus::sim::canopen::PdoConfig;
using fieldbus::sim::canopen::PtyConverter;

constexpr uint8_t kPort = 1;
constexpr uint8_t kNode = 3;
constexpr uint8_t kBitRate500k = 5;

std::string RealEds(const std::string& name) {
    return std::string(FIELDBUS_EDS_DATA) + "/" + name;
}

struct ExpectedPdo {
    uint16_t number;
    uint16_t cobId;
    uint8_t transmissionType;
    uint16_t eventTimer;
    std::vector<uint32_t> entries;
    bool operator==(const ExpectedPdo&) const = default;
};

void PrintTo(const ExpectedPdo& p, std::ostream* os) {
    *os << "PDO " << p.number << " cob 0x" << std::hex << p.cobId << std::dec << " type "
        << int{p.transmissionType} << " timer " << p.eventTimer << " entries " << p.entries.size();
}

struct RealFile {
    const char* file;
    uint16_t result;
    std::optional<uint16_t> sync;
    std::optional<uint16_t> emcy;
    std::vector<ExpectedPdo> rx;
    std::vector<ExpectedPdo> tx;
};

void PrintTo(const RealFile& f, std::ostream* os) {
    *os << f.file;
}

std::vector<ExpectedPdo> Installed(const std::vector<PdoConfig>& pdos) {
    std::vector<ExpectedPdo> out;
    for (const PdoConfig& p : pdos)
        out.push_back({p.number, p.cobId, p.transmissionType, p.eventTimer, p.Entries()});
    return out;
}

// A converter on COM1 with the node of `file` attached, and the master initialised.
class MarlowWithConverter {
  public:
    bool Start(const std::string& file, std::string& error) {
        if (!folder_.Ok()) {
            error = "no COM pattern folder";
            return false;
        }
        ConverterOptions options;
        options.portNumber = kPort;
        converter_ = std::make_unique<PtyConverter>(options);
        if (!converter_->Start(&error)) return false;
        if (converter_->Firmware()->AttachNodeFromEds(kNode, RealEds(file), &error) == nullptr)
            return false;
        const uint16_t r = Marlow_InitMaster(kPort, 0, kBitRate500k, 1);
        if (r != RES_OK) error = "InitMaster: " + std::to_string(r);
        return r == RES_OK;
    }
    PtyConverter& Converter() { return *converter_; }
    ~MarlowWithConverter() {
        if (converter_) {
            Marlow_ShutdownMaster(kPort);
            converter_->Stop();
        }
    }

  private:
    ComPatternFolder folder_;
    std::unique_ptr<PtyConverter> converter_;
};

class RealEdsFile : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealEdsFile, LoadsIntoTheSimulatedNode) {
    const RealFile& f = GetParam();
    MarlowWithConverter world;
    std::string error;
    ASSERT_TRUE(world.Start(f.file, error)) << error;

    EXPECT_EQ(Marlow_EDS_Load(kPort, kNode, RealEds(f.file).c_str(), 0, 0, 1), f.result);

    auto firmware = world.Converter().Firmware();
    const NodeConfig* node = firmware->Configuration(kNode);
    ASSERT_NE(node, nullptr) << "the node was not added";
    EXPECT_EQ(node->addMode, 2);
    EXPECT_EQ(node->syncCobId, f.sync);
    EXPECT_EQ(node->emcyCobId, f.emcy);
    EXPECT_EQ(Installed(node->rxPdos), f.rx);
    EXPECT_EQ(Installed(node->txPdos), f.tx);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealEdsFile,
    ::testing::Values(
        // Transmit PDOs 0x1800..0x1803, then a gap: 0x1806 is not installed.
        RealFile{"animatics_cog_tpdo_gap.eds",
                 RES_OK,
                 std::nullopt,
                 std::nullopt,
                 {},
                 {{1, 0x183, 255, 0, {0x60410010}},
                  {2, 0x283, 255, 0, {0x60410010, 0x60610008}},
                  {3, 0x383, 255, 0, {0x60410010, 0x60630020}},
                  {4, 0x483, 255, 0, {0x60410010, 0x606C0020}}}},
        RealFile{"cia301_minimal.eds", RES_OK, std::nullopt, std::nullopt, {}, {}},
        // Receive mappings have their count only as ParameterValue: no entries. The transmit
        // COB-IDs carry bit 30 (no remote requests) and are installed.
        RealFile{"e35_large.eds",
                 RES_OK,
                 0x80,
                 0x83,
                 {{1, 0x203, 1, 0, {}},
                  {2, 0x303, 1, 0, {}},
                  {3, 0x403, 1, 0, {}},
                  {4, 0x503, 1, 0, {}}},
                 {{1, 0x183, 1, 0, {0x606C0020, 0x60410010}},
                  {2, 0x283, 1, 0, {0x60770010, 0x60780010, 0x60790020}},
                  {3, 0x383, 1, 0, {0x60640020, 0x20C20120}},
                  {4, 0x483, 1, 0, {}}}},
        RealFile{"faulhaber_cc_nonutf8.eds",
                 RES_OK,
                 0x80,
                 0x83,
                 {{1, 0x203, 255, 0, {0x60400010}},
                  {2, 0x303, 255, 0, {0x23010108, 0x23010220}},
                  {3, 0x403, 255, 0, {0x23030108, 0x23030208, 0x23030308, 0x23030408, 0x23030508}}},
                 {{1, 0x183, 255, 0, {0x60410010}},
                  {2, 0x283, 253, 0, {0x23010108, 0x23020120, 0x23020208}},
                  {3, 0x383, 253, 0, {0x23040120, 0x23040220}}}},
        // [1000] has no DefaultValue: the node is added and nothing more.
        RealFile{"sample_crlf_compact.eds", RES_EDS_VALUE, std::nullopt, std::nullopt, {}, {}},
        // The second receive and transmit PDOs are marked not valid (bit 31).
        RealFile{"systec_iox1_quirks.eds",
                 RES_OK,
                 0x80,
                 0x83,
                 {{1, 0x203, 255, 0, {0x62000108}}},
                 {{1, 0x183, 255, 0, {0x60000108, 0x60000208}}}}),
    [](const ::testing::TestParamInfo<RealFile>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(MarlowEdsLoad, AsynchronousLoadThroughTheLibrary) {
    MarlowWithConverter world;
    std::string error;
    ASSERT_TRUE(world.Start("faulhaber_cc_nonutf8.eds", error)) << error;
    const std::string path = RealEds("faulhaber_cc_nonutf8.eds");
    ASSERT_EQ(Marlow_EDS_Load(kPort, kNode, path.c_str(), 0, 0, 0), RES_SENT);
    uint16_t r = RES_PENDING;
    fieldbus::test::WaitFor(
        [&] { return (r = Marlow_EDS_Load(kPort, kNode, path.c_str(), 0, 0, 0)) != RES_PENDING; },
        std::chrono::seconds(60));
    EXPECT_EQ(r, RES_OK);
    auto firmware = world.Converter().Firmware();
    ASSERT_NE(firmware->Configuration(kNode), nullptr);
    EXPECT_EQ(firmware->Configuration(kNode)->rxPdos.size(), 3u);
    EXPECT_EQ(firmware->Configuration(kNode)->txPdos.size(), 3u);
}

TEST(MarlowEdsLoad, RefusedPortsAndMissingFiles) {
    MarlowWithConverter world;
    std::string error;
    ASSERT_TRUE(world.Start("cia301_minimal.eds", error)) << error;
    const std::string path = RealEds("cia301_minimal.eds");
    EXPECT_EQ(Marlow_EDS_Load(0, kNode, path.c_str(), 0, 0, 1), RES_INVALID_PORT);
    EXPECT_EQ(Marlow_EDS_Load(2, kNode, path.c_str(), 0, 0, 1), RES_NOT_INITIALISED);
    EXPECT_EQ(Marlow_EDS_Load(kPort, kNode, RealEds("missing.eds").c_str(), 0, 0, 1), RES_EDS_FILE);
    EXPECT_EQ(Marlow_EDS_Load(kPort, kNode, path.c_str(), 0, 0, 1), RES_EDS_FILE);
    EXPECT_EQ(world.Converter().Firmware()->Configuration(kNode), nullptr);
    EXPECT_EQ(Marlow_EDS_Load(kPort, kNode, path.c_str(), 0, 0, 1), RES_OK);
    EXPECT_NE(world.Converter().Firmware()->Configuration(kNode), nullptr);
}

}  // namespace
