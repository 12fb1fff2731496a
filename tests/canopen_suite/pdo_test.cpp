// PDO configuration and data in every build.
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// A transmit PDO 0x185 of node kNode carrying object 0x6000/1 (16 bits), the node operational.
void InstallTransmitPdo(CanopenSuite& suite, const CanopenApi& api, uint8_t no) {
    (void)suite;
    // Index, subindex and bit length in one number: 0x6000, 0x01, 0x10 = 16 bits.
    const uint32_t mapping[] = {0x60000110};
    // A failed ASSERT ends only this helper; the calling case carries on.
    ASSERT_EQ(api.InstallPDO_List(no, kNode, 0x185, 1, 1, 254, 0, 1, mapping, 1), RES_OK);
    ASSERT_EQ(api.NMTChangeState(no, kNode, 0x01, 1), RES_OK);  // PDOs flow when operational
}

TEST_P(Pdo, TransmitPdoDataReachesLastDataMultiDataAndRemoteRequests) {
    WithFirmware([](sim::CanopenFirmware& fw) {
        // The object is defined before the PDO is installed, since the mapping refers to it.
        fw.Node(kNode)->Dictionary().DefineNumber(0x6000, 1, sim::datatype::kUnsigned16,
                                                  sim::AccessType::ReadWriteInput, 0, true);
    });
    StartMaster();
    InstallTransmitPdo(*this, api, no);
    uint8_t isNew = 0, len = 0, data[8] = {};
    // The PDO is installed but has not been sent yet, so there is nothing to return.
    EXPECT_EQ(api.GetPDOLastData(no, 0x185, &isNew, &len, data, 1), RES_NO_DATA);
    WithFirmware([](sim::CanopenFirmware& fw) {
        // Two bytes, matching the 16 bits that the mapping covers.
        ASSERT_TRUE(fw.SetPdoData(0x185, Bytes{0x34, 0x12}));
    });
    EXPECT_EQ(api.GetPDOLastData(no, 0x185, &isNew, &len, data, 1), RES_OK);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(Bytes(data, data + len), (Bytes{0x34, 0x12}));
    EXPECT_EQ(api.PDORemote(no, 0x185, &len, data, 1), RES_OK);
    EXPECT_EQ(Bytes(data, data + len), (Bytes{0x34, 0x12}));

    // 0x185 has data and 0x186 was never installed, so one call shows both outcomes. Results keep
    // the order of the ids: flags[1] belongs to 0x186 and lengths[0] to 0x185.
    const uint16_t ids[] = {0x185, 0x186};
    // The data buffer has room for 8 bytes, a full CAN frame, for each of the two ids.
    uint8_t flags[2] = {}, lengths[2] = {}, all[16] = {};
    EXPECT_EQ(api.GetMultiPDOData(no, 2, ids, flags, lengths, all, 1), RES_OK);
    EXPECT_EQ(flags[1], 0xFF);  // no data yet
    EXPECT_EQ(lengths[0], 2);
    EXPECT_EQ(all[0], 0x34);

    uint8_t count = 0;
    uint16_t cobIds[126] = {};
    EXPECT_EQ(api.GetTxPDOID(no, kNode, &count, cobIds, 1), RES_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(cobIds[0], 0x185);
    WithFirmware([](sim::CanopenFirmware& fw) {
        const sim::NodeConfig* config = fw.Configuration(kNode);
        ASSERT_NE(config, nullptr);
        // Must hold before txPdos[0] is read below.
        ASSERT_EQ(config->txPdos.size(), 1u);
        // Braces make this a vector with one entry of that value; parentheses would make it a
        // size.
        EXPECT_EQ(config->txPdos[0].Entries(), std::vector<uint32_t>{0x60000110});
    });
}

TEST_P(Pdo, WrittenPdoReachesTheBus) {
    WithFirmware([](sim::CanopenFirmware& fw) {
        fw.Node(kNode)->Dictionary().DefineNumber(0x6200, 1, sim::datatype::kUnsigned8,
                                                  sim::AccessType::ReadWriteOutput, 0, true);
    });
    StartMaster();
    // Object 0x6200, subindex 1, 8 bits, so the PDO carries exactly the one byte written below.
    const uint32_t mapping[] = {0x62000108};
    ASSERT_EQ(api.InstallPDO_List(no, kNode, 0x205, 0, 1, 255, 0, 1, mapping, 1), RES_OK);
    // A CANopen node exchanges PDOs only in the operational state, so this comes before the write.
    ASSERT_EQ(api.NMTChangeState(no, kNode, 0x01, 1), RES_OK);
    const uint8_t out[] = {0x5A};
    EXPECT_EQ(api.PDOWrite(no, 0x205, 0, 1, out, 1), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) {
        auto written = fw.LastWrittenPdo(0x205);
        // The optional is empty if nothing was written under this id, and must be checked before
        // it is dereferenced.
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, Bytes{0x5A});
    });
}

TEST_P(Pdo, UnknownPdoAnswersTheFirmwareStatus) {
    StartMaster();
    // No PDO 0x1F5 was installed. The firmware's own status 106 comes back as the return value,
    // not translated into one of the library's RES_ codes.
    EXPECT_EQ(api.PDOTxType(no, 0x1F5, 1, 1), 106);
}

}  // namespace
}  // namespace canopen_suite
