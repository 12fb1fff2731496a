// The DeviceNet core against an in-memory exchange: reply decoding, reply bounds and the
// capacities of the listing operations.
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

// --- reply decoding ------------------------------------------------------------------------

TEST_F(DevicenetCore, StatusWordOperationsReturnReplyBytesSixAndSeven) {
    // The status word is the first two parameter bytes, low byte first, so 0x34, 0x12 reads as
    // 0x1234. The fake transport repeats this reply for every call below.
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
    // The reply still carries 0x1234, but these two operations drop the word and report only that
    // the exchange succeeded.
    EXPECT_EQ(core.ClearAllConfig(0), kOk) << "the slot-module builds return 0";
    EXPECT_EQ(core.IsSetAttributeOK(0, 1), kOk);
}

TEST(DevicenetCoreUsb, ClearAllConfigReturnsTheStatusWord) {
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    // Built by hand because the fixture's default traits are kXpe, which do not return the status
    // word here.
    Core core(kUsb, transport, diagnostics);
    transport.Answer(2, {0x07, 0x00});
    EXPECT_EQ(core.ClearAllConfig(1), 7);
    // ClearAllConfig goes out with its own time-out of 10000 ms, not the 1000 in kUsb.
    EXPECT_EQ(transport.timeouts[0], 10000);
}

TEST_F(DevicenetCore, FirmwareVersionPacksTheLowDigitsAndByteSixWhole) {
    // The first byte counts whole and the next three give only their low hex digit, each one place
    // higher: 0x03 + 0x5 * 16 + 0 * 256 + 1 * 4096 = 0x1053. The upper digit of 0x15 is dropped.
    transport.Answer(4, {0x03, 0x15, 0x00, 0x01});
    EXPECT_EQ(core.GetFirmwareVersion(0), 0x1053);
    // The upper digit of the first byte survives: cut to its low digit, 0x23 would give 3.
    transport.Answer(4, {0x23, 0x00, 0x00, 0x00});
    EXPECT_EQ(core.GetFirmwareVersion(0), 0x23);
}

TEST_F(DevicenetCore, ErrorReplyCodePassesUnchangedAndZeroesOutputs) {
    // A length field of 0xFFFF marks an error reply. It is not a byte count: the two bytes after
    // the header are the error code, here 5, which becomes the operation's result.
    transport.Answer(0xFFFF, {0x05, 0x00});
    uint16_t length = 99, count = 99;
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data), 5);
    EXPECT_EQ(length, 0);
    // Only the length or count is zeroed on failure; the data and list arrays keep what the caller
    // had in them.
    EXPECT_THAT(data, ElementsAre(1, 2, 3, 4));
    uint8_t macs[2] = {9, 9};
    EXPECT_EQ(core.GetScanList(0, &count, macs, macs, g16s[0], g16s[1], g16s[2]), 5);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(macs, ElementsAre(9, 9));
    EXPECT_EQ(core.GetMasterStatus(0), 5);
}

TEST_F(DevicenetCore, TransportFailurePassesUnchanged) {
    // The fake returns this before it copies a reply, so the core has no reply to decode and must
    // zero the count all the same. 10023 in the event below is the number behind kNoReply.
    transport.failure = kNoReply;
    uint16_t count = 5;
    EXPECT_EQ(core.GetSearchedDevices(0, &count, g8, g8, g16s[0], g16s[1]), kNoReply);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(diagnostics.events,
                ElementsAre("GetSearchedDevices In", "GetSearchedDevices Error(10023)"));
}

