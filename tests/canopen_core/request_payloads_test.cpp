// Every request of the command table, byte for byte, with the result poll that follows it.
#include <gtest/gtest.h>

#include <functional>

#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// One row of the table: the call to make, the request it has to send and the poll that has to
// follow. Both payloads are compared whole, so a field of the wrong width or order fails the row.
struct PayloadCase {
    const char* name;
    std::function<Result(MasterState&)> call;
    Bytes request;
    Bytes poll;
};
// GoogleTest finds this overload by argument-dependent lookup and uses it to print a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << c.name;
}

// Shared destinations for the calls. No reply arrives in the table's tests, so the contents do not
// matter; the pointers just must not be null, or the call would be refused before sending.
uint8_t out8[256];
uint16_t out16[256];
uint32_t out32[256];
const uint8_t kData[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
// Entries travel low byte first: 0x60000108 becomes 0x08, 0x01, 0x00, 0x60.
const uint32_t kEntries[] = {0x60000108, 0x60010210};
const uint16_t kCobIds[] = {0x181, 0x282};

// Interface 1 is open with master node 0x7F; every call is non-blocking so it returns after
// sending.
const PayloadCase kCases[] = {
    {"SetMasterMode",
     [](MasterState& s) { return SetMasterMode(s, 1, 3, 0); },
     {0x06, 3},
     {0x60, 0x06, 0x7F}},
    {"GetMasterMode",
     [](MasterState& s) { return GetMasterMode(s, 1, out8, 0); },
     {0x07},
     {0x60, 0x07, 0x7F}},
    {"GetFirmwareVersion",
     [](MasterState& s) { return GetFirmwareVersion(s, 1, out16, 0); },
     {0x05},
     {0x60, 0x05, 0x7F}},
    {"AddNode",
     [](MasterState& s) { return AddNode(s, 1, 5, 2, 0x1234, 0xABCD, 0); },
     {0x0A, 5, 2, 0x34, 0x12, 0xCD, 0xAB},
     {0x60, 0x0A, 5}},
    {"RemoveNode",
     [](MasterState& s) { return RemoveNode(s, 1, 5, 0); },
     {0x0B, 5},
     {0x60, 0x0B, 5}},
    {"ScanNode",
     [](MasterState& s) { return ScanNode(s, 1, 1, 127, out8, 0); },
     {0x08, 1, 127},
     {0x60, 0x08, 0}},
    {"GetNodeList",
     [](MasterState& s) { return GetNodeList(s, 1, out8, 0); },
     {0x09},
     {0x60, 0x09, 0}},
    {"NMTChangeState",
     [](MasterState& s) { return NMTChangeState(s, 1, 5, 1, 0); },
     {0x0E, 5, 1},
     {0x60, 0x0E, 5}},
    {"NMTGetState",
     [](MasterState& s) { return NMTGetState(s, 1, 5, out8, 0); },
     {0x0F, 5},
     {0x60, 0x0F, 5}},
    {"NMTGuarding",
     [](MasterState& s) { return NMTGuarding(s, 1, 5, 0x01F4, 3, 0); },
     {0x0C, 5, 0xF4, 0x01, 3},
     {0x60, 0x0C, 5}},
    {"NMTHeartbeat",
     [](MasterState& s) { return NMTHeartbeat(s, 1, 5, 0x0064, 0x00C8, 0); },
     {0x0D, 5, 0x64, 0x00, 0xC8, 0x00},
     {0x60, 0x0D, 5}},
    {"SDOReadData",
     [](MasterState& s) { return SDOReadData(s, 1, 5, 0x1018, 1, out32, out8, 0); },
     {0x10, 5, 0x18, 0x10, 1},
     {0x60, 0x10, 5}},
    {"SDOWriteData",
     [](MasterState& s) { return SDOWriteData(s, 1, 5, 0x2000, 2, 3, kData, out16, out8, 0); },
     {0x11, 5, 0x00, 0x20, 2, 3, 0, 0xA1, 0xA2, 0xA3},
     {0x60, 0x11, 5}},
    {"SDOAbortTransmit",
     [](MasterState& s) { return SDOAbortTransmit(s, 1, 5, 0x2000, 1, 0x08000020, 0); },
     {0x12, 5, 0x00, 0x20, 1, 0x20, 0x00, 0x00, 0x08},
     {0x60, 0x12, 5}},
    {"InstallPDO",
     [](MasterState& s) { return InstallPDO(s, 1, 5, 0x185, 1, 1, 0); },
     {0x13, 5, 0x85, 0x01, 1, 1, 0},
     {0x60, 0x13, 5}},
    {"InstallPDO_List",
     [](MasterState& s) { return InstallPDO_List(s, 1, 5, 0x205, 0, 1, 255, 100, 2, kEntries, 0); },
     {0x1C, 5, 0x05, 0x02, 0, 1, 0, 255, 100, 0, 2, 0x08, 0x01, 0x00, 0x60, 0x10, 0x02, 0x01, 0x60},
     {0x60, 0x1C, 5}},
    {"RemovePDO",
     [](MasterState& s) { return RemovePDO(s, 1, 5, 0x0185, 1, 0); },
     {0x14, 5, 0x85, 0x01, 1},
     {0x60, 0x14, 5}},
    {"RemovePDO_List",
     [](MasterState& s) { return RemovePDO_List(s, 1, 5, 0x0185, 1, 0); },
     {0x1D, 5, 0x85, 0x01, 1},
     {0x60, 0x1D, 5}},
    {"GetRxPDOID",
     [](MasterState& s) { return GetRxPDOID(s, 1, 5, out8, out16, 0); },
     {0x15, 5},
     {0x60, 0x15, 5}},
    {"GetTxPDOID",
     [](MasterState& s) { return GetTxPDOID(s, 1, 5, out8, out16, 0); },
     {0x16, 5},
     {0x60, 0x16, 5}},
    {"ChangeSYNCID",
     [](MasterState& s) { return ChangeSYNCID(s, 1, 5, 0x80, 0); },
     {0x17, 5, 0x80, 0},
     {0x60, 0x17, 5}},
    {"ChangeEMCYID",
     [](MasterState& s) { return ChangeEMCYID(s, 1, 5, 0x85, 0); },
     {0x18, 5, 0x85, 0},
     {0x60, 0x18, 5}},
    {"GetSYNCID",
     [](MasterState& s) { return GetSYNCID(s, 1, 5, out16, 0); },
     {0x19, 5},
     {0x60, 0x19, 5}},
    {"GetEMCYID",
     [](MasterState& s) { return GetEMCYID(s, 1, 5, out16, 0); },
     {0x1A, 5},
     {0x60, 0x1A, 5}},
    {"ReadLastEMCY",
     [](MasterState& s) { return ReadLastEMCY(s, 1, 5, out8, out8 + 1, 0); },
     {0x1B, 5},
     {0x60, 0x1B, 5}},
    {"SetSYNC_List",
     [](MasterState& s) { return SetSYNC_List(s, 1, 5, 0x80, 0); },
     {0x1E, 5, 0x80, 0},
     {0x60, 0x1E, 5}},
    {"SetEMCY_List",
     [](MasterState& s) { return SetEMCY_List(s, 1, 5, 0x85, 0); },
     {0x1F, 5, 0x85, 0},
     {0x60, 0x1F, 5}},
    {"GetCyclicSYNCInfo",
     [](MasterState& s) { return GetCyclicSYNCInfo(s, 1, out16, out16 + 8, out32, 0); },
     {0x20},
     {0x60, 0x20, 0}},
    {"SetPDORemotePolling",
     [](MasterState& s) { return SetPDORemotePolling(s, 1, 2, kCobIds, 0x0010, 0); },
     {0x23, 2, 0x81, 0x01, 0x82, 0x02, 0x10, 0x00},
     {0x60, 0x23, 0}},
    {"GetMultiPDOData",
     [](MasterState& s) {
         // One array serves as three outputs, with flags at 0, lengths at 64 and data at 128. Two
         // PDOs need at most 2, 2 and 16 bytes, so the parts do not overlap.
         return GetMultiPDOData(s, 1, 2, kCobIds, out8, out8 + 64, out8 + 128, 0);
     },
     {0x24, 2, 0x81, 0x01, 0x82, 0x02},
     {0x60, 0x24, 0}},
    {"PDOWrite",
     [](MasterState& s) { return PDOWrite(s, 1, 0x205, 7, 2, kData, 0); },
     {0x30, 0x05, 0x02, 7, 2, 0xA1, 0xA2},
     {0x60, 0x30, 0x05, 0x02}},
    {"PDORemote",
     [](MasterState& s) { return PDORemote(s, 1, 0x181, out8, out8 + 1, 0); },
     {0x31, 0x81, 0x01},
     {0x60, 0x31, 0x81, 0x01}},
    {"ChangePDOID",
     [](MasterState& s) { return ChangePDOID(s, 1, 0x181, 0x1A1, 0); },
     {0x32, 0x81, 0x01, 0xA1, 0x01},
     {0x60, 0x32, 0xA1, 0x01}},
    {"DynamicPDO",
     [](MasterState& s) { return DynamicPDO(s, 1, 5, 0x185, 1, 2, 0x60000108, 0); },
     {0x33, 5, 0x85, 0x01, 1, 2, 0x08, 0x01, 0x00, 0x60},
     {0x60, 0x33, 0x85, 0x01}},
    {"PDOUseEntry",
     [](MasterState& s) { return PDOUseEntry(s, 1, 0x185, 3, 0); },
     {0x34, 0x85, 0x01, 3},
     {0x60, 0x34, 0x85, 0x01}},
    {"PDOTxType",
     [](MasterState& s) { return PDOTxType(s, 1, 0x185, 254, 0); },
     {0x35, 0x85, 0x01, 254},
     {0x60, 0x35, 0x85, 0x01}},
    {"PDOEventTimer",
     [](MasterState& s) { return PDOEventTimer(s, 1, 0x185, 500, 0); },
     {0x36, 0x85, 0x01, 0xF4, 0x01},
     {0x60, 0x36, 0x85, 0x01}},
    {"GetPDOMapInfo",
     [](MasterState& s) {
         return GetPDOMapInfo(s, 1, 0x185, out16, out8, out8 + 1, out16 + 1, out8 + 2, out32, 0);
     },
     {0x37, 0x85, 0x01},
     {0x60, 0x37, 0x85, 0x01}},
    {"GetPDOLastData",
     [](MasterState& s) { return GetPDOLastData(s, 1, 0x185, out8, out8 + 1, out8 + 2, 0); },
     {0x38, 0x85, 0x01},
     {0x60, 0x38, 0x85, 0x01}},
    {"SendSYNCMsg",
     [](MasterState& s) { return SendSYNCMsg(s, 1, 0x80, 10, 0x00010002, 0); },
     {0x39, 0x80, 0x00, 10, 0, 0x02, 0x00, 0x01, 0x00},
     {0x60, 0x39, 0x80, 0x00}},
};

class RequestPayload : public ::testing::TestWithParam<PayloadCase> {};

// The fake has no answer set up, so the exchange stops after sending and the two payloads are all
// there is to compare.
TEST_P(RequestPayload, IsSentWithItsResultPoll) {
    CoreWorld world;
    const PayloadCase& c = GetParam();
    EXPECT_EQ(c.call(*world.state), kSent);
    // This has to be an ASSERT: with fewer than two payloads the indexing below would read past
    // the end of the vector.
    ASSERT_EQ(world.transport.sent.size(), 2u);
    EXPECT_EQ(world.transport.sent[0], c.request);
    // The poll ends in the slot key, which depends on the command: the node for AddNode, the
    // master's 0x7F for GetMasterMode, 0 for ScanNode, the COB-ID for PDOWrite. ChangePDOID is
    // keyed by the new COB-ID, 0x1A1, and DynamicPDO by its COB-ID although it also names node 5.
    EXPECT_EQ(world.transport.sent[1], c.poll);
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandTable, RequestPayload, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestPayloadWithoutBlock, ResponseMasterSdoSpecifierFollowsTheDataLength) {
    // Byte 1 is 0x60 for a write acknowledgement. For a read answer it is 0x43 plus 4 for each
    // byte short of four: one byte gives 0x43 + 3 * 4 = 0x4F. The payload stays 9 bytes long, with
    // zeros after the data.
    struct Case {
        uint8_t isWriteAck, length;
        Bytes expected;
    } cases[] = {
        {1, 0, {0x41, 0x60, 0x00, 0x20, 1, 0, 0, 0, 0}},
        {0, 1, {0x41, 0x4F, 0x00, 0x20, 1, 0xA1, 0, 0, 0}},
        {0, 2, {0x41, 0x4B, 0x00, 0x20, 1, 0xA1, 0xA2, 0, 0}},
        {0, 3, {0x41, 0x47, 0x00, 0x20, 1, 0xA1, 0xA2, 0xA3, 0}},
        {0, 4, {0x41, 0x43, 0x00, 0x20, 1, 0xA1, 0xA2, 0xA3, 0xA4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isWriteAck ? "write acknowledgement"
                                  : "read answer of " + std::to_string(c.length) + " bytes");
        CoreWorld world;
        // The call takes no block argument and waits for the result, so the answer comes from
        // inside the send of the poll. It is the command code with bit 7 set, 0x41 | 0x80 = 0xC1,
        // with key 0 and status 0.
        world.transport.onSend = [&](uint8_t, const Bytes& p) {
            if (p[0] == 0x60) world.Reply({0xC1, 0, 0, 0});
        };
        EXPECT_EQ(ResponseMasterSDO(*world.state, 1, c.isWriteAck, 0x2000, 1, c.length, kData),
                  kOk);
        EXPECT_EQ(world.transport.sent[0], c.expected);
        // The key is 0 whatever index or length is being answered.
        EXPECT_EQ(world.transport.sent[1], (Bytes{0x60, 0x41, 0x00}));
    }
}

TEST(RequestPayloadWithoutBlock, ResponseMasterPdoCarriesTheData) {
    CoreWorld world;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x60) world.Reply({0xC2, 0, 0, 0});
    };
    EXPECT_EQ(ResponseMasterPDO(*world.state, 1, 0x1FF, 3, kData), kOk);
    // Unlike the SDO answer, the data is not padded: after the COB-ID, the length byte 3 is
    // followed by exactly three bytes.
    EXPECT_EQ(world.transport.sent[0], (Bytes{0x42, 0xFF, 0x01, 3, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(world.transport.sent[1], (Bytes{0x60, 0x42, 0x00}));
}

// Variable parts at their limits fill the payload exactly; one more is refused unsent.
TEST(RequestLimits, LargestPayloadsAreSentAndOneMoreIsRefused) {
    // Each buffer has one element more than its limit, so the call over the limit gets as many
    // elements as it names and is refused for its count alone.
    std::vector<uint8_t> data(249, 0x5A);
    std::vector<uint16_t> cobIds(126, 0x181);
    std::vector<uint32_t> entries(9, 0x60000108);
    struct Case {
        const char* name;
        std::function<Result(MasterState&)> atLimit, overLimit;
        size_t payloadLength;
    } cases[] = {
        {"SDOWriteData 248",
         [&](MasterState& s) {
             // The fixed part is 7 bytes: code, node, two of index, subindex and two of length.
             // With 248 bytes of data that makes 255.
             return SDOWriteData(s, 1, 5, 0x2000, 0, 248, data.data(), out16, out8, 0);
         },
         [&](MasterState& s) {
             return SDOWriteData(s, 1, 5, 0x2000, 0, 249, data.data(), out16, out8, 0);
         },
         255},
        {"InstallPDO_List 8",
         [&](MasterState& s) {
             // Eleven fixed bytes and 8 entries of 4 bytes make 43.
             return InstallPDO_List(s, 1, 5, 0x205, 0, 1, 255, 0, 8, entries.data(), 0);
         },
         [&](MasterState& s) {
             return InstallPDO_List(s, 1, 5, 0x205, 0, 1, 255, 0, 9, entries.data(), 0);
         },
         43},
        {"SetPDORemotePolling 125",
         [&](MasterState& s) { return SetPDORemotePolling(s, 1, 125, cobIds.data(), 1, 0); },
         [&](MasterState& s) { return SetPDORemotePolling(s, 1, 126, cobIds.data(), 1, 0); }, 254},
        {"PDOWrite 8", [&](MasterState& s) { return PDOWrite(s, 1, 0x205, 0, 8, data.data(), 0); },
         [&](MasterState& s) { return PDOWrite(s, 1, 0x205, 0, 9, data.data(), 0); }, 13},
        {"ResponseMasterPDO 8 (over only)", nullptr,
         [&](MasterState& s) { return ResponseMasterPDO(s, 1, 0x205, 9, data.data()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A std::function made from nullptr is empty and tests false. ResponseMasterPDO takes no
        // block argument, so it does not fit the kSent expected here.
        if (c.atLimit) {
            CoreWorld world;
            EXPECT_EQ(c.atLimit(*world.state), kSent);
            ASSERT_FALSE(world.transport.sent.empty());
            // The polling request has 4 fixed bytes and 2 per COB-ID, 4 + 250 = 254, and the PDO
            // write 5 + 8 = 13.
            EXPECT_EQ(world.transport.sent[0].size(), c.payloadLength);
        }
        // A fresh world keeps the payloads of the call at the limit out of the check that nothing
        // was sent.
        CoreWorld world;
        EXPECT_EQ(c.overLimit(*world.state), kInvalidLength);
        EXPECT_TRUE(world.transport.sent.empty());
    }
}

TEST(RequestLimits, MultiPdoCountIsCutToTheBuildLimit) {
    // The largest count asked for below is 60, and the buffers have room for that many PDOs of 8
    // bytes.
    std::vector<uint16_t> cobIds(60);
    for (size_t i = 0; i < cobIds.size(); ++i) cobIds[i] = static_cast<uint16_t>(0x181 + i);
    std::vector<uint8_t> isNew(60), lengths(60), all(8 * 60);
    struct Case {
        const BuildTraits* traits;
        uint8_t count;
        uint8_t sentCount;
    } cases[] = {{&kSerialTraits, 30, 25}, {&kSerialTraits, 26, 25}, {&kSerialTraits, 25, 25},
                 {&kPciTraits, 30, 30},    {&kPciTraits, 60, 50},    {&kSlotTraits, 60, 50},
                 {&kSlotTraits, 51, 50},   {&kSlotTraits, 50, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.traits->name) + " build, " + std::to_string(c.count) +
                     " COB-IDs");
        CoreWorld world(*c.traits);
        // A count over the limit is cut rather than refused, so a payload goes out in each case.
        GetMultiPDOData(*world.state, 1, c.count, cobIds.data(), isNew.data(), lengths.data(),
                        all.data(), 0);
        ASSERT_FALSE(world.transport.sent.empty());
        const Bytes& p = world.transport.sent[0];
        // A code byte, a count byte and two per COB-ID: a serial build asked for 30 sends 2 + 2 *
        // 25 = 52 bytes.
        EXPECT_EQ(p.size(), 2u + 2u * c.sentCount);
        // The count sent is the cut one, so it matches the COB-IDs that follow it.
        EXPECT_EQ(p[1], c.sentCount);
    }
}

TEST(RequestLimits, KeysWithoutASlotAreRefusedUnsent) {
    CoreWorld world;
    // The key check runs before the send, so even these blocking calls return an error without
    // starting an exchange.
    EXPECT_EQ(NMTChangeState(*world.state, 1, 128, 1, 1), kOutOfRange);
    EXPECT_EQ(SDOReadData(*world.state, 1, 200, 0x1000, 0, out32, out8, 1), kOutOfRange);
    EXPECT_EQ(PDORemote(*world.state, 1, 2047, out8, out8 + 1, 1), kOutOfRange);
    // The old COB-ID 0x181 is acceptable; it is the new one, 0x7FF, that serves as the key and is
    // refused.
    EXPECT_EQ(ChangePDOID(*world.state, 1, 0x181, 0x7FF, 1), kOutOfRange);
    EXPECT_EQ(SendSYNCMsg(*world.state, 1, 0xFFFF, 1, 1, 1), kOutOfRange);
    EXPECT_TRUE(world.transport.sent.empty());
}

TEST(RequestLimits, MissingPointersAreRefusedUnsent) {
    CoreWorld world;
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x1000, 0, nullptr, out8, 1), kInvalidArgument);
    EXPECT_EQ(SDOWriteData(*world.state, 1, 5, 0x1000, 0, 4, nullptr, out16, out8, 1),
              kInvalidArgument);
    EXPECT_EQ(PDOWrite(*world.state, 1, 0x205, 0, 2, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(GetNodeList(*world.state, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(GetCyclicSYNCInfo(*world.state, 1, out16, nullptr, out32, 1), kInvalidArgument);
    EXPECT_TRUE(world.transport.sent.empty());
    // Zero-length data needs no buffer.
    EXPECT_EQ(PDOWrite(*world.state, 1, 0x205, 0, 0, nullptr, 0), kSent);
}

}  // namespace
}  // namespace fieldbus::canopen
