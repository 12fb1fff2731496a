// Dorvan_XPe built with all four log switches on.
#include <gmock/gmock.h>

#include "tests/dorvan/dorvan_world.h"
#include "tests/dorvan/log_files.h"

namespace dorvan_test {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Lines written since the fixture was set up (its activation writes some itself).
struct DorvanAllLogs : DorvanWorld {
    // The marks are taken after the base SetUp because its activation is traced too: in a fresh
    // process the main log then holds the banner and four trace lines, so mainMark is 5 and
    // NewMain() starts at the sixth line.
    void SetUp() override {
        DorvanWorld::SetUp();
        mainMark = Lines(MainLog()).size();
        performanceMark = Lines(PerformanceLog()).size();
    }
    std::vector<std::string> NewMain() {
        auto all = Lines(MainLog());
        return {all.begin() + static_cast<long>(mainMark), all.end()};
    }
    std::vector<std::string> NewPerformance() {
        auto all = Lines(PerformanceLog());
        return {all.begin() + static_cast<long>(performanceMark), all.end()};
    }
    size_t mainMark = 0;
    size_t performanceMark = 0;
};

// Compares the whole main log and not NewMain(), since the activation under test already ran in
// the fixture. The lines nest because ActiveModule asks for the version through
// GetFirmwareVersion. An earlier test in the same process would leave extra lines, so this one
// needs a log that no other test has written to.
TEST_F(DorvanAllLogs, ActivationIsTracedWithItsVersionQuery) {
    EXPECT_THAT(Lines(MainLog()), ElementsAre(kBanner, "ActiveModule In", "GetFirmwareVersion In",
                                              "GetFirmwareVersion Out", "ActiveModule Out"));
    EXPECT_THAT(Lines(CommandLog()), ElementsAre(kBanner));
    EXPECT_EQ(Dorvan_CloseModule(kSlot), 0);
    EXPECT_THAT(NewMain(), ElementsAre("CloseModule In", "CloseModule Out"));
}

TEST_F(DorvanAllLogs, CommandsAreTracedAndTimed) {
    uint16_t count = 0;
    uint8_t macs[DORVAN_MAX_SCAN_LIST_RECORDS], types[DORVAN_MAX_SCAN_LIST_RECORDS];
    uint16_t in[DORVAN_MAX_SCAN_LIST_RECORDS], out[DORVAN_MAX_SCAN_LIST_RECORDS],
        epr[DORVAN_MAX_SCAN_LIST_RECORDS];
    EXPECT_EQ(Dorvan_GetScanList(kSlot, &count, macs, types, in, out, epr), 0);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 0);
    EXPECT_EQ(Dorvan_GetBaudRate(kSlot), 0);
    const uint8_t attribute = 1;
    // MAC ID 64 is one above the highest DeviceNet address, 63, so the command fails; its Error
    // line then takes the place of the Out line.
    EXPECT_EQ(Dorvan_SendExplicitMSG(kSlot, 64, 0x0E, 1, 1, 1, &attribute), dnet::kErrBadMacId);
    EXPECT_THAT(NewMain(), ElementsAre("GetScanList In", "GetScanList Out", "GetMasterMACID In",
                                       "GetMasterMACID Out", "GetBaudRate In", "GetBaudRate Out",
                                       "SendExplicitMSG In", "SendExplicitMSG Error(3)"));
    auto performance = NewPerformance();
    ASSERT_EQ(performance.size(), 1u) << "only the timed operations";
    EXPECT_THAT(performance[0], MatchesRegex("GetMasterMACID Resp\\. Time\\([0-9]+\\)"));
}

TEST_F(DorvanAllLogs, AreaOperationsWriteTheirResponseTimes) {
    uint8_t data[8] = {};
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 0, 8, data), 0);
    EXPECT_EQ(Dorvan_WriteOutputArea(kSlot, 0, 8, data), 0);
    EXPECT_EQ(Dorvan_ReadbackOutputArea(kSlot, 0, 8, data), 0);
    // The refused readback, which would end at 3501, leaves no response time: four calls, three
    // lines.
    EXPECT_EQ(Dorvan_ReadbackOutputArea(kSlot, 3499, 2, data), DNET_RES_AREA_BOUND);
    auto performance = NewPerformance();
    ASSERT_EQ(performance.size(), 3u);
    EXPECT_THAT(performance[0], MatchesRegex("ReadInputArea Resp\\. Time\\([0-9]+\\)"));
    EXPECT_THAT(performance[1], MatchesRegex("WriteOutputArea Resp\\. Time\\([0-9]+\\)"));
    EXPECT_THAT(performance[2], MatchesRegex("ReadbackOutputArea Resp\\. Time\\([0-9]+\\)"));
    // Area operations leave no In and Out lines even with the trace on.
    EXPECT_TRUE(NewMain().empty());
}

}  // namespace
}  // namespace dorvan_test