// One announced parameter length and the number of search records it must yield.
struct RecordCase {
    const char* name;
    uint16_t m;
    uint16_t expected;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the table row to the ordinary fixture, so these tests use its ready-made core with the slot
// traits.
class DevicenetSearchRecordCounts : public DevicenetCore,
                                    public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DevicenetSearchRecordCounts, FollowTheTruncatedSignedRule) {
    // Each byte is its offset plus one, so a decoded value shows where it was read from. The
    // buffer is longer than any announced length, so the count can come only from the length
    // field.
    Bytes params(64);
    for (size_t i = 0; i < params.size(); ++i) params[i] = static_cast<uint8_t>(i + 1);
    transport.Answer(GetParam().m, params);
    uint16_t count = 77;
    uint8_t macs[8] = {}, types[8] = {};
    uint16_t in[8] = {}, out[8] = {};
    EXPECT_EQ(core.GetSearchedDevices(0, &count, macs, types, in, out), kOk);
    // The count is (M - 2) / 6 in signed arithmetic, rounded toward zero: 9 gives 7 / 6 = 1 and 14
    // gives 2. For M = 0 it is -2 / 6 = 0, where unsigned arithmetic would wrap to a huge count.
    EXPECT_EQ(count, GetParam().expected);
    if (count >= 1) {
        EXPECT_EQ(macs[0], 1);
        EXPECT_EQ(types[0], 2);
        // Bytes 2 and 3 of the record hold 3 and 4, read low byte first.
        EXPECT_EQ(in[0], 0x0403);
        EXPECT_EQ(out[0], 0x0605);
    }
    if (count >= 2) {
        // The second record starts at offset 6, where the pattern holds 7.
        EXPECT_EQ(macs[1], 7);
    }
    EXPECT_EQ(macs[count], 0) << "no entry beyond the count is written";
}

INSTANTIATE_TEST_SUITE_P(Lengths, DevicenetSearchRecordCounts,
                         ::testing::Values(RecordCase{"NoParameters", 0, 0},
                                           RecordCase{"OneByte", 1, 0},
                                           RecordCase{"TrailerOnly", 2, 0},
                                           RecordCase{"OneRecordAndThreeBytesMore", 9, 1},
                                           RecordCase{"TwoRecords", 14, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevicenetCore, ScanListOfEighteenBytesYieldsTwoRecords) {
    // Two records of 8 bytes and a trailer of 2 make 18. A record is MAC ID, type and three words,
    // low byte first: 0x02, 0x01 is 0x0102. The 0xEE trailer must not appear in any output.
    transport.Answer(
        18, {3, 1, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 4, 2, 8, 0, 9, 0, 10, 0, 0xEE, 0xEE});
    uint16_t count = 0;
    // One entry more than the reply delivers, so the third shows whether the decoder writes past
    // the count.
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
    // These records have no MAC ID, since the caller names the device, and so take 7 bytes: 2 * 7
    // + 2 = 16. The second record starts at offset 7 with type 4.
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
    // Three bytes follow a length field of 0; the length field alone decides how much is copied.
    transport.Answer(0, {1, 2, 3});
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data), kOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data[0], 0xCC) << "M = 0 leaves the buffer untouched";
    // The fourth byte lies beyond M = 3 and must not reach the caller.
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
    // M = 2 covers just the status word, so there is no data and 0x77 lies outside the reply.
    transport.Answer(2, {0x14, 0x00, 0x77});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), 0x14);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data[0], 0xCC);
    // The status word takes 2 of the 7 bytes, which leaves 5 bytes of data. The 15 at the end is
    // beyond M and is not copied.
    transport.Answer(7, {0x00, 0x00, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), 0);
    EXPECT_EQ(length, 5);
    EXPECT_THAT(data, ElementsAre(10, 11, 12, 13, 14, 0xCC, 0xCC, 0xCC));
    length = 99;
    transport.Answer(1, {0x00});
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data), DNET_RES_REPLY_TOO_SHORT)
        << "one byte is no status word";
    EXPECT_EQ(length, 0);
}

// A reply shorter than the fields its operation reads must not deliver what an earlier, longer
// reply left in the reused reply buffer: each row first fills the buffer with a full reply, then
// answers with every shorter parameter length.
struct ShortReplyCase {
    // Must equal the name the diagnostics use for the operation, because the test builds the
    // expected event from it.
    const char* name;
    uint16_t fields;  // parameter bytes the operation reads
    std::function<Result(Core&)> call;
};

