// SDO transfers in every build: expedited values, aborts, large uploads through the segment
// file, SDOReadFile.
#include <filesystem>

#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// Checks SDO reads and writes end to end. A test defines objects in the simulated node's
// dictionary where it needs them, starts the master, transfers through the driver's function table
// and compares the bytes with what the dictionary holds. Large values take two steps: SDOReadData
// performs the upload and reports the size, then SDOReadFile serves pieces of it by offset.
Bytes Pattern(size_t n) {
    Bytes b(n);
    // 13 is odd, so the byte values repeat only after 256 positions, and a chunk read from a
    // slightly wrong offset cannot match. Byte 0 is 1, byte 1 is 14, byte 20 is 261 cut to 5.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
    return b;
}

TEST_P(Sdo, WriteThenReadBackAndAbortsCarryTheirCodes) {
    WithFirmware([](sim::CanopenFirmware& fw) {
        fw.Node(kNode)->Dictionary().DefineNumber(0x2000, 1, sim::datatype::kUnsigned32,
                                                  sim::AccessType::ReadWrite, 0);
    });
    StartMaster();
    const uint8_t value[] = {0x11, 0x22, 0x33, 0x44};
    uint16_t respLen = 0;
    uint8_t resp[248] = {};
    EXPECT_EQ(api.SDOWriteData(no, kNode, 0x2000, 1, 4, value, &respLen, resp, 1), RES_OK);
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x2000, 1, &length, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + length), Bytes(value, value + 4));

    struct Case {
        uint16_t index;
        uint8_t sub;
        uint32_t abortCode;
    } aborts[] = {{0x2FFF, 0, sim::abort_code::kNoObject},
                  {0x1018, 9, sim::abort_code::kNoSubIndex}};
    for (const Case& c : aborts) {
        EXPECT_EQ(api.SDOReadData(no, kNode, c.index, c.sub, &length, data, 1), RES_SDO_ABORT);
        EXPECT_EQ(length, 4u);
        // The abort code arrives in the data buffer, low byte first. The cast keeps a top byte of
        // 0x80 or more from being shifted into the sign bit of an int.
        EXPECT_EQ(data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24),
                  c.abortCode);
    }
    EXPECT_EQ(api.SDOWriteData(no, kNode, 0x1018, 1, 4, value, &respLen, resp, 1), RES_SDO_ABORT);
    EXPECT_EQ(respLen, 4);
}

TEST_P(Sdo, LargeUploadIsReadBackFromTheSegmentFile) {
    const Bytes value = Pattern(2000);
    WithFirmware([&](sim::CanopenFirmware& fw) {
        fw.Node(kNode)->Dictionary().Define(0x2100, 0, sim::datatype::kDomain,
                                            sim::AccessType::ReadOnly, value);
    });
    StartMaster();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(api.SDOReadData(no, kNode, 0x2100, 0, &length, data, 1), RES_OK);
    // The length is the full object size although data holds only 1024 bytes, so it must not be
    // used here as a bound for reading data.
    EXPECT_EQ(length, 2000u);

    uint8_t chunk[512];
    uint32_t got = 0;
    EXPECT_EQ(api.SDOReadFile(no, kNode, 0x2100, 0, 0, 512, &got, chunk), RES_OK);
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(Bytes(chunk, chunk + 512), Bytes(value.begin(), value.begin() + 512));
    // Only 2000 - 1900 = 100 bytes are left, so the request for 512 is cut to 100.
    EXPECT_EQ(api.SDOReadFile(no, kNode, 0x2100, 0, 1900, 512, &got, chunk), RES_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(Bytes(chunk, chunk + 100), Bytes(value.begin() + 1900, value.end()));
    // An offset equal to the size is already out of range, not an empty success.
    EXPECT_EQ(api.SDOReadFile(no, kNode, 0x2100, 0, 2000, 512, &got, chunk), RES_OUT_OF_RANGE);
    // No upload of 0x2101 came before, so there is nothing to read from.
    EXPECT_EQ(api.SDOReadFile(no, kNode, 0x2101, 0, 0, 512, &got, chunk), RES_NO_DATA);
    const std::string file = std::to_string(world->SegmentFileIndex()) + "_5_2100_00.seg";
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_P(Sdo, ValueJustBelowTheFileThresholdComesBackWhole) {
    const Bytes value = Pattern(1020);
    WithFirmware([&](sim::CanopenFirmware& fw) {
        fw.Node(kNode)->Dictionary().Define(0x2100, 0, sim::datatype::kDomain,
                                            sim::AccessType::ReadOnly, value);
    });
    StartMaster();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    ASSERT_EQ(api.SDOReadData(no, kNode, 0x2100, 0, &length, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + length), value);
}

TEST_P(Sdo, AbsentNodeEndsTheReadWithItsAbortCode) {
    StartMaster();
    // Taken offline only after the master has started, so the failure belongs to the read.
    WithFirmware([](sim::CanopenFirmware& fw) { fw.Node(kNode)->SetOnline(false); });
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(api.SDOReadData(no, kNode, 0x1018, 1, &length, data, 1), RES_SDO_ABORT);
    EXPECT_EQ(data[3], 0x05);  // 0x05040000: the node did not answer
}

}  // namespace
}  // namespace canopen_suite
