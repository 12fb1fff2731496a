// Tessel's library over in-memory serial and trace functions: trace lines byte for byte and the
// trace binding rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tessel.h"
#include "tests/tessel/library_fixture.h"

namespace tessel_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// --- trace lines --------------------------------------------------------------------------------

TEST_F(TesselLibraryTest, ExchangeAndSuccessLinesOfACommand) {
    EXPECT_EQ(lib.Commands().SetMasterMACID(kPort, 5), 0);
    EXPECT_THAT(Normalised(World().lines),
                ElementsAre("1|Send Data OK! (N ms)", "1|SendBuf[1]:2 , [2]:0",
                            "1|Receive Header OK! (N ms) [0]:64  [1]:2  [2]:0  [3]:!  [4]:0  [5]:0",
                            "1|No Param Data!", "1|Receive Data OK! (N ms)",
                            "1|Tessel_SetMasterMACID OK!"));
}

TEST_F(TesselLibraryTest, DetailLinesOfTheReadOperations) {
    struct Case {
        std::function<uint16_t()> call;
        Bytes params;
        std::vector<std::string> tail;
    };
    uint16_t length = 0, count = 0;
    Bytes data(513);
    std::vector<uint8_t> a(126), b(126);
    std::vector<uint16_t> c(126), d(126), e(126);
    auto& core = lib.Commands();
    const std::vector<Case> cases = {
        {[&] { return core.ReadInputData(kPort, 9, 1, &length, data.data()); },
         {7, 200},
         {"1|DataLen: 2", "1|0. 7", "1|1. 200", "1|Tessel_ReadInputData OK!"}},
        {[&] { return core.ReadbackOutputData(kPort, 9, 1, &length, data.data()); },
         {5},
         {"1|DataLen: 1", "1|0. 5", "1|_ReadbackOutputData OK!"}},
        {[&] { return core.GetAttributeValue(kPort, 9, &length, data.data()); },
         {'h', 'i'},
         {"1|DataLen: 2", "1|0. h", "1|1. i", "1|Tessel_GetAttributeValue OK!"}},
        {[&] { return core.GetExplicitMSGRespValue(kPort, 9, &length, data.data()); },
         {0, 0, 'o', 'k'},
         {"1|DataLen: 2", "1|0. o", "1|1. k", "1|Tessel_GetExplicitMSGRespValue OK!"}},
        {[&] { return core.GetFirmwareVersion(kPort); },
         {0x03, 0x15, 0x00, 0x01},
         {"1|Tessel_GetFirmwareVersion OK!(0x3,0x15,0x0,0x1)"}},
        {[&] {
             return core.GetSearchedDevices(kPort, &count, a.data(), b.data(), c.data(), d.data());
         },
         {9, 1, 4, 0, 2, 0, 1, 0},
         {"1|TotalByte: 8 , TotalDevices: 1", "1|0. ID(9) Type(1) InputLen(4) OutputLen(2)",
          "1|Tessel_GetSearchedDevices OK!"}},
        {[&] {
             return core.GetDeviceInfoFromScanList(kPort, 12, &count, a.data(), c.data(), d.data(),
                                                   e.data());
         },
         {1, 4, 0, 2, 0, 10, 0, 1, 0},
         {"1|TotalByte: 9 , ListCount: 1", "1|0. ID(12) Type(1) InputLen(4) OutputLen(2) EPR(10)",
          "1|Tessel_GetDeviceInfoFromScanList OK!"}},
        {[&] {
             return core.GetScanList(kPort, &count, a.data(), b.data(), c.data(), d.data(),
                                     e.data());
         },
         {12, 1, 4, 0, 2, 0, 10, 0, 1, 0},
         {"1|TotalByte: 10(LSB:0xA,MSB:0x0) , TotalDevices: 1",
          "1|0. ID(12) Type(1) InputLen(4) OutputLen(2) EPR(10)", "1|Tessel_GetScanList OK!"}},
    };
    for (const Case& k : cases) {
        World().lines.clear();
        Answer(k.params);
        k.call();
        const auto lines = World().lines;
        ASSERT_GE(lines.size(), k.tail.size());
        EXPECT_THAT(std::vector<std::string>(
                        lines.end() - static_cast<std::ptrdiff_t>(k.tail.size()), lines.end()),
                    ElementsAreArray(k.tail));
    }
}