void PrintTo(const ShortReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// Outputs of the one row that has any. They are at namespace scope because the table's lambdas
// capture nothing.
uint16_t gLength = 0;
uint8_t gBytes[8] = {};

const ShortReplyCase kShortReplyCases[] = {
    {"GetFirmwareVersion", 4, [](Core& c) { return c.GetFirmwareVersion(0); }},
    {"GetMasterMACID", 2, [](Core& c) { return c.GetMasterMACID(0); }},
    {"GetBaudRate", 2, [](Core& c) { return c.GetBaudRate(0); }},
    {"GetMasterStatus", 2, [](Core& c) { return c.GetMasterStatus(0); }},
    {"GetSlaveStatus", 2, [](Core& c) { return c.GetSlaveStatus(0, 1); }},
    {"GetAttribute", 2, [](Core& c) { return c.GetAttribute(0, 1, 1, 1, 1); }},
    {"IsGetAttributeOK", 2, [](Core& c) { return c.IsGetAttributeOK(0, 1); }},
    {"IsExplicitMSGRespOK", 2, [](Core& c) { return c.IsExplicitMSGRespOK(0, 1); }},
    {"SearchAllDevices", 2, [](Core& c) { return c.SearchAllDevices(0); }},
    {"IsSearchOK", 2, [](Core& c) { return c.IsSearchOK(0); }},
    {"GetExplicitMSGRespValue", 2,
     [](Core& c) { return c.GetExplicitMSGRespValue(0, 1, &gLength, gBytes); }},
};

// Does not derive from DevicenetCore: the test runs each row against two builds and needs a new
// core for each.
class ShortReplies : public ::testing::TestWithParam<ShortReplyCase> {};

TEST_P(ShortReplies, AreRefusedInsteadOfReadingTheLastReplysBytes) {
    const ShortReplyCase& c = GetParam();
    for (const BuildTraits& traits : {kXpe, kUsb}) {
        FakeTransport transport;
        RecordingDiagnostics diagnostics;
        Core core(traits, transport, diagnostics);
        // The full reply: the fields, then two data bytes for the explicit response.
        transport.Answer(c.fields, {0x31, 0x02, 0x03, 0x04, 0x55, 0x66});
        // Kept as the reference for the last check, which repeats the full reply after all the
        // short ones.
        const Result full = c.call(core);
        ASSERT_NE(full, DNET_RES_REPLY_TOO_SHORT);
        // Tries every length below the needed one: 0 to 3 for the firmware version, 0 and 1 for a
        // status word.
        for (uint16_t m = 0; m < c.fields; ++m) {
            SCOPED_TRACE("M = " + std::to_string(m));
            // Only the header is written: the buffer still holds the full reply's parameters.
            transport.Answer(m);
            gLength = 99;
            std::fill(std::begin(gBytes), std::end(gBytes), 0xCC);
            diagnostics.events.clear();
            EXPECT_EQ(c.call(core), DNET_RES_REPLY_TOO_SHORT);
            // Only the explicit response has a length output, and a failure zeroes it. The other
            // rows never touch gLength, so it keeps the 99.
            EXPECT_EQ(gLength, c.name == std::string("GetExplicitMSGRespValue") ? 0 : 99);
            EXPECT_THAT(gBytes, ::testing::Each(0xCC)) << "nothing is written to the outputs";
            EXPECT_EQ(diagnostics.events.back(), std::string(c.name) + " Error(1207)");
        }
        // An error reply carrying code 0 brings only its two code bytes.
        transport.Answer(0xFFFF, {0x00, 0x00});
        const Result onCodeZero = c.call(core);
        // The two code bytes are enough for an operation that reads a status word, so it accepts
        // the reply. GetFirmwareVersion needs four and must refuse it, or it would take the other
        // two from the previous reply.
        if (c.fields > kErrorCodeSize)
            EXPECT_EQ(onCodeZero, DNET_RES_REPLY_TOO_SHORT);
        else
            EXPECT_NE(onCodeZero, DNET_RES_REPLY_TOO_SHORT);
        transport.Answer(c.fields, {0x31, 0x02, 0x03, 0x04, 0x55, 0x66});
        EXPECT_EQ(c.call(core), full) << "a full reply after a short one decodes as before";
    }
}

INSTANTIATE_TEST_SUITE_P(DevicenetCore, ShortReplies, ::testing::ValuesIn(kShortReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DevicenetCoreShortReplies, ClearAllConfigNeedsAStatusWordOnlyWhereItReturnsOne) {
    // The two builds differ in clearAllConfigReturnsStatus. With it set, two parameter bytes are
    // required and returned as 7; without it the parameters are ignored, so even M = 0 is a
    // success.
    for (const BuildTraits& traits : {kXpe, kUsb}) {
        FakeTransport transport;
        RecordingDiagnostics diagnostics;
        Core core(traits, transport, diagnostics);
        transport.Answer(2, {0x07, 0x00});
        EXPECT_EQ(core.ClearAllConfig(1), traits.clearAllConfigReturnsStatus ? 7 : 0);
        transport.Answer(1);
        EXPECT_EQ(core.ClearAllConfig(1),
                  traits.clearAllConfigReturnsStatus ? DNET_RES_REPLY_TOO_SHORT : kOk);
        transport.Answer(0);
        EXPECT_EQ(core.ClearAllConfig(1),
                  traits.clearAllConfigReturnsStatus ? DNET_RES_REPLY_TOO_SHORT : kOk);
    }
}

TEST_F(DevicenetCore, RepliesWithoutFieldsStillServeOperationsThatReadNone) {
    // M = 0 after a long reply: operations that read nothing, or as much as M says, succeed.
    transport.Answer(8, {1, 2, 3, 4, 5, 6, 7, 8});
    // The low digits of 1, 2, 3, 4 give 0x4321. The call also leaves a long reply in the core's
    // buffer, which the calls after the empty reply must not pick up.
    ASSERT_EQ(core.GetFirmwareVersion(0), 0x0000 + 1 + 16 * 2 + 256 * 3 + 4096 * 4);
    transport.Answer(0);
    EXPECT_EQ(core.StartAllDevice(0), kOk);
    EXPECT_EQ(core.IsSetAttributeOK(0, 1), kOk);
    uint16_t length = 99, count = 99;
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, gData), kOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(core.GetAttributeValue(0, 1, &length, gData), kOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(core.GetScanList(0, &count, g8, g8, g16s[0], g16s[1], g16s[2]), kOk);
    EXPECT_EQ(count, 0);
}

TEST_F(DevicenetCore, RepliesAnnouncingMoreThanTheBufferAreRefused) {
    uint16_t length = 99, count = 99;
    Bytes data(kBufferSize, 0xCC);
    // One byte more than fits behind the header. Only the header is really delivered, so the
    // refusal has to come from the announced length, before anything is copied.
    transport.Answer(kBufferSize - kHeaderSize + 1);
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(core.GetExplicitMSGRespValue(0, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(core.GetScanList(0, &count, g8, g8, g16s[0], g16s[1], g16s[2]),
              DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(data[0], 0xCC);
    // The largest length that still fits, which pins the limit from the other side.
    transport.Answer(kBufferSize - kHeaderSize);
    EXPECT_EQ(core.ReadInputData(0, 1, 1, &length, data.data()), kOk);
    EXPECT_EQ(length, kBufferSize - kHeaderSize);
    // Event 1 is the failure of the first call; 1202 is the number behind DNET_RES_REPLY_TOO_LONG.
    EXPECT_EQ(diagnostics.events[1], "ReadInputData Error(1202)");
}

TEST(DevicenetCoreUsb, ReplyBoundIsTheBuildsReplyBuffer) {
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(kUsb, transport, diagnostics);
    uint16_t length = 0;
    Bytes data(kBufferSize);
    // The kUsb reply buffer has 519 bytes, 6 of them for the header, so 513 parameter bytes fit
    // and 514 do not. The limit follows the traits, not kBufferSize.
    transport.Answer(519 - 6 + 1);
    EXPECT_EQ(core.ReadInputData(1, 1, 1, &length, data.data()), DNET_RES_REPLY_TOO_LONG);
    transport.Answer(519 - 6);
    EXPECT_EQ(core.ReadInputData(1, 1, 1, &length, data.data()), kOk);
    EXPECT_EQ(length, 513);
}

// --- listing capacities --------------------------------------------------------------------

enum class Listing { ScanList, Connections, Search };

// Ties a build and a listing operation to the largest number of records one reply can hold.
struct CapacityCase {
    const char* name;
    BuildTraits traits;
    Listing listing;
    size_t recordSize;
    uint16_t most;  // the documented array size: every record one reply of the build carries
};
void PrintTo(const CapacityCase& c, std::ostream* os) {
    *os << c.name;
}

// The sizes follow from the reply capacity less 6 header and 2 trailer bytes, divided by the
// record size and rounded down. For USB that is 519 - 8 = 511: 63 records of 8 bytes, 73 of 7 and
// 85 of 6.
const CapacityCase kCapacityCases[] = {
    {"SlotScanList", kXpe, Listing::ScanList, kScanListRecordSize, 127},
    {"SlotConnections", kXpe, Listing::Connections, kConnectionRecordSize, 145},
    {"SlotSearch", kXpe, Listing::Search, kSearchRecordSize, 169},
    {"UsbScanList", kUsb, Listing::ScanList, kScanListRecordSize, 63},
    {"UsbConnections", kUsb, Listing::Connections, kConnectionRecordSize, 73},
    {"UsbSearch", kUsb, Listing::Search, kSearchRecordSize, 85},
};

// The listing operation's arrays, one entry longer than documented: the last must stay as is.
struct ListArrays {
    explicit ListArrays(size_t entries)
        : macs(entries + 1, 0xEE),
          types(entries + 1, 0xEE),
          in(entries + 1, 0xEEEE),
          out(entries + 1, 0xEEEE),
          epr(entries + 1, 0xEEEE) {}
    std::vector<uint8_t> macs, types;
    std::vector<uint16_t> in, out, epr;
};

// Lets one test body drive the three listing operations. Connections leaves macs untouched and
// Search leaves epr untouched, so a caller may only check the arrays its listing fills.
Result List(Core& core, Listing listing, uint16_t* count, ListArrays& a) {
    switch (listing) {
        case Listing::ScanList:
            return core.GetScanList(0, count, a.macs.data(), a.types.data(), a.in.data(),
                                    a.out.data(), a.epr.data());
        case Listing::Connections:
            return core.GetDeviceInfoFromScanList(0, 5, count, a.types.data(), a.in.data(),
                                                  a.out.data(), a.epr.data());
        case Listing::Search:
            return core.GetSearchedDevices(0, count, a.macs.data(), a.types.data(), a.in.data(),
                                           a.out.data());
    }
    // Each enumerator returns inside the switch, so this is reached only with a value outside the
    // enum.
    return kOk;
}

class DevicenetListingCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(DevicenetListingCapacity, AFullReplyDeliversEveryRecordIntoTheDocumentedArrays) {
    const CapacityCase& c = GetParam();
    // Checks the table against the core's own calculation, so a changed capacity or record size
    // shows up here first.
    EXPECT_EQ(RecordsPerReply(c.traits.replyCapacity, c.recordSize), c.most);
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(c.traits, transport, diagnostics);
    // Record k starts with the byte k + 1 (the MAC ID, or the type of a connection record).
    Bytes params(c.most * c.recordSize + kRecordTrailer, 0);
    // The largest count is 169, so k + 1 fits in a byte and never equals the 0xEE that marks
    // unwritten entries.
    for (size_t k = 0; k < c.most; ++k) params[k * c.recordSize] = static_cast<uint8_t>(k + 1);
    // The connection listing on USB fills the reply to the last byte: 6 + 73 * 7 + 2 = 519.
    ASSERT_LE(kHeaderSize + params.size(), c.traits.replyCapacity);
    transport.Answer(static_cast<uint16_t>(params.size()), params);
    ListArrays arrays(c.most);
    uint16_t count = 0;
    EXPECT_EQ(List(core, c.listing, &count, arrays), kOk);
    EXPECT_EQ(count, c.most);
    // Connection records carry no MAC ID, so their first byte lands in types instead of macs.
    const std::vector<uint8_t>& first =
        c.listing == Listing::Connections ? arrays.types : arrays.macs;
    EXPECT_EQ(first[c.most - 1], c.most) << "the last record is delivered";
    EXPECT_EQ(first[c.most], 0xEE) << "nothing beyond the documented size is written";
    EXPECT_EQ(arrays.in[c.most], 0xEEEE);
}

TEST_P(DevicenetListingCapacity, OneRecordMoreDoesNotFitAnyReplyAndIsRefused) {
    const CapacityCase& c = GetParam();
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core(c.traits, transport, diagnostics);
    // For the USB search this is 86 * 6 + 2 = 518, and with the header 524 bytes against a
    // capacity of 519.
    const size_t m = (c.most + 1u) * c.recordSize + kRecordTrailer;
    ASSERT_GT(kHeaderSize + m, c.traits.replyCapacity);
    // Only the length is announced, no records are supplied; the core has to refuse before it
    // decodes any.
    transport.Answer(static_cast<uint16_t>(m));
    ListArrays arrays(c.most);
    uint16_t count = 99;
    EXPECT_EQ(List(core, c.listing, &count, arrays), DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(count, 0);
    // The first entry still has its fill value, so the refusal delivered no partial list.
    EXPECT_EQ(arrays.in[0], 0xEEEE);
}

INSTANTIATE_TEST_SUITE_P(EachBuildAndRecordKind, DevicenetListingCapacity,
                         ::testing::ValuesIn(kCapacityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fieldbus::devicenet
