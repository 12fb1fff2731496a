// Marlow against the simulated converter: SDO transfers (large uploads through the segment
// file), PDO configuration and data, SYNC and EMCY.
#include <thread>

#include "tests/marlow/marlow_world.h"

namespace marlow_test {
namespace {

using Sdo = MarlowWorld;
using Pdo = MarlowWorld;
using SyncEmcy = MarlowWorld;

// Byte i is (i * 13 + 1) modulo 256: 1, 14, 27, and at i = 20 the sum 261 wraps to 5. The sequence
// repeats only after 256 bytes, so data read back from a slightly wrong offset does not compare
// equal.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
    return b;
}

TEST_F(Sdo, WriteThenReadBackAndAbortsCarryTheirCodes) {
    {
        // The block ends the life of fw, which holds the simulated world, before StartMaster needs
        // the converter to answer.
        auto fw = converter.Firmware();
        fw->Node(kNode)->Dictionary().DefineNumber(0x2000, 1, sim::datatype::kUnsigned32,
                                                   sim::AccessType::ReadWrite, 0);
    }
    StartMaster();
    const uint8_t value[] = {0x11, 0x22, 0x33, 0x44};
    uint16_t respLen = 0;
    uint8_t resp[248] = {};
    EXPECT_EQ(Marlow_SDOWriteData(kPort, kNode, 0x2000, 1, 4, value, &respLen, resp, 1), RES_OK);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, 0x2000, 1, &length, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + length), Bytes(value, value + 4));

    struct Case {
        uint16_t index;
        uint8_t sub;
        uint32_t abortCode;
    } aborts[] = {{0x2FFF, 0, sim::abort_code::kNoObject},
                  {0x1018, 9, sim::abort_code::kNoSubIndex}};
    // An aborted read still fills the outputs: length is 4 and data holds the abort code, low byte
    // first. The top byte is widened to uint32_t before its shift, because shifting it as an int
    // could run into the sign bit.
    for (const Case& c : aborts) {
        EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, c.index, c.sub, &length, data, 1),
                  RES_SDO_ABORT);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24),
                  c.abortCode);
    }
    // An aborted write reports through the response outputs instead, again with four bytes.
    EXPECT_EQ(Marlow_SDOWriteData(kPort, kNode, 0x1018, 1, 4, value, &respLen, resp, 1),
              RES_SDO_ABORT);
    EXPECT_EQ(respLen, 4);
}

