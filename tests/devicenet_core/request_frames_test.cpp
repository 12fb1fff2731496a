// The DeviceNet core against an in-memory exchange: every request frame byte for byte, with the
// operation's time-out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/devicenet_core/core_fixture.h"

namespace fieldbus::devicenet {
namespace {

using namespace core_test;
using ::testing::ElementsAreArray;

// --- request frames -------------------------------------------------------------------------

struct FrameCase {
    // Doubles as the suffix of the generated test name, so GoogleTest needs it unique in the table
    // and made of letters, digits and underscores.
    const char* name;
    // Takes the core as an argument because the table is built before a fixture, and with it a
    // core, exists.
    std::function<Result(Core&)> call;
    Bytes frame;
    uint16_t timeoutMs;  // Dorvan_XPe's base of 300 ms
};

const uint8_t kData3[] = {0xD0, 0xD1, 0xD2};
const uint8_t kMacs[] = {5, 9, 12};

// Every row addresses module 2, which is not among the expected parameters. 16-bit arguments go
// low byte first, so AddDevice's 0x1234 becomes 0x34, 0x12. Data lengths and MAC counts are not
// sent as parameters: the 3 passed to SetAttribute and to SearchSpecificDevice is missing from
// their rows. The time-outs other than 300 ms are multiples of it: 600 is 2 times, 3000 is 10
// times and 9000 is 30 times.
const FrameCase kFrameCases[] = {
    {"GetFirmwareVersion", [](Core& c) { return c.GetFirmwareVersion(2); }, Frame(1, {}), 300},
    {"SetMasterMACID", [](Core& c) { return c.SetMasterMACID(2, 7); }, Frame(2, {7}), 300},
    {"GetMasterMACID", [](Core& c) { return c.GetMasterMACID(2); }, Frame(3, {}), 300},
    {"SetBaudRate", [](Core& c) { return c.SetBaudRate(2, 2); }, Frame(4, {2}), 300},
    {"GetBaudRate", [](Core& c) { return c.GetBaudRate(2); }, Frame(5, {}), 300},
    {"AddDevice", [](Core& c) { return c.AddDevice(2, 10, 0x1234); }, Frame(6, {10, 0x34, 0x12}),
     300},
    {"RemoveDevice", [](Core& c) { return c.RemoveDevice(2, 10); }, Frame(7, {10}), 300},
    {"AddIOConnection", [](Core& c) { return c.AddIOConnection(2, 10, 1, 0x0102, 0x0304, 0x0506); },
     Frame(8, {10, 1, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05}), 300},
    {"RemoveIOConnection", [](Core& c) { return c.RemoveIOConnection(2, 10, 4); },
     Frame(9, {10, 4}), 300},
    {"StartDevice", [](Core& c) { return c.StartDevice(2, 11); }, Frame(10, {11}), 300},
    {"StopDevice", [](Core& c) { return c.StopDevice(2, 11); }, Frame(11, {11}), 300},
    {"StartAllDevice", [](Core& c) { return c.StartAllDevice(2); }, Frame(12, {}), 300},
    {"StopAllDevice", [](Core& c) { return c.StopAllDevice(2); }, Frame(13, {}), 300},
    {"GetAttribute", [](Core& c) { return c.GetAttribute(2, 10, 1, 1, 7); },
     Frame(14, {10, 1, 1, 7}), 300},
    {"IsGetAttributeOK", [](Core& c) { return c.IsGetAttributeOK(2, 10); }, Frame(15, {10}), 300},
    {"GetAttributeValue", [](Core& c) { return c.GetAttributeValue(2, 10, &g16, gData); },
     Frame(16, {10}), 300},
    {"SetAttribute", [](Core& c) { return c.SetAttribute(2, 10, 0x0F, 1, 1, 3, kData3); },
     Frame(17, {10, 0x0F, 1, 1, 0xD0, 0xD1, 0xD2}), 300},
    {"IsSetAttributeOK", [](Core& c) { return c.IsSetAttributeOK(2, 10); }, Frame(18, {10}), 300},
    {"ReadInputData", [](Core& c) { return c.ReadInputData(2, 10, 1, &g16, gData); },
     Frame(19, {10, 1}), 300},
    {"WriteOutputData", [](Core& c) { return c.WriteOutputData(2, 10, 1, 3, kData3); },
     Frame(20, {10, 1, 0xD0, 0xD1, 0xD2}), 300},
    {"WriteOutputDataEmpty", [](Core& c) { return c.WriteOutputData(2, 10, 1, 0, nullptr); },
     Frame(20, {10, 1}), 300},
    {"GetMasterStatus", [](Core& c) { return c.GetMasterStatus(2); }, Frame(23, {}), 300},
    {"GetSlaveStatus", [](Core& c) { return c.GetSlaveStatus(2, 12); }, Frame(24, {12}), 300},
    {"SearchAllDevices", [](Core& c) { return c.SearchAllDevices(2); }, Frame(25, {}), 300},
    {"SearchSpecificDevice", [](Core& c) { return c.SearchSpecificDevice(2, 3, kMacs); },
     Frame(26, {0x05, 0x09, 0x0C}), 300},
    {"ImportEEPROM",
     [](Core& c) {
         // The parallel arrays are interleaved into one 8-byte record per device: MAC, type, then
         // three 16-bit words. The first record holds MAC 3, type 1, 0x0102, 4 and 10. The leading
         // 3 is thus the first MAC and not the device count, which is not sent.
         return c.ImportEEPROM(2, 3, kImportMacs, kImportTypes, kImportIn, kImportOut, kImportEpr);
     },
     Frame(27, {3,    1,    0x02, 0x01, 4, 0, 10, 0, 4, 2, 2,    0,
                0x06, 0x05, 20,   0,    5, 1, 3,  0, 6, 0, 0x0B, 0x0A}),
     9000},
    {"IsSearchOK", [](Core& c) { return c.IsSearchOK(2); }, Frame(28, {}), 300},
    {"GetSearchedDevices",
     [](Core& c) { return c.GetSearchedDevices(2, &g16, g8, g8, g16s[0], g16s[1]); }, Frame(29, {}),
     300},
    {"GetDeviceInfoFromScanList",
     [](Core& c) {
         return c.GetDeviceInfoFromScanList(2, 13, &g16, g8, g16s[0], g16s[1], g16s[2]);
     },
     Frame(30, {13}), 300},
    {"GetScanList",
     [](Core& c) { return c.GetScanList(2, &g16, g8, g8, g16s[0], g16s[1], g16s[2]); },
     Frame(31, {}), 600},
    {"ClearAllConfig", [](Core& c) { return c.ClearAllConfig(2); }, Frame(32, {}), 3000},
    {"SendExplicitMSG", [](Core& c) { return c.SendExplicitMSG(2, 10, 0x0E, 1, 1, 3, kData3); },
     Frame(33, {10, 0x0E, 1, 1, 0xD0, 0xD1, 0xD2}), 300},
    {"IsExplicitMSGRespOK", [](Core& c) { return c.IsExplicitMSGRespOK(2, 10); }, Frame(34, {10}),
     300},
    {"GetExplicitMSGRespValue",
     [](Core& c) { return c.GetExplicitMSGRespValue(2, 10, &g16, gData); }, Frame(35, {10}), 300},
    {"ReadbackOutputData", [](Core& c) { return c.ReadbackOutputData(2, 10, 1, &g16, gData); },
     Frame(36, {10, 1}), 300},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FrameCase; without it a failing case is printed as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

// DevicenetCore is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class DevicenetRequestFrames : public DevicenetCore,
                               public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DevicenetRequestFrames, AreBuiltByteForByteWithTheOperationsTimeout) {
    transport.Answer(2, {0, 0, 0, 0});
    // The result is ignored: the same four zero bytes answer every operation, and only the request
    // side is checked here.
    GetParam().call(core);
    // Stops the test before the index accesses below, and also catches a frame sent twice.
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_THAT(transport.frames[0], ElementsAreArray(GetParam().frame));
    EXPECT_EQ(transport.timeouts[0], GetParam().timeoutMs);
    EXPECT_EQ(transport.modules[0], 2);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, DevicenetRequestFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 410 bytes are a 6-byte header, 4 one-byte arguments and the 400 value bytes. A length above
// 255 is needed to see both bytes of the length field in use.
TEST_F(DevicenetCore, SetAttributeWithFourHundredBytesBuildsA410ByteFrame) {
    Bytes value(400, 0x5A);
    EXPECT_EQ(core.SetAttribute(0, 1, 2, 3, 4, 400, value.data()), kOk);
    ASSERT_EQ(transport.frames.at(0).size(), 410u);
    // Bytes 4 and 5 hold the parameter length, low byte first: 4 + 400 = 404 = 0x0194.
    EXPECT_EQ(transport.frames[0][4], 0x94);
    EXPECT_EQ(transport.frames[0][5], 0x01);
}

struct ImportTimeoutCase {
    const char* build;
    BuildTraits traits;
    // Thirty times the base time-out of the build: 300, 500 and 1000 ms give 9000, 15000 and
    // 30000.
    uint16_t timeoutMs;
};
void PrintTo(const ImportTimeoutCase& c, std::ostream* os) {
    *os << c.build << " (" << c.timeoutMs << " ms)";
}

// No shared core here, since each case builds its own from its traits.
class DevicenetImportTimeouts : public ::testing::TestWithParam<ImportTimeoutCase> {};

TEST_P(DevicenetImportTimeouts, AreThirtyBaseTimeouts) {
    // Both objects are declared before the core that is given them, so they are destroyed after
    // it.
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(GetParam().traits, transport, diagnostics);
    transport.Answer(0);
    core.ImportEEPROM(0, 3, kImportMacs, kImportTypes, kImportIn, kImportOut, kImportEpr);
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_EQ(transport.frames[0].size(), 30u);
    // 0x18 is 24, three records of 8 bytes; the 6-byte header makes up the 30 bytes above.
    EXPECT_EQ(transport.frames[0][4], 0x18);
    EXPECT_EQ(transport.timeouts[0], GetParam().timeoutMs);
}

INSTANTIATE_TEST_SUITE_P(EachBuild, DevicenetImportTimeouts,
                         ::testing::Values(ImportTimeoutCase{"DorvanXpe", kXpe, 9000},
                                           ImportTimeoutCase{"DorvanCe", kCe, 15000},
                                           ImportTimeoutCase{"Tessel", kUsb, 30000}),
                         [](const auto& info) { return std::string(info.param.build); });

}  // namespace
}  // namespace fieldbus::devicenet
