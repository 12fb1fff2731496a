// The firmware's PDOs and SYNC in virtual time: the PDO configuration of the node list, PDO
// data on request, SYNC, event timer and change, remote polling, PDO writes into the node's
// objects, and the five cyclic SYNC entries.
#include "tests/sim_canopen/firmware_fixture.h"

namespace fieldbus::sim::canopen {
namespace {

using testing::Cob;
using testing::Firmware;

// Drives the simulated firmware with request payloads and compares its reply bytes, its stored PDO
// configuration and the node's object dictionary. A test attaches a node to the bus, initialises
// the master, adds the node, installs PDOs on it and, where PDO data must flow, starts it, because
// a pre-operational node sends none. Call collects a reply under a one-byte or given key and
// CallCob under a COB-ID. Time is virtual: timers, SYNC periods and polling make progress only
// when a test advances the clock, so the checks on either side of a deadline are exact.
TEST_F(Firmware, KeepsThePdoConfigurationOfTheNodeList) {
    SimNode& node = fw.AttachNode(5);
    // Bit 31 of a PDO's COB-ID entry marks the PDO as not valid in CANopen. The node starts with
    // it set, and the later check for plain 0x185 shows that installing clears it.
    node.Dictionary().DefineNumber(0x1800, 1, datatype::kUnsigned32, AccessType::ReadWrite,
                                   0x80000185);
    node.Dictionary().DefineNumber(0x1800, 2, datatype::kUnsigned8, AccessType::ReadWrite, 255);
    // The mapping starts empty, so the count of 2 and the entry 0x60010010 read back later can
    // only come from the installation.
    node.Dictionary().DefineNumber(0x1A00, 0, datatype::kUnsigned8, AccessType::ReadWrite, 0);
    node.Dictionary().DefineNumber(0x1A00, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0);
    node.Dictionary().DefineNumber(0x1A00, 2, datatype::kUnsigned32, AccessType::ReadWrite, 0);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 1, 0);
    InstallRxPdo(5, 0x205);
    // Multi-byte fields go low byte first: 0x85, 0x02 is COB-ID 0x285, 2, 0 is PDO number 2, and
    // 0x64, 0 is the event timer of 100 ms checked below.
    Bytes second = {command::kInstallPdoList, 5, 0x85, 0x02, 1, 2, 0, 254, 0x64, 0, 0};
    EXPECT_EQ(Call(second), (Bytes{0x9C, 5, 0, 0}));
    const NodeConfig* config = fw.Configuration(5);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->addMode, add_mode::kConfigure);
    ASSERT_EQ(config->txPdos.size(), 2u);
    EXPECT_EQ(config->txPdos[0].number, 1);
    EXPECT_EQ(config->txPdos[0].cobId, 0x185);
    EXPECT_EQ(config->txPdos[0].transmissionType, 1);
    // A mapping entry packs index, sub-index and length in bits: 0x60000108 is object 0x6000 sub 1
    // with 8 bits, 0x60010010 is 0x6001 sub 0 with 16 bits. Together they make a three-byte PDO.
    EXPECT_EQ(config->txPdos[0].Entries(), (std::vector<uint32_t>{0x60000108, 0x60010010}));
    EXPECT_TRUE(config->txPdos[0].fromList);
    EXPECT_EQ(config->txPdos[1].eventTimer, 100);
    ASSERT_EQ(config->rxPdos.size(), 1u);
    EXPECT_EQ(config->rxPdos[0].cobId, 0x205);
    // Installing writes the node's own communication and mapping objects.
    EXPECT_EQ(node.Dictionary().Number(0x1800, 1), 0x185u);
    EXPECT_EQ(node.Dictionary().Number(0x1800, 2), 1u);
    EXPECT_EQ(node.Dictionary().Number(0x1A00, 0), 2u);
    EXPECT_EQ(node.Dictionary().Number(0x1A00, 2), 0x60010010u);

