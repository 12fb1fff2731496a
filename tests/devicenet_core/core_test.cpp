// The DeviceNet core against an in-memory exchange: request frames byte for byte, reply
// decoding, refusals, failure handling and the diagnostics hooks.
#include "devicenet/core/core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fieldbus::devicenet {
namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records every exchange and answers with a scripted reply (or a scripted failure).
class FakeTransport final : public Transport {
  public:
    Result ExchangeCommand(uint8_t module, std::span<const uint8_t> frame, std::span<uint8_t> reply,
                           uint16_t timeoutMs, Operation op) override {
        modules.push_back(module);
        frames.emplace_back(frame.begin(), frame.end());
        timeouts.push_back(timeoutMs);
        ops.push_back(op);
        if (failure != kOk) return failure;
        std::copy(nextReply.begin(), nextReply.begin() + std::min(nextReply.size(), reply.size()),
                  reply.begin());
        return ReplyResult(reply);
    }

    // A reply whose parameter length field is `m` and whose parameters are `params`.
    void Answer(uint16_t m, Bytes params = {}) {
        nextReply = {0xA0, 0xA1, 0xA2, 0xA3, static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8)};
        nextReply.insert(nextReply.end(), params.begin(), params.end());
    }

    std::vector<uint8_t> modules;
    std::vector<Bytes> frames;
    std::vector<uint16_t> timeouts;
    std::vector<Operation> ops;
    Bytes nextReply = Bytes(16, 0);
    Result failure = kOk;
};

class RecordingDiagnostics final : public Diagnostics {
  public:
    void Enter(Operation op) override { events.push_back(std::string(Name(op)) + " In"); }
    void Failed(Operation op, Result r) override {
        events.push_back(std::string(Name(op)) + " Error(" + std::to_string(r) + ")");
    }
    void Succeeded(Operation op, std::span<const uint8_t>, Result v) override {
        events.push_back(std::string(Name(op)) + " Out(" + std::to_string(v) + ")");
    }
    std::vector<std::string> events;
};

constexpr BuildTraits kXpe{300, 17, false, kBufferSize};
constexpr BuildTraits kCe{500, 33, false, kBufferSize};
constexpr BuildTraits kUsb{1000, 304, true, 519};

struct DevicenetCore : ::testing::Test {
    explicit DevicenetCore(const BuildTraits& traits = kXpe)
        : core(traits, transport, diagnostics) {}
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core;
};

// --- request frames -------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    std::function<Result(Core&)> call;
    Bytes frame;
    uint16_t timeoutMs;  // Dorvan_XPe's base of 300 ms
};

const uint8_t kData3[] = {0xD0, 0xD1, 0xD2};
const uint8_t kMacs[] = {5, 9, 12};
const uint8_t kImportMacs[] = {3, 4, 5};
const uint8_t kImportTypes[] = {1, 2, 1};
const uint16_t kImportIn[] = {0x0102, 2, 3};
const uint16_t kImportOut[] = {4, 0x0506, 6};
const uint16_t kImportEpr[] = {10, 20, 0x0A0B};

Bytes Header(uint8_t code, uint16_t n) {
    return {0x40, code, 0x00, 0x21, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}
Bytes Frame(uint8_t code, Bytes params) {
    Bytes f = Header(code, static_cast<uint16_t>(params.size()));
    f.insert(f.end(), params.begin(), params.end());
    return f;
}

uint16_t g16 = 0;
uint8_t g8[DNET_MAX_RECORDS];
uint16_t g16s[4][DNET_MAX_RECORDS];
uint8_t gData[kBufferSize];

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

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicenetRequestFrames : public DevicenetCore,
                               public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DevicenetRequestFrames, AreBuiltByteForByteWithTheOperationsTimeout) {
    transport.Answer(2, {0, 0, 0, 0});
    GetParam().call(core);
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_THAT(transport.frames[0], ElementsAreArray(GetParam().frame));
    EXPECT_EQ(transport.timeouts[0], GetParam().timeoutMs);
    EXPECT_EQ(transport.modules[0], 2);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, DevicenetRequestFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevicenetCore, SetAttributeWithFourHundredBytesBuildsA410ByteFrame) {
    Bytes value(400, 0x5A);
    EXPECT_EQ(core.SetAttribute(0, 1, 2, 3, 4, 400, value.data()), kOk);
    ASSERT_EQ(transport.frames.at(0).size(), 410u);
    EXPECT_EQ(transport.frames[0][4], 0x94);
    EXPECT_EQ(transport.frames[0][5], 0x01);
}

struct ImportTimeoutCase {
    BuildTraits traits;
    uint16_t timeoutMs;
};
void PrintTo(const ImportTimeoutCase& c, std::ostream* os) {
    *os << c.timeoutMs << " ms";
}

