// Tessel's library over in-memory serial and trace functions: the identification check and
// enumeration, the loader exchange and frames, null pointers, the firmware info and the CRC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "Tessel.h"
#include "tests/tessel/library_fixture.h"

namespace tessel_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// --- identification and enumeration --------------------------------------------------------------

TEST_F(TesselLibraryTest, IdentificationCheck) {
    struct Case {
        Bytes reply;
        uint16_t result;
    };
    // The identification has to be exactly the four bytes U, D, N, M: a wrong letter, a missing
    // one and an extra byte are refused alike, while an error reply passes its own code through.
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
    // The lines are cleared for each case, so this one comes from the error reply: 0x0031 is 49,
    // logged in decimal.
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
    // The filler shows how far the list was written: entry 2, just past the count, must still hold
    // 0xEE.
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
    // The first line groups the open results of ports 1 to 5: 10002 is 10000 plus kFakeNoDevice,
    // and 0 stands at ports 2 and 5, which are present.
    EXPECT_EQ(lines[0], "1|Ret: 10002,0,10002,10002,0");
    EXPECT_THAT(lines, ::testing::Contains("1|5. Ret: 0"));
    // 0x3EC is 1004, the refusal of port 7's identification, and 0x2717 is 10007, the time-out of
    // the silent port 5.
    EXPECT_THAT(lines, ::testing::Contains("1|CheckRet: 0x3EC"));
    EXPECT_THAT(lines, ::testing::Contains("1|CheckRet: 0x2717"));
}

// --- loader -------------------------------------------------------------------------------------

TEST_F(TesselLibraryTest, LoaderFramesAndTimeouts) {
    World().answer = [](uint8_t, const Bytes& frame) { return LoaderReply(frame[4], {}); };
    Bytes block(16);
    std::iota(block.begin(), block.end(), 0x40);
    EXPECT_EQ(lib.Load_SendFirmwareData(kPort, 7, block.data(), 16), 0);
    // The 32-bit length is 18, not 16, because it covers the two bytes of the block number, sent
    // low byte first ahead of the data.
    Bytes expected = {'F', 'I', 'R', '@', 4, '!', 18, 0, 0, 0, 7, 0};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_THAT(World().sent.back(), ElementsAreArray(expected));
    EXPECT_EQ(World().receives.back().timeoutMs, 200000u);
    EXPECT_EQ(World().receives.back().count, 10u);

    const char name[12] = {'N', 'E', 'W', '-', 'F', 'W', ' ', ' ', '2', '.', '0', '1'};
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, name, 24, 5, 6, 7, 8, 9, 0xBEEF, 0x00012345), 0);
    // This refers into the list of sent frames, and the next command may move that list, so the
    // checks on it must stay ahead of the following call.
    const Bytes& info = World().sent.back();
    ASSERT_EQ(info.size(), 34u);
    EXPECT_THAT(Bytes(info.begin(), info.begin() + 10),
                ElementsAre('F', 'I', 'R', '@', 3, '!', 24, 0, 0, 0));
    // The name takes bytes 10 to 21. Behind it come the six date and time bytes, the CRC 0xBEEF as
    // EF BE and the size 0x00012345 as 45 23 01 00.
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
        // Announces 4 parameter bytes that aren't sent with the header but scheduled 1000 ms
        // later, which forces a wait in the data stage.
        reply[6] = 4;
        World().scheduled[port].push_back({t.clock.now + 1000, {1, 2, 3, 4}});
        return reply;
    };
    const uint32_t start = t.clock.now;
    EXPECT_EQ(lib.Load_SendFirmwareInfo(kPort, name, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(t.clock.now - start, 1000u) << "the bytes come 1000 ms after the send";
    ASSERT_EQ(World().receives.size(), 3u);
    // 100000 cut to 16 bits is 34464, and half of that for each of 4 bytes is 68928 ms; uncut it
    // would be 200000.
    EXPECT_EQ(World().receives[1].timeoutMs, (100000u % 65536u) * 4u / 2u);
    EXPECT_EQ(World().receives[1].count, 1u);
    EXPECT_EQ(World().receives[2].count, 3u) << "the bytes behind the first, in one read";
}

TEST_F(TesselLibraryTest, LoaderErrorReplyGivesItsCode) {
    World().answer = [](uint8_t, const Bytes&) {
        // A length of 0xFFFFFFFF marks an error reply, and the two bytes behind it are the code,
        // here 3 with its low byte first.
        return Bytes{'F', 'I', 'R', '@', 1, '!', 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00};
    };
    World().allIdsEnabled = false;
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), 3);
    EXPECT_THAT(World().lines, ElementsAre("1|Tessel_Load_InDownloadMode Error!(3)"));
}