    EXPECT_EQ(Call({command::kGetTxPdoIds, 5}), (Bytes{0x16, 5, 0, 0x85, 0x01, 0x85, 0x02}));
    EXPECT_EQ(Call({command::kGetRxPdoIds, 5}), (Bytes{0x15, 5, 0, 0x05, 0x02}));
    // The reply ends with the entry count, 2, and then the entries low byte first, so 0x08, 0x01,
    // 0x00, 0x60 stands for 0x60000108.
    EXPECT_EQ(CallCob(Cob(command::kGetPdoMapInfo, 0x185)),
              (Bytes{0x37, 0x85, 0x01, 0, 1, 0, 1, 1, 0, 0, 2, 0x08, 0x01, 0x00, 0x60, 0x10, 0x00,
                     0x01, 0x60}));
    EXPECT_EQ(CallCob(Cob(command::kPdoEventTimer, 0x285, {0xC8, 0})),
              (Bytes{0xB6, 0x85, 0x02, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[1].eventTimer, 200);
    // Lowers the number of entries in use to one. The entry beyond it is kept, as the dynamic
    // mapping below shows.
    EXPECT_EQ(CallCob(Cob(command::kPdoUseEntry, 0x185, {1})), (Bytes{0xB4, 0x85, 0x01, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[0].entryCount, 1);
    // Puts a third entry in place. The count rises from 1 to 3, which brings the second entry back
    // into use unchanged. The request starts with the node id, yet its reply is collected under
    // COB-ID 0x185.
    Bytes dynamic = {command::kDynamicPdo, 5, 0x85, 0x01, 1, 3};
    PutLe32(dynamic, 0x60020008);
    EXPECT_EQ(Call(dynamic, 0x185), (Bytes{0xB3, 0x85, 0x01, 0, 0}));
    EXPECT_EQ(fw.Configuration(5)->txPdos[0].Entries(),
              (std::vector<uint32_t>{0x60000108, 0x60010010, 0x60020008}));
    // The reply comes under the new COB-ID, so the request is sent and polled separately; CallCob
    // would wait under the old one.
    Send(Cob(command::kChangePdoId, 0x285, {0x86, 0x02}));
    EXPECT_EQ(Poll(command::kChangePdoId, 0x286), (Bytes{0xB2, 0x86, 0x02, 0, 0}));
    // The PDO is picked by its number, 2, so its changed COB-ID does not matter here. Repeating
    // the request finds nothing and leaves the other transmit PDO alone.
    EXPECT_EQ(Call({command::kRemovePdoList, 5, 2, 0, 1}), (Bytes{0x9D, 5, 0, 0}));
    EXPECT_EQ(Call({command::kRemovePdoList, 5, 2, 0, 1}), (Bytes{0x9D, 5, 0, status::kNoSuchPdo}));
    EXPECT_EQ(fw.Configuration(5)->txPdos.size(), 1u);
    // AddNode in configuration mode starts the node's set-up afresh.
    Add(5);
    EXPECT_TRUE(fw.Configuration(5)->txPdos.empty());
    EXPECT_TRUE(fw.Configuration(5)->rxPdos.empty());
}

// InstallPdo carries only COB-ID, direction and number; type, timer and mapping are read from the
// node. PDO number 2 belongs to objects 0x1801 and 0x1A01, since numbers count from 1 and the
// objects from 0x1800 and 0x1A00.
TEST_F(Firmware, InstallPdoTakesTheNodesOwnSetUp) {
    SimNode& node = fw.AttachNode(5);
    auto& od = node.Dictionary();
    od.DefineNumber(0x1801, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0x285);
    od.DefineNumber(0x1801, 2, datatype::kUnsigned8, AccessType::ReadWrite, 254);
    od.DefineNumber(0x1801, 5, datatype::kUnsigned16, AccessType::ReadWrite, 50);
    od.DefineNumber(0x1A01, 0, datatype::kUnsigned8, AccessType::ReadWrite, 1);
    od.DefineNumber(0x1A01, 1, datatype::kUnsigned32, AccessType::ReadWrite, 0x60000108);
    Init();
    Add(5);
    EXPECT_EQ(Call({command::kInstallPdo, 5, 0x85, 0x02, 1, 2, 0}), (Bytes{0x93, 5, 0, 0}));
    const PdoConfig* pdo = fw.Configuration(5)->Pdo(true, 2);
    ASSERT_NE(pdo, nullptr);
    EXPECT_EQ(pdo->transmissionType, 254);
    EXPECT_EQ(pdo->eventTimer, 50);
    EXPECT_EQ(pdo->Entries(), (std::vector<uint32_t>{0x60000108}));
    // This flag tells a set-up read from the node from one supplied by InstallPdoList, where it is
    // true.
    EXPECT_FALSE(pdo->fromList);
    // The COB-ID here is 0x800, one above 0x7FF, the highest 11-bit identifier.
    EXPECT_EQ(Call({command::kInstallPdo, 5, 0x00, 0x08, 1, 3, 0}),
              (Bytes{0x93, 5, 0, status::kInvalidArgument}));
}

TEST_F(Firmware, DeliversPdoDataOnRequestSyncTimerAndChange) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 2);  // every second SYNC
    // Before any data has arrived the flag byte is 0xFF and no data bytes follow it.
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)), (Bytes{0x38, 0x85, 0x01, 0, 0xFF}));
    // Pre-operational: no PDO.
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x185)),
              (Bytes{0xB1, 0x85, 0x01, 0, status::kNoAnswer}));
    Start(5);
    // The data follow the mapping: one byte of 0x6000 sub 1, then 0x6001 low byte first, so 0x33,
    // 0x22 is 0x2233.
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x185)),
              (Bytes{0x31, 0x85, 0x01, 0, 0x11, 0x33, 0x22}));
    // The flag is 1 for data not yet read. Reading clears it, so the next call returns the same
    // bytes with flag 0.
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x11, 0x33, 0x22}));
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 0, 0x11, 0x33, 0x22}));
    EXPECT_EQ(CallCob(Cob(command::kPdoRemote, 0x186)),
              (Bytes{0xB1, 0x86, 0x01, 0, status::kNoSuchPdo}));

    // Cyclic SYNC every 10 ms: the PDO goes out on every second one.
    node.Dictionary().SetNumber(0x6001, 0, 0x4455);
    // The parameters are a two-byte period of 10 ms and a four-byte count, where 0 sets no limit.
    // After 10 ms the old data are still there; the second SYNC at 20 ms brings 0x4455.
    EXPECT_EQ(CallCob(Cob(command::kSendSyncMsg, 0x80, {10, 0, 0, 0, 0, 0})),
              (Bytes{0xB9, 0x80, 0, 0, 0}));
    Advance(10);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 0, 0x11, 0x33, 0x22}));
    Advance(10);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x11, 0x55, 0x44}));

    // Event-driven: sent when the data change, and by its event timer.
    EXPECT_EQ(CallCob(Cob(command::kPdoTxType, 0x185, {255})), (Bytes{0xB5, 0x85, 0x01, 0, 0}));
    // Writes the bytes back through the mapping, so 0x02, 0x03 becomes 0x0302 in 0x6001. With type
    // 255 the change is sent without a SYNC or any advance of the clock.
    EXPECT_TRUE(fw.SetPdoData(0x185, Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(node.Dictionary().Number(0x6001, 0), 0x0302u);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x01, 0x02, 0x03}));
    EXPECT_EQ(CallCob(Cob(command::kPdoEventTimer, 0x185, {50, 0})),
              (Bytes{0xB6, 0x85, 0x01, 0, 0}));
    // Changes just one mapped object. Once the 50 ms timer has run, the other two bytes still hold
    // what SetPdoData wrote.
    node.Dictionary().SetNumber(0x6000, 1, 0x99);
    Advance(50);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 0x99, 0x02, 0x03}));
    EXPECT_FALSE(fw.SetPdoData(0x186, Bytes{1}));
}

