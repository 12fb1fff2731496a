// Tessel's library over in-memory serial and trace functions: the two-stage command exchange and
// its failures, the loader exchange and frames, the identification check and enumeration, and the
// CRC. The trace lines are in trace_lines_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "tests/tessel/library_fixture.h"

namespace tessel_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// --- command exchange ---------------------------------------------------------------------------

TEST_F(TesselLibraryTest, ReplyWithoutParametersEndsAfterExactlySixBytes) {
    EXPECT_EQ(lib.Commands().SetMasterMACID(kPort, 5), 0);
    ASSERT_EQ(World().receives.size(), 1u);
    EXPECT_EQ(World().receives[0].count, 6u);
    EXPECT_EQ(World().receives[0].timeoutMs, 1000u);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 2, 0, '!', 1, 0, 5));
}

TEST_F(TesselLibraryTest, DataStageWaitsHalfTheCommandTimeoutPerAnnouncedByte) {
    Answer(Bytes(100, 0x11));
    uint16_t length = 0;
    Bytes data(513);
    EXPECT_EQ(lib.Commands().ReadInputData(kPort, 9, 1, &length, data.data()), 0);
    ASSERT_EQ(World().receives.size(), 2u);
    EXPECT_EQ(World().receives[1].count, 100u);
    EXPECT_EQ(World().receives[1].timeoutMs, 50000u);
    EXPECT_EQ(length, 100);

    World().receives.clear();
    uint16_t count = 0;
    std::vector<uint8_t> macs(126), types(126);
    std::vector<uint16_t> in(126), out(126), epr(126);
    Answer(Bytes(18, 0));
    EXPECT_EQ(lib.Commands().GetScanList(kPort, &count, macs.data(), types.data(), in.data(),
                                         out.data(), epr.data()),
              0);
    EXPECT_EQ(World().receives[0].timeoutMs, 2000u) << "twice the base time-out";
    EXPECT_EQ(World().receives[1].timeoutMs, 18000u);
    EXPECT_EQ(count, 2);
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
    usb::TesselLibrary noReceive(serial, t.trace);
    EXPECT_EQ(noReceive.Commands().StartAllDevice(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(noReceive.Load_InDownloadMode(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(noReceive.Load_IntoDownloadMode(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_THAT(World().sent, IsEmpty()) << "nothing is sent when no reply could be read";
    EXPECT_EQ(noReceive.ActiveModule(kPort), 0);

    usb::SerialBinding none;
    usb::TesselLibrary unbound(none, t.trace);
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

TEST_F(TesselLibraryTest, LoaderDataStageKeepsTheTimeoutToSixteenBits) {
    World().answer = [](uint8_t, const Bytes& frame) {
        return LoaderReply(frame[4], {1, 2, 3, 4});
    };
    const char name[12] = {};
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, name, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(World().receives.size(), 2u);
    EXPECT_EQ(World().receives[1].timeoutMs, (100000u % 65536u) * 4u / 2u);
    EXPECT_EQ(World().receives[1].count, 4u);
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
    EXPECT_EQ(lib.Load_SendFirmwareData(kPort, 0, nullptr, 4), DNET_RES_REQUEST_TOO_LONG);
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, nullptr, 0, 0, 0, 0, 0, 0, 0, 0),
              DNET_RES_REQUEST_TOO_LONG);
    EXPECT_THAT(World().sent, IsEmpty());

    World().answer = [](uint8_t, const Bytes& frame) {
        Bytes r = LoaderReply(frame[4], {});
        r[6] = 0xFE;  // announces 510 bytes, one more than the buffer holds
        r[7] = 0x01;
        return r;
    };
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), DNET_RES_REPLY_TOO_LONG);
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

}  // namespace
}  // namespace tessel_test
