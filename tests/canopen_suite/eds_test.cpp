// Node configuration from an EDS file in every build.
#include <string>

#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

std::string RealEds(const std::string& name) {
    return std::string(FIELDBUS_EDS_DATA) + "/" + name;
}

// The node of e35_large.eds: SYNC 0x80, EMCY 0x83 and its first transmit PDO.
void ExpectE35Configuration(sim::CanopenFirmware& fw) {
    const sim::NodeConfig* config = fw.Configuration(kNode);
    // Returns from this helper before a null configuration is dereferenced.
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->syncCobId, 0x80);
    // Follows the node id: 0x80 + 5 = 0x85, and likewise 0x185 for the PDO below.
    EXPECT_EQ(config->emcyCobId, 0x80 + kNode);
    ASSERT_FALSE(config->txPdos.empty());
    EXPECT_EQ(config->txPdos[0].cobId, 0x180 + kNode);
    // An entry packs index, subindex and bit length: 0x606C0020 is object 0x606C, subindex 0, 0x20
    // = 32 bits.
    EXPECT_EQ(config->txPdos[0].Entries(), (std::vector<uint32_t>{0x606C0020, 0x60410010}));
    // Neither case calls NMTChangeState, so it is the load that leaves the node operational.
    EXPECT_EQ(fw.Node(kNode)->State(), sim::NmtState::Operational);
}

TEST_P(Eds, BlockingLoadConfiguresTheNodeFromItsFile) {
    const std::string path = RealEds("e35_large.eds");
    WithFirmware(
        [&](sim::CanopenFirmware& fw) { ASSERT_NE(fw.AttachNodeFromEds(kNode, path), nullptr); });
    // InitMaster alone and not StartMaster, so no AddNode comes before the load.
    ASSERT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(api.EDS_Load(no, kNode, RealEds("missing.eds").c_str(), 0, 0, 1), RES_EDS_FILE);
    // A failed load's result waits for the next call, which returns it once without loading.
    EXPECT_EQ(api.EDS_Load(no, kNode, path.c_str(), 0, 0, 1), RES_EDS_FILE);
    // Proves that the second call, although its path was good, configured nothing.
    WithFirmware([](sim::CanopenFirmware& fw) { EXPECT_EQ(fw.Configuration(kNode), nullptr); });
    EXPECT_EQ(api.EDS_Load(no, kNode, path.c_str(), 0, 0, 1), RES_OK);
    WithFirmware(ExpectE35Configuration);
}

TEST_P(Eds, NonBlockingLoadIsSentThenPendingThenItsResult) {
    const std::string path = RealEds("e35_large.eds");
    WithFirmware(
        [&](sim::CanopenFirmware& fw) { ASSERT_NE(fw.AttachNodeFromEds(kNode, path), nullptr); });
    ASSERT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK);
    ASSERT_EQ(api.EDS_Load(no, kNode, path.c_str(), 0, 0, 0), RES_SENT);
    uint16_t r = RES_PENDING;
    EXPECT_TRUE(WaitFor([&] {
        // Repeats the call with the same arguments until the load ends. The result is kept in r
        // because the call that ends the wait is the one that delivers it.
        r = api.EDS_Load(no, kNode, path.c_str(), 0, 0, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    WithFirmware(ExpectE35Configuration);
}

}  // namespace
}  // namespace canopen_suite
