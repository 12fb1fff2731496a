// Tessel's library over in-memory serial and trace functions: the two-stage command exchange and
// its failures, the loader exchange and frames, the identification check and enumeration, the
// CRC, trace lines byte for byte and the trace binding rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "Tessel.h"
#include "tests/tessel/fake_serial.h"

namespace tessel_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint8_t kPort = 3;

// Answers every command with a plain reply of `params`.
struct TesselLibraryTest : ::testing::Test {
    void SetUp() override {
        World().present = {kPort};
        World().open = {kPort};
        Answer({});
    }
    void Answer(Bytes params) {
        World().answer = [params](uint8_t, const Bytes& frame) {
            return CommandReply(frame[1], params);
        };
    }
    void AnswerRaw(Bytes reply) {
        World().answer = [reply](uint8_t, const Bytes&) { return reply; };
    }
    FakeTessel t;
    usb::TesselLibrary& lib = t.library;
};

// --- command exchange ---------------------------------------------------------------------------

TEST_F(TesselLibraryTest, ReplyWithoutParametersEndsAfterExactlySixBytes) {
    EXPECT_EQ(lib.Commands().SetMasterMACID(kPort, 5), 0);
    ASSERT_EQ(World().receives.size(), 1u);
    EXPECT_EQ(World().receives[0].count, 6u);
    EXPECT_EQ(World().receives[0].timeoutMs, 1000u);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 2, 0, '!', 1, 0, 5));
}

TEST_F(TesselLibraryTest, HeaderStageWaitsTheOperationsTimeout) {
    Answer(Bytes(18, 0));
    uint16_t count = 0;
    std::vector<uint8_t> macs(TESSEL_MAX_SCAN_LIST_RECORDS), types(macs.size());
    std::vector<uint16_t> in(macs.size()), out(macs.size()), epr(macs.size());
    EXPECT_EQ(lib.Commands().GetScanList(kPort, &count, macs.data(), types.data(), in.data(),
                                         out.data(), epr.data()),
              0);
    EXPECT_EQ(World().receives[0].timeoutMs, 2000u) << "twice the base time-out";
    EXPECT_EQ(World().receives[0].count, 6u);
    EXPECT_EQ(count, 2);
}