TEST_F(Firmware, AnimatedPdoDataChangeOverTime) {
    fw.AttachNode(5);
    Init();
    Add(5);
    InstallTxPdo(5, 0x185, 254);
    Start(5);
    ASSERT_TRUE(fw.AnimatePdo(0x185, 20));
    Advance(20);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 1, 0, 0}));
    // Two more steps of 20 ms pass, so the value 2 is overwritten before it is read and only 3 is
    // seen.
    Advance(40);
    EXPECT_EQ(CallCob(Cob(command::kGetPdoLastData, 0x185)),
              (Bytes{0x38, 0x85, 0x01, 0, 1, 3, 0, 0}));
    EXPECT_FALSE(fw.AnimatePdo(0x999, 20));
}

TEST_F(Firmware, GetMultiPdoDataReportsFlagsLengthsAndData) {
    fw.AttachNode(5);
    fw.AttachNode(6);
    Init();
    Add(5);
    Add(6);
    InstallTxPdo(5, 0x185, 254);
    InstallTxPdo(6, 0x186, 254);
    // Node id 0 addresses all nodes in an NMT command, so both are operational before their PDOs
    // are requested.
    Start(0);
    CallCob(Cob(command::kPdoRemote, 0x185));
    // Polls one PDO, 0x186, every 10 ms. Its first data are there after the advance below, without
    // a request for it by the test.
    EXPECT_EQ(Call({command::kSetPdoRemotePolling, 1, 0x86, 0x01, 10, 0}, 0),
              (Bytes{0xA3, 0, 0, 0}));
    Advance(10);
    // Flags for all three PDOs come first, then all lengths, then the data end to end. The PDO
    // 0x187 is not installed; it gets flag 0xFF and length 0 and does not make the whole request
    // fail.
    Bytes reply = Call({command::kGetMultiPdoData, 3, 0x85, 0x01, 0x86, 0x01, 0x87, 0x01}, 0);
    EXPECT_EQ(reply,
              (Bytes{0x24, 0, 0, 3, 1, 1, 0xFF, 3, 3, 0, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22}));
    reply = Call({command::kGetMultiPdoData, 1, 0x85, 0x01}, 0);
    EXPECT_EQ(reply, (Bytes{0x24, 0, 0, 1, 0, 3, 0x11, 0x33, 0x22}));
}

