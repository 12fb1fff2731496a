// The DeviceNet core against an in-memory exchange: capacity refusals, null pointers and the
// operation skeleton with its diagnostics hooks. Request frames are in request_frames_test.cpp,
// reply decoding in reply_decoding_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/devicenet_core/core_fixture.h"

namespace fieldbus::devicenet {
namespace {

using namespace core_test;
using ::testing::ElementsAre;

// --- capacities -----------------------------------------------------------------------------

TEST_F(DevicenetCore, RequestsBeyondTheCapacitiesAreRefusedAndNothingIsSent) {
    // Both arrays are longer than the largest count passed below, so a call that wrongly got past
    // its capacity check would still read valid memory and show up as a sent frame.
    Bytes big(1100, 1);
    std::vector<uint16_t> words(200, 1);
    // Each count in this test is one above its limit: 500 output bytes, 400 attribute or message
    // bytes, 1008 MAC IDs, 126 EEPROM entries.
    EXPECT_EQ(core.WriteOutputData(0, 1, 1, 501, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SetAttribute(0, 1, 1, 1, 1, 401, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 401, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SearchSpecificDevice(0, 1009, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(
        core.ImportEEPROM(0, 127, big.data(), big.data(), words.data(), words.data(), words.data()),
        DNET_RES_REQUEST_TOO_LONG);
    EXPECT_TRUE(transport.frames.empty());
    // A refused call still reports its entry and then its failure. Events 0 and 1 belong to the
    // first call, and 1201 is the number behind DNET_RES_REQUEST_TOO_LONG.
    EXPECT_THAT(diagnostics.events[0], "WriteOutputData In");
    EXPECT_THAT(diagnostics.events[1], "WriteOutputData Error(1201)");
}

TEST_F(DevicenetCore, RequestsAtTheCapacitiesAreSent) {
    Bytes big(1008, 1);
    std::vector<uint16_t> words(126, 1);
    // The fake transport keeps this reply until the next Answer, so it serves all four calls.
    transport.Answer(0);
    EXPECT_EQ(core.WriteOutputData(0, 1, 1, 500, big.data()), kOk);
    EXPECT_EQ(core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 400, big.data()), kOk);
    EXPECT_EQ(core.SearchSpecificDevice(0, 1008, big.data()), kOk);
    EXPECT_EQ(
        core.ImportEEPROM(0, 126, big.data(), big.data(), words.data(), words.data(), words.data()),
        kOk);
    ASSERT_EQ(transport.frames.size(), 4u);
    // 1008 MAC ID bytes plus the six-byte header.
    EXPECT_EQ(transport.frames[2].size(), 1014u);
    // An entry takes 8 bytes, one for the MAC ID, one for the type and two for each of three
    // words: 126 * 8 + 6 = 1014.
    EXPECT_EQ(transport.frames[3].size(), 1014u);
}

// --- null pointers ---------------------------------------------------------------------------

constexpr uint16_t kUntouched = 77;

// One row of the null pointer table: a call with exactly one needed pointer missing. The name also
// becomes the test's name, so it must be unique and consist of letters, digits or underscores.
struct NullCase {
    const char* name;
    std::function<Result(Core&)> call;
    // The count or length output (gCount) afterwards: zeroed when the call was given it, as on
    // every failure; untouched otherwise.
    uint16_t countAfter;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const NullCase& c, std::ostream* os) {
    *os << c.name;
}

// At namespace scope because the lambdas in the table capture nothing. It outlives a single test,
// so the test resets it before each call.
uint16_t gCount = 0;

// Every pointer an operation needs, null in turn: outputs always, inputs when they have bytes.
const NullCase kNullCases[] = {
    {"ReadInputDataLength", [](Core& c) { return c.ReadInputData(2, 10, 1, nullptr, gData); },
     kUntouched},
    {"ReadInputDataData", [](Core& c) { return c.ReadInputData(2, 10, 1, &gCount, nullptr); }, 0},
    {"ReadbackOutputDataData",
     [](Core& c) { return c.ReadbackOutputData(2, 10, 1, &gCount, nullptr); }, 0},
    {"GetAttributeValueLength", [](Core& c) { return c.GetAttributeValue(2, 10, nullptr, gData); },
     kUntouched},
    {"GetExplicitMSGRespValueData",
     [](Core& c) { return c.GetExplicitMSGRespValue(2, 10, &gCount, nullptr); }, 0},
    {"GetScanListCount",
     [](Core& c) { return c.GetScanList(2, nullptr, g8, g8, g16s[0], g16s[1], g16s[2]); },
     kUntouched},
    {"GetScanListMacIds",
     [](Core& c) { return c.GetScanList(2, &gCount, nullptr, g8, g16s[0], g16s[1], g16s[2]); }, 0},
    {"GetScanListEprs",
     [](Core& c) { return c.GetScanList(2, &gCount, g8, g8, g16s[0], g16s[1], nullptr); }, 0},
    {"GetDeviceInfoFromScanListTypes",
     [](Core& c) {
         return c.GetDeviceInfoFromScanList(2, 10, &gCount, nullptr, g16s[0], g16s[1], g16s[2]);
     },
     0},
    {"GetSearchedDevicesOutputLengths",
     [](Core& c) { return c.GetSearchedDevices(2, &gCount, g8, g8, g16s[0], nullptr); }, 0},
    {"ImportEEPROMMacIds",
     [](Core& c) {
         return c.ImportEEPROM(2, 1, nullptr, kImportTypes, kImportIn, kImportOut, kImportEpr);
     },
     kUntouched},
    {"ImportEEPROMEprs",
     [](Core& c) {
         return c.ImportEEPROM(2, 1, kImportMacs, kImportTypes, kImportIn, kImportOut, nullptr);
     },
     kUntouched},
    {"WriteOutputDataData", [](Core& c) { return c.WriteOutputData(2, 10, 1, 3, nullptr); },
     kUntouched},
    {"SetAttributeData", [](Core& c) { return c.SetAttribute(2, 10, 1, 1, 1, 2, nullptr); },
     kUntouched},
    {"SendExplicitMSGData",
     [](Core& c) { return c.SendExplicitMSG(2, 10, 0x0E, 1, 1, 1, nullptr); }, kUntouched},
    {"SearchSpecificDeviceMacIds", [](Core& c) { return c.SearchSpecificDevice(2, 2, nullptr); },
     kUntouched},
};

// DevicenetCore is a plain fixture without a parameter, so the parameter interface is added beside
// it.
class DevicenetNullPointers : public DevicenetCore,
                              public ::testing::WithParamInterface<NullCase> {};

TEST_P(DevicenetNullPointers, AreInvalidArgumentsAndNothingIsSent) {
    // A usable reply is scripted, so a missing null check would not be hidden behind a transport
    // or decoding error.
    transport.Answer(2, {0, 0, 0, 0});
    // 77 tells an output that was never written from one that was zeroed.
    gCount = kUntouched;
    EXPECT_EQ(GetParam().call(core), DNET_RES_INVALID_ARGUMENT);
    EXPECT_TRUE(transport.frames.empty());
    ASSERT_EQ(diagnostics.events.size(), 2u);
    // Only the ending is compared because the operation name differs from row to row; 1205 is the
    // number behind DNET_RES_INVALID_ARGUMENT.
    EXPECT_THAT(diagnostics.events[1], ::testing::EndsWith(" Error(1205)"));
    EXPECT_EQ(gCount, GetParam().countAfter);
}

INSTANTIATE_TEST_SUITE_P(EveryNeededPointer, DevicenetNullPointers, ::testing::ValuesIn(kNullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the null table: with a count of zero an input pointer is never needed, so
// null is accepted and the request goes out.
TEST_F(DevicenetCore, NullInputsWithoutBytesAreSent) {
    transport.Answer(0);
    EXPECT_EQ(core.WriteOutputData(0, 1, 1, 0, nullptr), kOk);
    EXPECT_EQ(core.SetAttribute(0, 1, 1, 1, 1, 0, nullptr), kOk);
    EXPECT_EQ(core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 0, nullptr), kOk);
    EXPECT_EQ(core.SearchSpecificDevice(0, 0, nullptr), kOk);
    EXPECT_EQ(core.ImportEEPROM(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), kOk);
    EXPECT_EQ(transport.frames.size(), 5u);
}

// --- skeleton --------------------------------------------------------------------------------

TEST_F(DevicenetCore, DllVersionSendsNothing) {
    // 17 comes from kXpe, the traits the fixture uses by default. The version is answered without
    // an exchange and without diagnostics events.
    EXPECT_EQ(core.GetDLLVersion(), 17);
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_TRUE(diagnostics.events.empty());
}

TEST_F(DevicenetCore, DiagnosticsSeeEntryAndSuccessWithTheResult) {
    transport.Answer(2, {0x2A, 0x00});
    // The parameter bytes 0x2A, 0x00 form the word 0x002A, which is 42. The same value is the
    // return value and appears in the Out event.
    EXPECT_EQ(core.GetMasterMACID(4), 42);
    EXPECT_THAT(diagnostics.events, ElementsAre("GetMasterMACID In", "GetMasterMACID Out(42)"));
}

TEST_F(DevicenetCore, ArgumentsAreCutToTheirFields) {
    transport.Answer(0);
    core.AddIOConnection(0, static_cast<uint8_t>(0x1FF), 1, 0xFFFF, 0, 0);
    // Parameters start at byte 6, after the header. Byte 6 is 0x1FF cut to 0xFF by the cast, byte
    // 7 is the 1, and bytes 8 and 9 are the two halves of 0xFFFF.
    EXPECT_EQ(transport.frames[0][6], 0xFF);
    EXPECT_EQ(transport.frames[0][8], 0xFF);
    EXPECT_EQ(transport.frames[0][9], 0xFF);
}

TEST(DevicenetFrame, RequestWriterRefusesToWritePastItsBuffer) {
    // Eight bytes leave room for the six-byte header and two parameter bytes, so the third U8 is
    // the first that does not fit.
    std::array<uint8_t, 8> buffer{};
    RequestWriter w(buffer, 20);
    w.U8(1);
    w.U8(2);
    EXPECT_FALSE(w.Overflowed());
    w.U8(3);
    EXPECT_TRUE(w.Overflowed());
    // After an overflow the frame is empty, so a truncated request cannot be taken for a complete
    // one.
    EXPECT_TRUE(w.Frame().empty());
}

}  // namespace
}  // namespace fieldbus::devicenet