TEST_F(TesselLibraryTest, LoaderFailuresAndRefusals) {
    World().allIdsEnabled = false;
    World().answer = [](uint8_t, const Bytes&) { return Bytes{'F', 'I', 'R', '@', 2, '!', 4, 0}; };
    // The outputs start with values of their own, so that a write during a failed call would show.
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
        // The header still announces 24 bytes, but only 10 of them follow it.
        r.resize(20);
        return r;
    };
    EXPECT_EQ(lib.Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                       &crc, &size),
              10000 + kFakeTimeout);
    // The count is 0 although 10 of the 24 bytes had come, because the receive has already taken
    // them.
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
    // No parameter byte follows the header, so this code instead of a time-out shows that the
    // length alone led to the refusal.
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
    // Each call is wrapped without arguments so that one loop can check them. The lambdas hold
    // references to the locals above, which outlive the list.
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
    // The fixture fills open directly and not opened, so an entry here would come from the
    // library.
    EXPECT_THAT(World().opened, IsEmpty());
    EXPECT_THAT(World().sent, IsEmpty());
    EXPECT_EQ(count, 9) << "the enumerations write nothing";
    EXPECT_EQ(words, 0) << "the debug window's count is zeroed, as on every failure";
}

TEST_F(TesselLibraryTest, GetFirmwareInfoFillsEveryField) {
    // The 24 bytes are the 12 of the name, six of date and time, the CRC and the size, both low
    // byte first: 78 56 04 00 is 0x00045678.
    Bytes record = {'D', 'N', 'E', 'T', '-', 'U', 'S',  'B',  ' ',  '1',  '.',  '0',
                    24,  3,   18,  9,   30,  0,   0x34, 0x12, 0x78, 0x56, 0x04, 0x00};
    World().answer = [record](uint8_t, const Bytes& frame) {
        return LoaderReply(frame[4], record);
    };
    char name[12] = {};
    // The record's second is 0, so this one starts at 9 to show that it was written.
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 9;
    uint16_t crc = 0;
    uint32_t size = 0;
    ASSERT_EQ(lib.Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                       &crc, &size),
              0);
    // The name isn't terminated, so its length has to be given.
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
    // The exchange writes lines of its own first; the last six belong to the result. At least six
    // must exist, or the iterator would lie before the start.
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_THAT(tail, ElementsAre("1|Tessel_Load_GetFirmwareInfo OK!", "1|DNET-USB 1.0",
                                  "1|Year:24 , Month:3 , Day:18", "1|Hour:9 , Minute:30 , Sec:0",
                                  "1|CRC_LSB:0x34 , CRC_MSB:0x12",
                                  "1|Size_LSB:0x78 , Size:0x56 , Size:0x4 , Size_MSB:0x0"));
}

TEST(TesselCrc, TableDrivenXmodem) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x31C3 is the well-known check value of CRC-16/XMODEM for the nine digits; the calculation
    // starts from 0, which is why an empty input gives 0.
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(digits, 9), 0x31C3);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(abc, 3), 0x9DD6);
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(abc, 0), 0);
    // A null pointer gives 0 even with a length of 5.
    EXPECT_EQ(usb::TesselLibrary::Load_CalculatedCRC(nullptr, 5), 0);
}

}  // namespace
}  // namespace tessel_test