// The data stage on the virtual clock: bytes that keep coming may take half the command time-out
// per announced byte in all; a line silent for twice the command time-out ends the stage.
struct DataStageCase {
    const char* name;
    uint16_t announced;
    // Parameter bytes sent with the header, then (delay after the header, bytes) bursts.
    uint16_t withHeader;
    std::vector<std::pair<uint32_t, uint16_t>> later;
    bool importEeprom;  // ImportEEPROM (30 x base) instead of ReadInputData (1 x base)
    uint16_t result;
    uint32_t virtualMs;  // from the header to the end of the exchange
};
void PrintTo(const DataStageCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint16_t kReceiveTimeout = 10000 + kFakeTimeout;

std::vector<std::pair<uint32_t, uint16_t>> OneByteEvery(uint32_t ms, uint16_t bytes) {
    std::vector<std::pair<uint32_t, uint16_t>> bursts;
    for (uint16_t i = 1; i <= bytes; ++i) bursts.push_back({ms * i, 1});
    return bursts;
}

const DataStageCase kDataStageCases[] = {
    {"AllWithTheHeader", 100, 100, {}, false, 0, 0},
    {"BurstsWithinTheProportionalLimit", 10, 0, {{1900, 5}, {3800, 5}}, false, 0, 3800},
    {"BytesKeepComingPastTheProportionalLimit", 100, 0, OneByteEvery(1500, 100), false,
     kReceiveTimeout, 50000},
    {"TwoOfFortyThenSilence", 40, 2, {}, false, kReceiveTimeout, 2000},
    {"SilentGapLongerThanTwiceTheTimeout", 10, 5, {{2100, 5}}, false, kReceiveTimeout, 2000},
    {"ImportEEPROMTwoOf513ThenSilence", 513, 2, {}, true, kReceiveTimeout, 60000},
};

class TesselDataStage : public TesselLibraryTest,
                        public ::testing::WithParamInterface<DataStageCase> {};

TEST_P(TesselDataStage, EndsAtTheProportionalLimitOrAfterTwiceTheTimeoutOfSilence) {
    const DataStageCase& c = GetParam();
    World().answer = [&c, this](uint8_t port, const Bytes& frame) {
        Bytes reply = CommandReply(frame[1], Bytes(c.withHeader, 0x11));
        reply[4] = static_cast<uint8_t>(c.announced);
        reply[5] = static_cast<uint8_t>(c.announced >> 8);
        for (const auto& [delay, bytes] : c.later)
            World().scheduled[port].push_back({t.clock.now + delay, Bytes(bytes, 0x22)});
        return reply;
    };
    const uint32_t start = t.clock.now;
    uint16_t length = 99;
    Bytes data(TESSEL_MAX_REPLY_DATA);
    const uint8_t one[] = {1};
    const uint16_t words[] = {1};
    const uint16_t r = c.importEeprom
                           ? lib.Commands().ImportEEPROM(kPort, 1, one, one, words, words, words)
                           : lib.Commands().ReadInputData(kPort, 9, 1, &length, data.data());
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(t.clock.now - start, c.virtualMs);
    if (!c.importEeprom) {
        EXPECT_EQ(length, c.result == 0 ? c.announced : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, TesselDataStage, ::testing::ValuesIn(kDataStageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The time-out path in virtual time: the header stage waits the command's time-out on the clock.
TEST_F(TesselLibraryTest, SilentConverterTimesOutAfterTheCommandTimeout) {
    AnswerRaw({});
    const uint32_t start = t.clock.now;
    EXPECT_EQ(lib.Commands().StartAllDevice(kPort), 10000 + kFakeTimeout);
    EXPECT_EQ(t.clock.now - start, 1000u);
    EXPECT_EQ(lib.Commands().ClearAllConfig(kPort), 10000 + kFakeTimeout);
    EXPECT_EQ(t.clock.now - start, 1000u + 10000u) << "ten times the base time-out";
}

TEST_F(TesselLibraryTest, LoaderPausesTenMillisecondsBeforeReading) {
    World().answer = [](uint8_t, const Bytes& frame) { return LoaderReply(frame[4], {}); };
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), 0);
    EXPECT_EQ(t.clock.sleeps, 1u);
    EXPECT_EQ(t.clock.sleptMs, 10u);
}

TEST_F(TesselLibraryTest, ErrorReplyGivesTheFirmwareCodeUnchanged) {
    AnswerRaw(ErrorReply(6, 0x0002));
    EXPECT_EQ(lib.Commands().AddDevice(kPort, 4, 0), 2);
    ASSERT_EQ(World().receives.size(), 2u);
    EXPECT_EQ(World().receives[1].count, 2u);
}

// Each stage's serial failure is 10000 + the library's code, after its error line.
TEST_F(TesselLibraryTest, EveryStageFailureIsTheSerialCodePlus10000) {
    struct Case {
        const char* stage;
        Bytes reply;
        uint16_t sendCode;
        std::map<size_t, uint16_t> receiveFailures;
        uint16_t result;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"send", CommandReply(2, {}), 6, {}, 10006, "1|MSGID:2 , Send Error(6)"},
        {"header", CommandReply(2, {}), 0, {{0, 7}}, 10007, "1|MSGID:2 , Receive Header Error(7)"},
        {"data", CommandReply(2, {1, 2}), 0, {{1, 8}}, 10008, "1|MSGID:2 , Receive Data Error(8)"},
        {"error code", ErrorReply(2, 9), 0, {{1, 7}}, 10007, "1|MSGID:2 , Receive Data Error(7)"},
        {"silent", {}, 0, {}, 10000 + kFakeTimeout, "1|MSGID:2 , Receive Header Error(7)"},
        {"cut short",
         {'@', 2, 0, '!', 4, 0, 1},
         0,
         {},
         10000 + kFakeTimeout,
         "1|MSGID:2 , Receive Data Error(7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        World().lines.clear();
        World().incoming.clear();
        World().receives.clear();
        World().allIdsEnabled = false;
        World().sendCode = c.sendCode;
        World().receiveFailures = c.receiveFailures;
        AnswerRaw(c.reply);
        EXPECT_EQ(lib.Commands().SetMasterMACID(kPort, 1), c.result);
        EXPECT_THAT(World().lines, ElementsAre(c.line, "1|Tessel_SetMasterMACID Error!(" +
                                                           std::to_string(c.result) + ")"));
    }
}

TEST_F(TesselLibraryTest, ReplyAnnouncingMoreThanTheBufferIsRefusedWithoutReadingIt) {
    Bytes reply = {'@', 19, 0, '!', 0x02, 0x02};  // 514 parameter bytes
    reply.resize(6 + 514, 0xEE);
    AnswerRaw(reply);
    uint16_t length = 77;
    Bytes data(513, 0);
    EXPECT_EQ(lib.Commands().ReadInputData(kPort, 1, 1, &length, data.data()),
              DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(World().receives.size(), 1u) << "only the header was read";
    EXPECT_EQ(std::count(data.begin(), data.end(), 0xEE), 0);

    // The rest of that reply is dropped before the next command goes out.
    Answer({});
    EXPECT_EQ(lib.Commands().StartAllDevice(kPort), 0);
    EXPECT_TRUE(World().incoming[kPort].empty());

    Bytes full = {'@', 19, 0, '!', 0x01, 0x02};  // exactly 513
    full.resize(6 + 513, 0x5A);
    AnswerRaw(full);
    EXPECT_EQ(lib.Commands().ReadInputData(kPort, 1, 1, &length, data.data()), 0);
    EXPECT_EQ(length, 513);
    EXPECT_EQ(data[512], 0x5A);
}

TEST_F(TesselLibraryTest, UnreadReplyBytesReadAsTheFillCharacter) {
    // The firmware-version reply announces 2 bytes: bytes 8 and 9 keep the buffer's '0' fill.
    Answer({0x03, 0x15});
    EXPECT_EQ(lib.Commands().GetFirmwareVersion(kPort), 0x03 + 16 * 5 + 256 * 0 + 4096 * 0);
}

TEST_F(TesselLibraryTest, UnboundSerialFunctionsAreNeverCalled) {
    usb::SerialFunctions partial = FakeSerialFunctions();
    partial.receive = nullptr;
    partial.dataSize = nullptr;
    usb::SerialBinding serial(partial);
    usb::TesselLibrary noReceive(serial, t.trace, t.clock);
    EXPECT_EQ(noReceive.Commands().StartAllDevice(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(noReceive.Load_InDownloadMode(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(noReceive.Load_IntoDownloadMode(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_THAT(World().sent, IsEmpty()) << "nothing is sent when no reply could be read";
    EXPECT_EQ(noReceive.ActiveModule(kPort), 0);

    usb::SerialBinding none;
    usb::TesselLibrary unbound(none, t.trace, t.clock);
    EXPECT_EQ(unbound.ActiveModule(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(unbound.CloseModule(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(unbound.ResetFirmware(kPort), DNET_RES_SERIAL_UNBOUND);
    uint8_t count = 9;
    std::vector<uint8_t> ports(254);
    EXPECT_EQ(unbound.TotalTesselModule(&count, ports.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(unbound.Commands().GetDLLVersion(), 304);
}

// --- identification and enumeration --------------------------------------------------------------

TEST_F(TesselLibraryTest, IdentificationCheck) {
    struct Case {
        Bytes reply;
        uint16_t result;
    };
    const std::vector<Case> cases = {
        {CommandReply(22, {'U', 'D', 'N', 'M'}), 0},
        {CommandReply(22, {'U', 'D', 'N', 'X'}), DNET_RES_WRONG_IDENTIFICATION},
        {CommandReply(22, {'U', 'D', 'N'}), DNET_RES_WRONG_IDENTIFICATION},
        {CommandReply(22, {'U', 'D', 'N', 'M', 0}), DNET_RES_WRONG_IDENTIFICATION},
        {ErrorReply(22, 0x0031), 0x0031},
    };
    for (const Case& c : cases) {
        World().lines.clear();
        AnswerRaw(c.reply);
        EXPECT_EQ(lib.CheckModule(kPort), c.result);
        EXPECT_THAT(World().sent.back(), ElementsAre('@', 22, 0, '!', 0, 0));
    }
    EXPECT_THAT(World().lines, ::testing::Contains("1|CheckModule Error!(49)"));
}

TEST_F(TesselLibraryTest, EnumerationListsConvertersAndClosesEveryPort) {
    World().present = {2, 5, 7, 200};
    World().open.clear();
    World().answer = [](uint8_t port, const Bytes& frame) -> Bytes {
        if (port == 2 || port == 200) return CommandReply(frame[1], {'U', 'D', 'N', 'M'});
        if (port == 7) return CommandReply(frame[1], {'A', 'B', 'C', 'D'});
        return {};  // port 5 stays silent
    };
    uint8_t count = 0;
    std::vector<uint8_t> ports(254, 0xEE);
    EXPECT_EQ(lib.TotalTesselModule(&count, ports.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ports[0], 2);
    EXPECT_EQ(ports[1], 200);
    EXPECT_EQ(ports[2], 0xEE);
    EXPECT_EQ(World().opened.size(), 254u);
    EXPECT_EQ(World().closed.size(), 254u) << "every port, opened or not";
    EXPECT_THAT(World().open, IsEmpty());
    const auto lines = World().lines;
    EXPECT_EQ(lines[0], "1|Ret: 10002,0,10002,10002,0");
    EXPECT_THAT(lines, ::testing::Contains("1|5. Ret: 0"));
    EXPECT_THAT(lines, ::testing::Contains("1|CheckRet: 0x3EC"));
    EXPECT_THAT(lines, ::testing::Contains("1|CheckRet: 0x2717"));
}

// --- loader -------------------------------------------------------------------------------------

TEST_F(TesselLibraryTest, LoaderFramesAndTimeouts) {
    World().answer = [](uint8_t, const Bytes& frame) { return LoaderReply(frame[4], {}); };
    Bytes block(16);
    std::iota(block.begin(), block.end(), 0x40);
    EXPECT_EQ(lib.Load_SendFirmwareData(kPort, 7, block.data(), 16), 0);
    Bytes expected = {'F', 'I', 'R', '@', 4, '!', 18, 0, 0, 0, 7, 0};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_THAT(World().sent.back(), ElementsAreArray(expected));
    EXPECT_EQ(World().receives.back().timeoutMs, 200000u);
    EXPECT_EQ(World().receives.back().count, 10u);

    const char name[12] = {'N', 'E', 'W', '-', 'F', 'W', ' ', ' ', '2', '.', '0', '1'};
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, name, 24, 5, 6, 7, 8, 9, 0xBEEF, 0x00012345), 0);
    const Bytes& info = World().sent.back();
    ASSERT_EQ(info.size(), 34u);
    EXPECT_THAT(Bytes(info.begin(), info.begin() + 10),
                ElementsAre('F', 'I', 'R', '@', 3, '!', 24, 0, 0, 0));
    EXPECT_THAT(Bytes(info.begin() + 22, info.end()),
                ElementsAre(24, 5, 6, 7, 8, 9, 0xEF, 0xBE, 0x45, 0x23, 0x01, 0x00));
    EXPECT_EQ(World().receives.back().timeoutMs, 100000u);

    EXPECT_EQ(lib.Load_InDownloadMode(kPort), 0);
    EXPECT_THAT(World().sent.back(), ElementsAre('F', 'I', 'R', '@', 1, '!', 0, 0, 0, 0));
    EXPECT_EQ(World().receives.back().timeoutMs, 1000u);
}

// The loader's data stage: its proportional limit keeps the time-out to 16 bits; the line may be
// silent for twice the whole time-out.
TEST_F(TesselLibraryTest, LoaderDataStageKeepsTheTimeoutToSixteenBits) {
    const char name[12] = {};
    World().answer = [this](uint8_t port, const Bytes& frame) {
        Bytes reply = LoaderReply(frame[4], {});
        reply[6] = 4;
        World().scheduled[port].push_back({t.clock.now + 1000, {1, 2, 3, 4}});
        return reply;
    };
    const uint32_t start = t.clock.now;
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, name, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(t.clock.now - start, 1000u) << "the bytes come 1000 ms after the send";
    ASSERT_EQ(World().receives.size(), 3u);
    EXPECT_EQ(World().receives[1].timeoutMs, (100000u % 65536u) * 4u / 2u);
    EXPECT_EQ(World().receives[1].count, 1u);
    EXPECT_EQ(World().receives[2].count, 3u) << "the bytes behind the first, in one read";
}

TEST_F(TesselLibraryTest, LoaderErrorReplyGivesItsCode) {
    World().answer = [](uint8_t, const Bytes&) {
        return Bytes{'F', 'I', 'R', '@', 1, '!', 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00};
    };
    World().allIdsEnabled = false;
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), 3);
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_Load_InDownloadMode Error!(3)"));
}

TEST_F(TesselLibraryTest, LoaderFailuresAndRefusals) {
    World().allIdsEnabled = false;
    World().answer = [](uint8_t, const Bytes&) { return Bytes{'F', 'I', 'R', '@', 2, '!', 4, 0}; };
    char name[12] = {'k', 'e', 'e', 'p'};
    uint8_t year = 1, month = 1, day = 1, hour = 1, minute = 1, second = 1;
    uint16_t crc = 1;
    uint32_t size = 1;
    EXPECT_EQ(lib.Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                       &crc, &size),
              10000 + kFakeTimeout);
    EXPECT_EQ(name[0], 'k');
    EXPECT_EQ(size, 1u) << "outputs untouched on failure";
    EXPECT_THAT(World().lines, ElementsAre("1|MSGID:70 , Receive Header Error(7)",
                                           "1|Tessel_Load_GetFirmwareInfo Error!(10007)"));

    // The data stage's failure line names the bytes still waiting.
    World().lines.clear();
    World().incoming.clear();
    World().answer = [](uint8_t, const Bytes& frame) {
        Bytes r = LoaderReply(frame[4], Bytes(24, 1));
        r.resize(20);
        return r;
    };
    EXPECT_EQ(lib.Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                       &crc, &size),
              10000 + kFakeTimeout);
    EXPECT_EQ(World().lines[0], "1|MSGID:70 , Receive Data Error(7) , COM In DataSize(0)");

    World().sent.clear();
    Bytes big(1489);
    EXPECT_EQ(lib.Load_SendFirmwareData(kPort, 0, big.data(), 1489), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_THAT(World().sent, IsEmpty());

    World().answer = [](uint8_t, const Bytes& frame) {
        Bytes r = LoaderReply(frame[4], {});
        r[6] = 0xFE;  // announces 510 bytes, one more than the buffer holds
        r[7] = 0x01;
        return r;
    };
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), DNET_RES_REPLY_TOO_LONG);
}

// Each of Tessel's own operations with one pointer it needs null: refused before any port is
// opened or any byte sent.
TEST_F(TesselLibraryTest, NullPointersAreInvalidArgumentsAndTouchNoPort) {
    uint8_t count = 9;
    std::vector<uint8_t> ports(TESSEL_PORT_COUNT);
    uint16_t words = 9;
    std::vector<uint16_t> values(TESSEL_DEBUG_WINDOW_WORDS);
    char name[TESSEL_FIRMWARE_NAME_SIZE] = {};
    uint8_t b = 0;
    uint16_t crc = 0;
    uint32_t size = 0;
    const std::vector<std::pair<const char*, std::function<uint16_t()>>> cases = {
        {"TotalTesselModule count", [&] { return lib.TotalTesselModule(nullptr, ports.data()); }},
        {"TotalTesselModule ports", [&] { return lib.TotalTesselModule(&count, nullptr); }},
        {"Load_TotalInDownloadModule ports",
         [&] { return lib.Load_TotalInDownloadModule(&count, nullptr); }},
        {"GetFirmDebugWnd values", [&] { return lib.GetFirmDebugWnd(kPort, &words, nullptr); }},
        {"Load_GetFirmwareInfo name",
         [&] {
             return lib.Load_GetFirmwareInfo(kPort, nullptr, &b, &b, &b, &b, &b, &b, &crc, &size);
         }},
        {"Load_GetFirmwareInfo size",
         [&] {
             return lib.Load_GetFirmwareInfo(kPort, name, &b, &b, &b, &b, &b, &b, &crc, nullptr);
         }},
        {"Load_SendFirmwareInfo name",
         [&] { return lib.Load_SendFirmwareInfo(kPort, nullptr, 0, 0, 0, 0, 0, 0, 0, 0); }},
        {"Load_SendFirmwareData data",
         [&] { return lib.Load_SendFirmwareData(kPort, 0, nullptr, 4); }},
    };
    World().open.clear();
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), DNET_RES_INVALID_ARGUMENT);
    }
    EXPECT_THAT(World().opened, IsEmpty());
    EXPECT_THAT(World().sent, IsEmpty());
    EXPECT_EQ(count, 9) << "the enumerations write nothing";
    EXPECT_EQ(words, 0) << "the debug window's count is zeroed, as on every failure";
}

TEST_F(TesselLibraryTest, GetFirmwareInfoFillsEveryField) {
    Bytes record = {'D', 'N', 'E', 'T', '-', 'U', 'S',  'B',  ' ',  '1',  '.',  '0',
                    24,  3,   18,  9,   30,  0,   0x34, 0x12, 0x78, 0x56, 0x04, 0x00};
    World().answer = [record](uint8_t, const Bytes& frame) {
        return LoaderReply(frame[4], record);
    };
    char name[12] = {};
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 9;
    uint16_t crc = 0;
    uint32_t size = 0;
    ASSERT_EQ(lib.Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                       &crc, &size),
              0);
    EXPECT_EQ(std::string(name, 12), "DNET-USB 1.0");
    EXPECT_EQ(year, 24);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 18);
    EXPECT_EQ(hour, 9);
    EXPECT_EQ(minute, 30);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(crc, 0x1234);
    EXPECT_EQ(size, 0x45678u);
    const auto lines = Normalised(World().lines);
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_THAT(tail, ElementsAre("1|Tessel_Load_GetFirmwareInfo OK!", "1|DNET-USB 1.0",
                                  "1|Year:24 , Month:3 , Day:18", "1|Hour:9 , Minute:30 , Sec:0",
                                  "1|CRC_LSB:0x34 , CRC_MSB:0x12",
                                  "1|Size_LSB:0x78 , Size:0x56 , Size:0x4 , Size_MSB:0x0"));
}

TEST(TesselCrc, TableDrivenXmodem) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(digits, 9), 0x31C3);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(abc, 3), 0x9DD6);
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(abc, 0), 0);
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(nullptr, 5), 0);
}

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