TEST_F(Sdo, LargeUploadIsReadBackFromTheSegmentFile) {
    // 2000 bytes do not fit the 1024-byte data buffer, so the read reports the full length and the
    // content is fetched in pieces with Marlow_SDOReadFile.
    const Bytes value = Pattern(2000);
    converter.Firmware()->Node(kNode)->Dictionary().Define(0x2100, 0, sim::datatype::kDomain,
                                                           sim::AccessType::ReadOnly, value);
    StartMaster();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(Marlow_SDOReadData(kPort, kNode, 0x2100, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(length, 2000u);

    uint8_t chunk[512];
    uint32_t got = 0;
    EXPECT_EQ(Marlow_SDOReadFile(kPort, kNode, 0x2100, 0, 0, 512, &got, chunk), RES_OK);
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(Bytes(chunk, chunk + 512), Bytes(value.begin(), value.begin() + 512));
    // Only 100 bytes remain after offset 1900, so a request for 512 succeeds with a short count.
    EXPECT_EQ(Marlow_SDOReadFile(kPort, kNode, 0x2100, 0, 1900, 512, &got, chunk), RES_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(Bytes(chunk, chunk + 100), Bytes(value.begin() + 1900, value.end()));
    // An offset equal to the length is already out of range; it is not an empty success.
    EXPECT_EQ(Marlow_SDOReadFile(kPort, kNode, 0x2100, 0, 2000, 512, &got, chunk),
              RES_OUT_OF_RANGE);
    // Nothing was uploaded for index 0x2101, which gives a different result from a bad offset in
    // an existing upload.
    EXPECT_EQ(Marlow_SDOReadFile(kPort, kNode, 0x2101, 0, 0, 512, &got, chunk), RES_NO_DATA);
    // The relative path resolves in the scratch directory that SetUp made current. The name
    // carries the node, the index in hex and the subindex.
    EXPECT_TRUE(std::filesystem::exists("0_5_2100_00.seg"));
}

TEST_F(Sdo, ValueJustBelowTheFileThresholdComesBackWhole) {
    // 1020 bytes still fit the caller's 1024-byte buffer, so the whole value arrives in data with
    // no file read.
    const Bytes value = Pattern(1020);
    converter.Firmware()->Node(kNode)->Dictionary().Define(0x2100, 0, sim::datatype::kDomain,
                                                           sim::AccessType::ReadOnly, value);
    StartMaster();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(Marlow_SDOReadData(kPort, kNode, 0x2100, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + length), value);
}

TEST_F(Sdo, NonBlockingReadCollectsTheReplyLater) {
    StartMaster();
    // Slows the SDO read command (0x10) so that its reply is not there yet when the first call
    // returns.
    converter.Firmware()->SetCommandDuration(0x10, 200);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(Marlow_SDOReadData(kPort, kNode, 0x1018, 4, &length, data, 0), RES_SENT);
    uint16_t r = RES_PENDING;
    const auto start = std::chrono::steady_clock::now();
    // Repeating the call with the same node, index and subindex collects the outstanding reply.
    // The 5 s bound turns a lost reply into a failed check below instead of an endless loop.
    while (r == RES_PENDING && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r = Marlow_SDOReadData(kPort, kNode, 0x1018, 4, &length, data, 0);
    }
    EXPECT_EQ(r, RES_OK);
    EXPECT_EQ(data[0], kNode);  // the simulated node's serial number is its id
}

TEST_F(Pdo, TransmitPdoDataReachesLastDataAndRemoteRequests) {
    {
        auto fw = converter.Firmware();
        fw->Node(kNode)->Dictionary().DefineNumber(0x6000, 1, sim::datatype::kUnsigned16,
                                                   sim::AccessType::ReadWriteInput, 0, true);
    }
    StartMaster();
    // A CANopen mapping entry packs index, subindex and bit length: 0x60000110 is object 0x6000,
    // subindex 1, 0x10 = 16 bits, matching the kUnsigned16 defined above.
    const uint32_t mapping[] = {0x60000110};
    // 0x185 is 0x180 plus node 5, the default CANopen identifier of the node's first transmit PDO.
    ASSERT_EQ(Marlow_InstallPDO_List(kPort, kNode, 0x185, 1, 1, 254, 0, 1, mapping, 1), RES_OK);
    ASSERT_EQ(Marlow_NMTChangeState(kPort, kNode, 0x01, 1), RES_OK);  // PDOs flow when operational
    uint8_t isNew = 0, len = 0, data[8] = {};
    // Installing the PDO supplies no value: until the node has sent one, there is no last data.
    EXPECT_EQ(Marlow_GetPDOLastData(kPort, 0x185, &isNew, &len, data, 1), RES_NO_DATA);
    ASSERT_TRUE(converter.Firmware()->SetPdoData(0x185, Bytes{0x34, 0x12}));
    EXPECT_EQ(Marlow_GetPDOLastData(kPort, 0x185, &isNew, &len, data, 1), RES_OK);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(Bytes(data, data + 2), (Bytes{0x34, 0x12}));
    EXPECT_EQ(Marlow_PDORemote(kPort, 0x185, &len, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + len), (Bytes{0x34, 0x12}));

    uint8_t count = 0;
    uint16_t ids[16] = {};
    EXPECT_EQ(Marlow_GetTxPDOID(kPort, kNode, &count, ids, 1), RES_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ids[0], 0x185);
    auto fw = converter.Firmware();  // holds the world while its configuration is read
    const sim::NodeConfig* config = fw->Configuration(kNode);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->txPdos.size(), 1u);
    EXPECT_EQ(config->txPdos[0].Entries(), std::vector<uint32_t>{0x60000110});
}

TEST_F(Pdo, WrittenPdoReachesTheBus) {
    {
        auto fw = converter.Firmware();
        fw->Node(kNode)->Dictionary().DefineNumber(0x6200, 1, sim::datatype::kUnsigned8,
                                                   sim::AccessType::ReadWriteOutput, 0, true);
    }
    StartMaster();
    // Object 0x6200, subindex 1, 8 bits, so the PDO carries the single byte written below.
    const uint32_t mapping[] = {0x62000108};
    ASSERT_EQ(Marlow_InstallPDO_List(kPort, kNode, 0x205, 0, 1, 255, 0, 1, mapping, 1), RES_OK);
    ASSERT_EQ(Marlow_NMTChangeState(kPort, kNode, 0x01, 1), RES_OK);
    const uint8_t out[] = {0x5A};
    EXPECT_EQ(Marlow_PDOWrite(kPort, 0x205, 0, 1, out, 1), RES_OK);
    // Looks at the simulated bus side, since RES_OK from the write alone would not show that the
    // byte arrived. The optional is checked before it is dereferenced.
    auto written = converter.Firmware()->LastWrittenPdo(0x205);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, Bytes{0x5A});
}

TEST_F(SyncEmcy, CyclicSyncEntryIsReadBack) {
    StartMaster();
    EXPECT_EQ(Marlow_SendSYNCMsg(kPort, 0x80, 100, 0, 1), RES_OK);
    uint16_t cob[5] = {}, period[5] = {};
    uint32_t count[5] = {};
    EXPECT_EQ(Marlow_GetCyclicSYNCInfo(kPort, cob, period, count, 1), RES_OK);
    bool found = false;
    // The entry may sit in any of the five slots, but identifier and period must match in the same
    // one: the assignment binds last, after both comparisons and the &&.
    for (int i = 0; i < 5; ++i) found |= cob[i] == 0x80 && period[i] == 100;
    EXPECT_TRUE(found);
}

// One emergency is read back in two ways: by a request for the node's last message, and from the
// ring, which fills independently of that request.
TEST_F(SyncEmcy, LastEmcyAndTheEmcyRing) {
    StartMaster();
    uint8_t isNew = 0, emcy[8] = {};
    EXPECT_EQ(Marlow_ReadLastEMCY(kPort, kNode, &isNew, emcy, 1), RES_NO_DATA);
    ASSERT_TRUE(converter.Firmware()->RaiseEmcy(kNode, {0x10, 0x81, 0x11, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Marlow_ReadLastEMCY(kPort, kNode, &isNew, emcy, 1), RES_OK);
    EXPECT_EQ(emcy[0], 0x10);
    EXPECT_EQ(emcy[7], 5);
    // The event reaches the ring through the reader's event polls.
    uint8_t ifNo = 0, node = 0, bytes[8] = {};
    uint16_t r = RES_NO_DATA;
    const auto start = std::chrono::steady_clock::now();
    // RES_NO_DATA means the event has not reached the ring yet, so the loop retries for up to 5 s.
    while (r == RES_NO_DATA && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r = Marlow_GetEMCYData(&ifNo, &node, bytes);
    }
    ASSERT_EQ(r, RES_OK);
    // Marlow_GetEMCYData takes no port; it reports the source itself. Both outputs started at 0,
    // so these values must come from the call.
    EXPECT_EQ(ifNo, kPort);
    EXPECT_EQ(node, kNode);
    EXPECT_EQ(bytes[1], 0x81);
}

}  // namespace
}  // namespace marlow_test