TEST_F(Firmware, PdoWriteReachesTheMappedObjectsOfTheNode) {
    SimNode& node = fw.AttachNode(5);
    Init();
    Add(5);
    InstallRxPdo(5, 0x205);
    Start(5);
    // The first parameter, 0, sends at once; the second is the data length. The bytes 0xCD, 0xAB
    // arrive in the object as 0xABCD.
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 2, 0xCD, 0xAB})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0xABCDu);
    EXPECT_EQ(fw.LastWrittenPdo(0x205), (Bytes{0xCD, 0xAB}));
    // Held for the next SYNC when the byte parameter asks for it.
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {1, 2, 0x01, 0x02})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    // The status only says that the write was accepted; the object keeps its old value until the
    // SYNC below.
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0xABCDu);
    EXPECT_EQ(CallCob(Cob(command::kSendSyncMsg, 0x80, {0, 0, 0, 0, 0, 0})),
              (Bytes{0xB9, 0x80, 0, 0, 0}));
    EXPECT_EQ(node.Dictionary().Number(0x6200, 1), 0x0201u);
    // Shorter than the mapping: the node refuses it with an EMCY.
    EventPoll();
    // One byte is sent for a two-byte mapping. The write still answers with success, because the
    // refusal comes from the node and shows up as an event: EMCY code 0x8210, low byte first.
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 1, 0xFF})),
              (Bytes{0xB0, 0x05, 0x02, 0, 0}));
    EXPECT_EQ(EventPoll(), (Bytes{0x40, 0, 0, 0x20, 5, 0x10, 0x82, 0x11, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x206, {0, 1, 0xFF})),
              (Bytes{0xB0, 0x06, 0x02, 0, status::kNoSuchPdo}));
    // Nine data bytes exceed the eight that a classic CAN frame can hold, so the firmware refuses
    // the write itself.
    EXPECT_EQ(CallCob(Cob(command::kPdoWrite, 0x205, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
              (Bytes{0xB0, 0x05, 0x02, 0, status::kInvalidArgument}));
}

TEST_F(Firmware, KeepsFiveCyclicSyncEntries) {
    Init();
    // Sends one SYNC request and returns just the status, which is the last byte of the reply.
    auto sync = [&](uint16_t cob, uint16_t period, uint32_t count) {
        Bytes r = Cob(command::kSendSyncMsg, cob);
        PutLe16(r, period);
        PutLe32(r, count);
        return CallCob(r).back();
    };
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(sync(static_cast<uint16_t>(0x80 + i), 100, i == 0 ? 3 : 0), status::kOk);
    EXPECT_EQ(sync(0x90, 100, 0), status::kTableFull);
    // This works although the table is full, because no new entry is needed.
    EXPECT_EQ(sync(0x81, 50, 0), status::kOk);  // the same COB-ID updates its entry
    // The reply has three leading bytes and five entries of eight: 3 + 5 * 8 = 43. An entry holds
    // COB-ID, period and remaining count in 2, 2 and 4 bytes.
    Bytes info = Call({command::kGetCyclicSyncInfo}, 0);
    ASSERT_EQ(info.size(), 43u);
    EXPECT_EQ(Bytes(info.begin() + 3, info.begin() + 19),
              (Bytes{0x80, 0, 100, 0, 3, 0, 0, 0, 0x81, 0, 50, 0, 0, 0, 0, 0}));
    // The first SYNC is due one full period after the request, so 100 ms takes the count from 3 to
    // 2. The next 200 ms use up the rest.
    Advance(100);
    EXPECT_EQ(fw.SyncEntries()[0].count, 2u);
    Advance(200);
    EXPECT_EQ(fw.SyncEntries()[0].cobId, 0);  // ran out and freed its entry
    EXPECT_EQ(sync(0x90, 100, 0), status::kOk);
    EXPECT_EQ(sync(0x81, 0, 0), status::kOk);  // period 0: one SYNC, entry removed
    // Entries keep their positions when others are freed or reused, so 0x81 is still looked up at
    // index 1.
    EXPECT_EQ(fw.SyncEntries()[1].cobId, 0);
}

}  // namespace
}  // namespace fieldbus::sim::canopen