TEST_F(TesselLibraryTest, FailureLinesNameTheirArgumentsAndIgnoreTheFilter) {
    World().allIdsEnabled = false;
    AnswerRaw(ErrorReply(0, 0x0007));
    uint16_t length = 0;
    Bytes data(513);
    auto& core = lib.Commands();
    core.RemoveIOConnection(kPort, 4, 1);
    core.GetAttribute(kPort, 11, 1, 1, 7);
    core.GetAttributeValue(kPort, 12, &length, data.data());
    core.GetExplicitMSGRespValue(kPort, 13, &length, data.data());
    core.ReadInputData(kPort, 14, 2, &length, data.data());
    core.WriteOutputData(kPort, 15, 4, 1, data.data());
    core.ReadbackOutputData(kPort, 16, 8, &length, data.data());
    core.GetSlaveStatus(kPort, 17);
    lib.FirmDebugWndEnable(kPort, 1, 1);
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_RemoveIOConnection Error!(7)",
                                           "1|Tessel_GetAttribute(11) Error!(7)",
                                           "1|Tessel_GetAttributeValue(12) Error!(7)",
                                           "1|Tessel_GetExplicitMSGRespValue(13) Error!(7)",
                                           "1|Tessel_ReadInputData(ID:14) Type(2) Error!(7)",
                                           "1|Tessel_WriteOutputData(ID:15) Type(4) Error!(7)",
                                           "1|_ReadbackOutputData(ID:16) Type(8) Error!(7)",
                                           "1|Tessel_GetSlaveStatus(ID:17) Error!(7)",
                                           "1|Tessel_DebugWndEnable Error!(7)"));

    // A refused request names its addressing too; nothing is sent.
    World().lines.clear();
    World().sent.clear();
    Bytes tooLong(501);
    EXPECT_EQ(core.WriteOutputData(kPort, 21, 1, 501, tooLong.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_WriteOutputData(ID:21) Type(1) Error!(1201)"));
    EXPECT_THAT(World().sent, IsEmpty());
}

TEST_F(TesselLibraryTest, FilteredLinesFollowTheirIdentifier) {
    World().allIdsEnabled = false;
    World().enabledIds = {25};
    const uint8_t macs[] = {5, 9, 12};
    EXPECT_EQ(lib.Commands().SearchSpecificDevice(kPort, 3, macs), 0);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 26, 0, '!', 3, 0, 5, 9, 12));
    const auto lines = Normalised(World().lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "1|ListCount:3 , LSB:3 , MSB:0") << "before sending";
    EXPECT_EQ(lines.back(), "1|Tessel_SearchSpecificDevice OK!");

    World().lines.clear();
    World().enabledIds = {};
    EXPECT_EQ(lib.FirmDebugWndEnable(kPort, 4, 1), 0);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 51, 0, '!', 3, 0, 4, 0, 1));
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_DebugWndEnable OK!")) << "unfiltered";

    World().lines.clear();
    EXPECT_EQ(lib.ResetFirmware(kPort), 0);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 21, 0, '!', 0, 0));
    EXPECT_THAT(World().lines, IsEmpty());
    World().enabledIds = {51};
    EXPECT_EQ(lib.ResetFirmware(kPort), 0);
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_ResetFirmware OK!"));
}

TEST_F(TesselLibraryTest, DebugWindowWordsAreHalfTheParameterLength) {
    Answer({0x01, 0x00, 0x34, 0x12, 0x99});
    uint16_t count = 0;
    std::vector<uint16_t> values(256, 0xEEEE);
    EXPECT_EQ(lib.GetFirmDebugWnd(kPort, &count, values.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0x1234);
    EXPECT_EQ(values[2], 0xEEEE) << "the fifth byte is not read";
    AnswerRaw(ErrorReply(50, 4));
    EXPECT_EQ(lib.GetFirmDebugWnd(kPort, &count, values.data()), 4);
    EXPECT_EQ(count, 0);
}

TEST(TesselTraceBinding, NothingIsWrittenUnlessEverythingIsThereAndTheViewerRuns) {
    struct Case {
        const char* what;
        std::function<void(usb::TraceFunctions&)> change;
        uint16_t startAnswer;
    };
    const std::vector<Case> cases = {
        {"viewer not running", [](usb::TraceFunctions&) {}, 0},
        {"colour missing", [](usb::TraceFunctions& f) { f.setColor = nullptr; }, 1},
        {"stop missing", [](usb::TraceFunctions& f) { f.stop = nullptr; }, 1},
        {"filter list missing", [](usb::TraceFunctions& f) { f.getList = nullptr; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World() = FakeWorld{};
        World().startAnswer = c.startAnswer;
        usb::TraceFunctions f = FakeTraceFunctions();
        c.change(f);
        usb::TraceOutput trace;
        trace.BindFunctions(f);
        EXPECT_FALSE(trace.Active());
        trace.Error("an error line");
        trace.Filtered(1, "a routine line");
        trace.Unbind();
        EXPECT_THAT(World().lines, IsEmpty()) << "not even the stop call";
    }
    World() = FakeWorld{};
    usb::TraceOutput trace;
    trace.BindFunctions(FakeTraceFunctions());
    EXPECT_TRUE(trace.Active());
    trace.Unbind();
    EXPECT_THAT(World().lines, ElementsAre("stopped"));
}

}  // namespace
}  // namespace tessel_test
