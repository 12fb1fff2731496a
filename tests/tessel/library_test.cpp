// Tessel's library over in-memory serial and trace functions: the two-stage command exchange, its
// time-outs and failures, buffer bounds and unbound serial functions. The loader is in
// loader_test.cpp, the trace lines in trace_lines_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tessel.h"
#include "tests/tessel/library_fixture.h"

namespace tessel_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- command exchange ---------------------------------------------------------------------------

TEST_F(TesselLibraryTest, ReplyWithoutParametersEndsAfterExactlySixBytes) {
    // The fixture's default answer carries no parameters, so the header alone ends the exchange:
    // one receive of 6 bytes and no second stage.
    EXPECT_EQ(lib.Commands().SetMasterMACID(kPort, 5), 0);
    ASSERT_EQ(World().receives.size(), 1u);
    EXPECT_EQ(World().receives[0].count, 6u);
    EXPECT_EQ(World().receives[0].timeoutMs, 1000u);
    EXPECT_THAT(World().sent.back(), ElementsAre('@', 2, 0, '!', 1, 0, 5));
}

TEST_F(TesselLibraryTest, HeaderStageWaitsTheOperationsTimeout) {
    // The payload is all zeros, so the count of 2 checked below can't be read from its contents;
    // it has to follow from the 18 bytes the header announces.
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
    // Each delay counts from the moment the frame is answered, not from the burst before it, so
    // successive bursts need growing delays.
    std::vector<std::pair<uint32_t, uint16_t>> later;
    bool importEeprom;  // ImportEEPROM (30 x base) instead of ReadInputData (1 x base)
    uint16_t result;
    uint32_t virtualMs;  // from the header to the end of the exchange
};
void PrintTo(const DataStageCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint16_t kReceiveTimeout = 10000 + kFakeTimeout;

// The i-th burst gets the delay ms * i because delays count from the header: OneByteEvery(1500,
// 100) gives 1500, 3000 and so on up to 150000.
std::vector<std::pair<uint32_t, uint16_t>> OneByteEvery(uint32_t ms, uint16_t bytes) {
    std::vector<std::pair<uint32_t, uint16_t>> bursts;
    for (uint16_t i = 1; i <= bytes; ++i) bursts.push_back({ms * i, 1});
    return bursts;
}

// With ReadInputData the time-out is 1000 ms, so the whole stage may take 500 ms per announced
// byte and a silence 2000 ms. Ten bytes give 5000 ms, and bursts at 1900 and 3800 fit with gaps of
// 1900. A hundred give 50000 ms, by which time only 33 bytes have come at one every 1500 ms. A
// burst at 2100 comes too late, since the silence ended the stage at 2000. ImportEEPROM waits
// 30000 ms, hence 60000 of silence.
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
    // The reply is built when the frame is sent, so the clock read here is the moment the header
    // arrives and the scheduled times count from it.
    World().answer = [&c, this](uint8_t port, const Bytes& frame) {
        Bytes reply = CommandReply(frame[1], Bytes(c.withHeader, 0x11));
        // CommandReply writes the length of the bytes it is given; overwriting it makes the header
        // promise more than is there. 513 is 0x0201 and becomes 1, 2.
        reply[4] = static_cast<uint8_t>(c.announced);
        reply[5] = static_cast<uint8_t>(c.announced >> 8);
        for (const auto& [delay, bytes] : c.later)
            World().scheduled[port].push_back({t.clock.now + delay, Bytes(bytes, 0x22)});
        return reply;
    };
    const uint32_t start = t.clock.now;
    // Starts at a value that no case expects, so the check below shows that a failed read sets the
    // length to 0.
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
    // A loader frame carries its command in byte 4, behind 'F', 'I', 'R' and '@', and the reply
    // repeats it.
    World().answer = [](uint8_t, const Bytes& frame) { return LoaderReply(frame[4], {}); };
    EXPECT_EQ(lib.Load_InDownloadMode(kPort), 0);
    EXPECT_EQ(t.clock.sleeps, 1u);
    EXPECT_EQ(t.clock.sleptMs, 10u);
}

TEST_F(TesselLibraryTest, ErrorReplyGivesTheFirmwareCodeUnchanged) {
    AnswerRaw(ErrorReply(6, 0x0002));
    EXPECT_EQ(lib.Commands().AddDevice(kPort, 4, 0), 2);
    // The second receive fetches the 16-bit error code; a code from the firmware is returned
    // without the 10000 that marks a serial failure.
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
    // An error reply's code is read in the second stage too, so its failure gives the same Receive
    // Data line. The last case announces 4 bytes and brings 1, and runs out of bytes without an
    // injected code.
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
        // Cases share one World, so bytes left unread by the previous case and its list of
        // receives must go: receiveFailures numbers the calls from 0, and call 0 must be this
        // case's header.
        World().incoming.clear();
        World().receives.clear();
        // Switches off the ordinary trace lines, so the list below can be exact: the stage's line,
        // then the operation's.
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
    // Success here needs the 514 stale bytes gone, since otherwise the header would be read from
    // the 0xEE filler.
    EXPECT_EQ(lib.Commands().StartAllDevice(kPort), 0);
    EXPECT_TRUE(World().incoming[kPort].empty());

    Bytes full = {'@', 19, 0, '!', 0x01, 0x02};  // exactly 513
    full.resize(6 + 513, 0x5A);
    AnswerRaw(full);
    EXPECT_EQ(lib.Commands().ReadInputData(kPort, 1, 1, &length, data.data()), 0);
    EXPECT_EQ(length, 513);
    EXPECT_EQ(data[512], 0x5A);
}

TEST_F(TesselLibraryTest, VersionReplyWithoutItsFourDigitsIsRefused) {
    // Announcing 2 bytes, the reply leaves bytes 8 and 9 unread: no version is made of them.
    Answer({0x03, 0x15});
    EXPECT_EQ(lib.Commands().GetFirmwareVersion(kPort), DNET_RES_REPLY_TOO_SHORT);
    // The version takes the low hex digit of each byte, last byte first: 0x01, 0x00, 0x15 and 0x03
    // give 0x1053.
    Answer({0x03, 0x15, 0x00, 0x01});
    EXPECT_EQ(lib.Commands().GetFirmwareVersion(kPort), 0x1053);
}

TEST_F(TesselLibraryTest, UnboundSerialFunctionsAreNeverCalled) {
    // Opening, closing and sending stay bound, so the refusals below come from the missing receive
    // and size functions, and opening a port still works.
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

    // A binding without functions: operations on one port report it, while the enumeration still
    // returns 0 and only sets the count to 0.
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

}  // namespace
}  // namespace tessel_test