class DevicenetImportTimeouts : public ::testing::TestWithParam<ImportTimeoutCase> {};

TEST_P(DevicenetImportTimeouts, AreThirtyBaseTimeouts) {
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(GetParam().traits, transport, diagnostics);
    transport.Answer(0);
    core.ImportEEPROM(0, 3, kImportMacs, kImportTypes, kImportIn, kImportOut, kImportEpr);
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_EQ(transport.frames[0].size(), 30u);
    EXPECT_EQ(transport.frames[0][4], 0x18);
    EXPECT_EQ(transport.timeouts[0], GetParam().timeoutMs);
}

INSTANTIATE_TEST_SUITE_P(EachBuild, DevicenetImportTimeouts,
                         ::testing::Values(ImportTimeoutCase{kXpe, 9000},
                                           ImportTimeoutCase{kCe, 15000},
                                           ImportTimeoutCase{kUsb, 30000}),
                         [](const auto& info) {
                             return std::to_string(info.param.timeoutMs) + "ms";
                         });

// --- capacities -----------------------------------------------------------------------------

TEST_F(DevicenetCore, RequestsBeyondTheCapacitiesAreRefusedAndNothingIsSent) {
    Bytes big(1100, 1);
    std::vector<uint16_t> words(200, 1);
    EXPECT_EQ(core.WriteOutputData(0, 1, 1, 501, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SetAttribute(0, 1, 1, 1, 1, 401, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 401, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.SearchSpecificDevice(0, 1009, big.data()), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(
        core.ImportEEPROM(0, 127, big.data(), big.data(), words.data(), words.data(), words.data()),
        DNET_RES_REQUEST_TOO_LONG);
    // Records without their arrays.
    EXPECT_EQ(
        core.ImportEEPROM(0, 1, nullptr, big.data(), words.data(), words.data(), words.data()),
        DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(core.ImportEEPROM(0, 1, big.data(), big.data(), words.data(), words.data(), nullptr),
              DNET_RES_REQUEST_TOO_LONG);
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_THAT(diagnostics.events[0], "WriteOutputData In");
    EXPECT_THAT(diagnostics.events[1], "WriteOutputData Error(1201)");
}

TEST_F(DevicenetCore, RequestsAtTheCapacitiesAreSent) {
    Bytes big(1008, 1);
    std::vector<uint16_t> words(126, 1);
    transport.Answer(0);
    EXPECT_EQ(core.WriteOutputData(0, 1, 1, 500, big.data()), kOk);
    EXPECT_EQ(core.SendExplicitMSG(0, 1, 0x0E, 1, 1, 400, big.data()), kOk);
    EXPECT_EQ(core.SearchSpecificDevice(0, 1008, big.data()), kOk);
    EXPECT_EQ(
        core.ImportEEPROM(0, 126, big.data(), big.data(), words.data(), words.data(), words.data()),
        kOk);
    ASSERT_EQ(transport.frames.size(), 4u);
    EXPECT_EQ(transport.frames[2].size(), 1014u);
    EXPECT_EQ(transport.frames[3].size(), 1014u);
}

// --- reply decoding ------------------------------------------------------------------------

TEST_F(DevicenetCore, StatusWordOperationsReturnReplyBytesSixAndSeven) {
    transport.Answer(2, {0x34, 0x12});
    EXPECT_EQ(core.GetMasterMACID(0), 0x1234);
    EXPECT_EQ(core.GetBaudRate(0), 0x1234);
    EXPECT_EQ(core.GetMasterStatus(0), 0x1234);
    EXPECT_EQ(core.GetSlaveStatus(0, 1), 0x1234);
    EXPECT_EQ(core.GetAttribute(0, 1, 1, 1, 1), 0x1234);
    EXPECT_EQ(core.IsGetAttributeOK(0, 1), 0x1234);
    EXPECT_EQ(core.IsExplicitMSGRespOK(0, 1), 0x1234);
    EXPECT_EQ(core.SearchAllDevices(0), 0x1234);
    EXPECT_EQ(core.IsSearchOK(0), 0x1234);
    EXPECT_EQ(core.ClearAllConfig(0), kOk) << "the slot-module builds return 0";
    EXPECT_EQ(core.IsSetAttributeOK(0, 1), kOk);
}

TEST(DevicenetCoreUsb, ClearAllConfigReturnsTheStatusWord) {
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(kUsb, transport, diagnostics);
    transport.Answer(2, {0x07, 0x00});
    EXPECT_EQ(core.ClearAllConfig(1), 7);
    EXPECT_EQ(transport.timeouts[0], 10000);
}

TEST_F(DevicenetCore, FirmwareVersionPacksTheLowDigitsAndByteSixWhole) {
    transport.Answer(4, {0x03, 0x15, 0x00, 0x01});
    EXPECT_EQ(core.GetFirmwareVersion(0), 0x1053);
    transport.Answer(4, {0x23, 0x00, 0x00, 0x00});
    EXPECT_EQ(core.GetFirmwareVersion(0), 0x23);
}

TEST_F(DevicenetCore, ErrorReplyCodePassesUnchangedAndZeroesOutputs) {
    transport.Answer(0xFFFF, {0x05, 0x00});
    uint16_t length = 99, count = 99;
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data), 5);
    EXPECT_EQ(length, 0);
    EXPECT_THAT(data, ElementsAre(1, 2, 3, 4));
    uint8_t macs[2] = {9, 9};
    EXPECT_EQ(core.GetScanList(0, &count, macs, macs, g16s[0], g16s[1], g16s[2]), 5);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(macs, ElementsAre(9, 9));
    EXPECT_EQ(core.GetMasterStatus(0), 5);
}

TEST_F(DevicenetCore, TransportFailurePassesUnchanged) {
    transport.failure = kNoReply;
    uint16_t count = 5;
    EXPECT_EQ(core.GetSearchedDevices(0, &count, g8, g8, g16s[0], g16s[1]), kNoReply);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(diagnostics.events,
                ElementsAre("GetSearchedDevices In", "GetSearchedDevices Error(10023)"));
}

struct RecordCase {
    const char* name;
    uint16_t m;
    uint16_t expected;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicenetSearchRecordCounts : public DevicenetCore,
                                    public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DevicenetSearchRecordCounts, FollowTheTruncatedSignedRule) {
    Bytes params(64);
    for (size_t i = 0; i < params.size(); ++i) params[i] = static_cast<uint8_t>(i + 1);
    transport.Answer(GetParam().m, params);
    uint16_t count = 77;
    uint8_t macs[8] = {}, types[8] = {};
    uint16_t in[8] = {}, out[8] = {};
    EXPECT_EQ(core.GetSearchedDevices(0, &count, macs, types, in, out), kOk);
    EXPECT_EQ(count, GetParam().expected);
    if (count >= 1) {
        EXPECT_EQ(macs[0], 1);
        EXPECT_EQ(types[0], 2);
        EXPECT_EQ(in[0], 0x0403);
        EXPECT_EQ(out[0], 0x0605);
    }
    if (count >= 2) {
        EXPECT_EQ(macs[1], 7);
    }
    EXPECT_EQ(macs[count], 0) << "no entry beyond the count is written";
}

INSTANTIATE_TEST_SUITE_P(Lengths, DevicenetSearchRecordCounts,
                         ::testing::Values(RecordCase{"M0", 0, 0}, RecordCase{"M1", 1, 0},
                                           RecordCase{"M2", 2, 0}, RecordCase{"M9", 9, 1},
                                           RecordCase{"M14", 14, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevicenetCore, ScanListOfEighteenBytesYieldsTwoRecords) {
    transport.Answer(
        18, {3, 1, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 4, 2, 8, 0, 9, 0, 10, 0, 0xEE, 0xEE});
    uint16_t count = 0;
    uint8_t macs[3] = {}, types[3] = {};
    uint16_t in[3] = {}, out[3] = {}, epr[3] = {};
    EXPECT_EQ(core.GetScanList(0, &count, macs, types, in, out, epr), kOk);
    EXPECT_EQ(count, 2);
    EXPECT_THAT(macs, ElementsAre(3, 4, 0));
    EXPECT_THAT(types, ElementsAre(1, 2, 0));
    EXPECT_THAT(in, ElementsAre(0x0102, 8, 0));
    EXPECT_THAT(out, ElementsAre(0x0304, 9, 0));
    EXPECT_THAT(epr, ElementsAre(0x0506, 10, 0));
}

TEST_F(DevicenetCore, DeviceInfoOfSixteenBytesYieldsTwoConnectionRecords) {
    transport.Answer(16, {1, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 4, 8, 0, 9, 0, 10, 0, 0, 0});
    uint16_t count = 0;
    uint8_t types[3] = {};
    uint16_t in[3] = {}, out[3] = {}, epr[3] = {};
    EXPECT_EQ(core.GetDeviceInfoFromScanList(0, 5, &count, types, in, out, epr), kOk);
    EXPECT_EQ(count, 2);
    EXPECT_THAT(types, ElementsAre(1, 4, 0));
    EXPECT_THAT(in, ElementsAre(0x0102, 8, 0));
    EXPECT_THAT(out, ElementsAre(0x0304, 9, 0));
    EXPECT_THAT(epr, ElementsAre(0x0506, 10, 0));
}

TEST_F(DevicenetCore, DataRepliesCopyExactlyTheAnnouncedBytes) {
    uint16_t length = 99;
    uint8_t data[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    transport.Answer(0, {1, 2, 3});
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data), kOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data[0], 0xCC) << "M = 0 leaves the buffer untouched";
    transport.Answer(3, {1, 2, 3, 4});
    EXPECT_EQ(core.ReadbackOutputData(0, 1, 1, &length, data), kOk);
    EXPECT_EQ(length, 3);
    EXPECT_THAT(data, ElementsAre(1, 2, 3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC));
    transport.Answer(2, {9, 8});
    EXPECT_EQ(core.GetAttributeValue(0, 1, &length, data), kOk);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(data[0], 9);
}

TEST_F(DevicenetCore, ExplicitResponseReturnsItsStatusAndTheDataAfterIt) {
    uint16_t length = 99;
    uint8_t data[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    transport.Answer(2, {0x14, 0x00, 0x77});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), 0x14);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data[0], 0xCC);
    transport.Answer(7, {0x00, 0x00, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), 0);
    EXPECT_EQ(length, 5);
    EXPECT_THAT(data, ElementsAre(10, 11, 12, 13, 14, 0xCC, 0xCC, 0xCC));
    transport.Answer(1, {0x00});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(DevicenetCore, RepliesAnnouncingMoreThanTheBufferAreRefused) {
    uint16_t length = 99, count = 99;
    Bytes data(kBufferSize, 0xCC);
    transport.Answer(kBufferSize - kHeaderSize + 1);
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(core.GetScanList(0, &count, g8, g8, g16s[0], g16s[1], g16s[2]),
              DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(data[0], 0xCC);
    transport.Answer(kBufferSize - kHeaderSize);
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data.data()), kOk);
    EXPECT_EQ(length, kBufferSize - kHeaderSize);
    EXPECT_EQ(diagnostics.events[1], "ReadInputData Error(1202)");
}

TEST(DevicenetCoreUsb, ReplyBoundIsTheBuildsReplyBuffer) {
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(kUsb, transport, diagnostics);
    uint16_t length = 0;
    Bytes data(kBufferSize);
    transport.Answer(519 - 6 + 1);
    EXPECT_EQ(core.ReadInputData(1, 1, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    transport.Answer(519 - 6);
    EXPECT_EQ(core.ReadInputData(1, 1, 1, &length, data.data()), kOk);
    EXPECT_EQ(length, 513);
}

TEST_F(DevicenetCore, MoreRecordsThanTheArraysHoldAreRefused) {
    uint16_t count = 99;
    transport.Answer(127 * 8 + 2);
    EXPECT_EQ(core.GetScanList(0, &count, g8, g8, g16s[0], g16s[1], g16s[2]),
              DNET_RES_TOO_MANY_RECORDS);
    EXPECT_EQ(count, 0);
    transport.Answer(127 * 6 + 2);
    EXPECT_EQ(core.GetSearchedDevices(0, &count, g8, g8, g16s[0], g16s[1]),
              DNET_RES_TOO_MANY_RECORDS);
    transport.Answer(126 * 7 + 2);
    EXPECT_EQ(core.GetDeviceInfoFromScanList(0, 1, &count, g8, g16s[0], g16s[1], g16s[2]), kOk);
    EXPECT_EQ(count, 126);
}

// --- skeleton --------------------------------------------------------------------------------

TEST_F(DevicenetCore, DllVersionSendsNothing) {
    EXPECT_EQ(core.GetDLLVersion(), 17);
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_TRUE(diagnostics.events.empty());
}

TEST_F(DevicenetCore, DiagnosticsSeeEntryAndSuccessWithTheResult) {
    transport.Answer(2, {0x2A, 0x00});
    EXPECT_EQ(core.GetMasterMACID(4), 42);
    EXPECT_THAT(diagnostics.events, ElementsAre("GetMasterMACID In", "GetMasterMACID Out(42)"));
}

TEST_F(DevicenetCore, ArgumentsAreCutToTheirFields) {
    transport.Answer(0);
    core.AddIOConnection(0, static_cast<uint8_t>(0x1FF), 1, 0xFFFF, 0, 0);
    EXPECT_EQ(transport.frames[0][6], 0xFF);
    EXPECT_EQ(transport.frames[0][8], 0xFF);
    EXPECT_EQ(transport.frames[0][9], 0xFF);
}

TEST(DevicenetFrame, RequestWriterRefusesToWritePastItsBuffer) {
    std::array<uint8_t, 8> buffer{};
    RequestWriter w(buffer, 20);
    w.U8(1);
    w.U8(2);
    EXPECT_FALSE(w.Overflowed());
    w.U8(3);
    EXPECT_TRUE(w.Overflowed());
    EXPECT_TRUE(w.Frame().empty());
}

}  // namespace
}  // namespace fieldbus::devicenet
