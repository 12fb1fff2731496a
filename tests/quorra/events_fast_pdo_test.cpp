// What only the slot build does with the module's memory and its own messages: the network
// events, the boot-up operations, the fast PDO operations and the PDO record map.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/quorra/quorra_world.h"

namespace quorra_test {
namespace {

using QuorraEvents = QuorraWorld;
using QuorraBootUp = QuorraWorld;
using QuorraFastPdo = QuorraWorld;

// The callbacks take no arguments, so their log has to be global. They run on another thread than
// the test that reads the log, hence the mutex.
std::mutex gOrderMutex;
std::vector<std::string> gOrder;
void Record(const char* what) {
    std::lock_guard<std::mutex> lock(gOrderMutex);
    gOrder.push_back(what);
}
std::vector<std::string> Order() {
    std::lock_guard<std::mutex> lock(gOrderMutex);
    // Returns a copy made under the lock, so a test can poll and compare it while callbacks are
    // still adding entries.
    return gOrder;
}
void FIELDBUS_CALL OnEmcy() {
    Record("emcy");
}
void FIELDBUS_CALL OnRxPdo() {
    Record("rxpdo");
}
void FIELDBUS_CALL OnBootUp() {
    Record("bootup");
}
void FIELDBUS_CALL OnOtherBootUp() {
    Record("other bootup");
}

TEST_F(QuorraEvents, EmcyAndRxPdoOfOneBatchFireTheirCallbacksInFlagOrder) {
    StartMaster();
    // The RxPDO callback is installed first and its event is raised first below, yet EMCY is
    // expected first. The order therefore comes from the event flags and not from installation or
    // arrival.
    ASSERT_EQ(Quorra_InstallRxPDOISR(kSlot, &OnRxPdo), RES_OK);
    ASSERT_EQ(Quorra_InstallEMCYISR(kSlot, &OnEmcy), RES_OK);
    {
        // Both events are raised under one handle so that they reach the master in a single batch;
        // in two batches the RxPDO callback could rightly come first.
        auto fw = module->Firmware();
        ASSERT_TRUE(fw->SendMasterRxPdo(0x1FF, Bytes{1, 2, 3}));
        ASSERT_TRUE(fw->RaiseEmcy(kNode, {0x10, 0x81, 0, 0, 0, 0, 0, 0}));
    }
    ASSERT_TRUE(WaitFor([] { return Order().size() == 2; }));
    EXPECT_EQ(Order(), (std::vector<std::string>{"emcy", "rxpdo"}));
    // The callbacks carry no data. The getters fetch the records afterwards, and they must still
    // be there once both callbacks have run.
    uint8_t ifNo = 0, node = 0, bytes[8], len = 0;
    uint16_t cobId = 0;
    EXPECT_EQ(Quorra_GetEMCYData(&ifNo, &node, bytes), RES_OK);
    EXPECT_EQ(Quorra_GetMasterRxPDOEvent(&ifNo, &cobId, &len, bytes), RES_OK);
    EXPECT_EQ(Bytes(bytes, bytes + len), (Bytes{1, 2, 3}));
}

// A module of another kind in the slot.
class OtherModule final : public backplane::SlotModule {
  public:
    uint16_t Kind() const override { return SABLE_KIND_DEVICENET_MASTER; }
    std::string Name() const override { return SABLE_MODEL_DEVICENET_MASTER " other"; }
    uint32_t DpramSize() const override { return 8192; }
    // Commands are dropped without a reply; the test needs this module only for its presence and
    // its kind.
    void OnCommand(std::span<const uint8_t>, backplane::ModuleHost&) override {}
};

TEST_F(QuorraEvents, CheckOfARemovedOrReplacedModuleReportsTheSlotGone) {
    // Without the event thread the test makes the only checks, so each result below belongs to its
    // own call.
    StartMasterWithoutEventThread();
    uint8_t flags = 0xEE;
    // The null pointer is refused while the right module is still in the slot, so this result has
    // nothing to do with the port.
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, nullptr, 0), RES_INVALID_ARGUMENT);
    backplane::InsertModule(kSlot, std::make_shared<OtherModule>());
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_INVALID_PORT);
    backplane::RemoveModule(kSlot);
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_INVALID_PORT);
    // The flags are cleared from 0xEE even though the call failed, so a caller that ignores the
    // result does not act on old events.
    EXPECT_EQ(flags, 0);
    // A slot that was never started gives a different code from one whose module has gone.
    EXPECT_EQ(Quorra_CheckNetworkEvent(3, &flags, 0), RES_NOT_INITIALISED);
}

TEST_F(QuorraEvents, EventAreaThatStaysBusyIsReadAfterItsLooks) {
    StartMasterWithoutEventThread();
    module->HoldEventAreaBusy(true);
    uint8_t flags = 0xEE;
    // A busy byte that stays set does not make the check fail. It stops waiting and reads the area
    // anyway, finds no events and reports RES_NO_DATA; the request byte at 6001 must be lowered
    // again all the same.
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_NO_DATA);
    EXPECT_EQ(DpramByte(6001), 0);
}

TEST_F(QuorraEvents, FailedAccessesOfTheEventAreaLowerTheRequestByteAndLeaveTheEvents) {
    StartMasterWithoutEventThread();
    ASSERT_EQ(Quorra_AddNode(kSlot, kNode, 0, 0, 0, 1), RES_OK);
    ASSERT_TRUE(module->Firmware()->RaiseEmcy(kNode, {1, 0, 0, 0, 0, 0, 0, 0}));
    // Bit 0x20 of byte 6002 says that an EMCY event is waiting. As no event thread runs, it stays
    // set until a check takes the event.
    ASSERT_TRUE(WaitFor([&] { return (DpramByte(6002) & 0x20) != 0; }));
    struct Case {
        backplane::DriverCall call;
        uint16_t driverCode;
        uint16_t result;
    } cases[] = {
        // Raising the request byte: the driver's code, mapped.
        {backplane::DriverCall::DpramWriteByte, backplane::kMailboxFull, RES_MAILBOX_FULL},
        // Reading the busy byte, and the records.
        {backplane::DriverCall::DpramReadByte, 99, RES_TIMEOUT},
        {backplane::DriverCall::DpramReadMultiByte, 99, RES_TIMEOUT},
    };
    // The cases follow the steps of a check: raise the request byte, read the busy byte, read the
    // records. Each fault wears off within its own case, as the check after the loop succeeds
    // without lifting one.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        backplane::FailCalls(kSlot, c.call, c.driverCode, 1);
        uint8_t flags = 0xEE;
        EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), c.result);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(DpramByte(6001), 0);
        EXPECT_NE(DpramByte(6002) & 0x20, 0);  // the events are still the module's
    }
    uint8_t flags = 0;
    // After three failed checks the event is still delivered, so a failure delays events but does
    // not lose them.
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_OK);
    EXPECT_NE(flags & 0x20, 0);
    uint8_t ifNo = 0, node = 0, bytes[8];
    EXPECT_EQ(Quorra_GetEMCYData(&ifNo, &node, bytes), RES_OK);
}

TEST_F(QuorraBootUp, CallbackSurvivesShutdownAndFiresAfterTheNextInit) {
    StartMaster();
    ASSERT_EQ(Quorra_InstallBootUpISR(kSlot, &OnBootUp), RES_OK);
    // A second install reports success but does not replace the first callback, so "other bootup"
    // must not appear in the order below.
    ASSERT_EQ(Quorra_InstallBootUpISR(kSlot, &OnOtherBootUp), RES_OK);  // the first stays
    ASSERT_EQ(Quorra_InstallEMCYISR(kSlot, &OnEmcy), RES_OK);
    // The shutdown removes the EMCY callback but keeps the boot-up callback. Neither is installed
    // again after the next start.
    ASSERT_EQ(Quorra_ShutdownMaster(kSlot), RES_OK);
    StartMaster();
    {
        auto fw = module->Firmware();
        ASSERT_TRUE(fw->NodeBoots(kNode));
        ASSERT_TRUE(fw->RaiseEmcy(kNode, {1, 0, 0, 0, 0, 0, 0, 0}));
    }
    ASSERT_TRUE(WaitFor([] { return !Order().empty(); }));
    uint8_t ifNo = 0, node = 0;
    // Fetching the record may take several tries, since the callback and the record are seen from
    // a different thread.
    ASSERT_TRUE(WaitFor([&] { return Quorra_GetBootUpNodeAfterAdd(&ifNo, &node) == RES_OK; }));
    EXPECT_EQ(ifNo, kSlot);
    EXPECT_EQ(node, kNode);
    // The EMCY event has come in the same batch, and its callback was removed by the shutdown.
    uint8_t bytes[8];
    EXPECT_EQ(Quorra_GetEMCYData(&ifNo, &node, bytes), RES_OK);
    // The EMCY record has just been fetched, so the event did arrive; the missing "emcy" entry
    // means that its callback is gone and not that it is late.
    EXPECT_EQ(Order(), (std::vector<std::string>{"bootup"}));
    // The callback outlives a shutdown, so it has to be removed by hand or it would remain
    // installed after this test.
    EXPECT_EQ(Quorra_RemoveBootUpISR(kSlot), RES_OK);
}

TEST_F(QuorraBootUp, BootUpsOfTwoSlotsAreTakenOldestFirst) {
    auto other = InsertModule(5);
    StartMaster();
    StartMaster(5);
    module->Firmware()->NodeBoots(kNode);
    // Waits until the event thread has taken the first slot's event: nothing pending in the
    // firmware and the flag byte at 0. Without this, the order of the two boot-ups would depend on
    // which slot is served first.
    ASSERT_TRUE(
        WaitFor([&] { return module->Firmware()->PendingEvents() == 0 && DpramByte(6002) == 0; }));
    other->Firmware()->NodeBoots(kNode);
    ASSERT_TRUE(WaitFor(
        [&] { return other->Firmware()->PendingEvents() == 0 && DpramByte(6002, 5) == 0; }));
    // The add of each node also booted it: both slots' records come twice, in order.
    std::vector<int> slots;
    uint8_t ifNo = 0, node = 0;
    // Takes records until none is left. The adds have left earlier ones in front, so the checks
    // below look at the last two, which come from the explicit boots.
    while (Quorra_GetBootUpNodeAfterAdd(&ifNo, &node) == RES_OK) {
        EXPECT_EQ(node, kNode);
        slots.push_back(ifNo);
    }
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots.back(), 5);
    EXPECT_EQ(slots[slots.size() - 2], kSlot);
    EXPECT_EQ(Quorra_GetBootUpNodeAfterAdd(&ifNo, &node), RES_NO_DATA);
}

TEST_F(QuorraBootUp, BootUpRecordsOutliveTheShutdownOfTheirSlot) {
    StartMaster();
    module->Firmware()->NodeBoots(kNode);
    // The record must have left the module before the shutdown; otherwise the test would depend on
    // whether the event thread was quick enough.
    ASSERT_TRUE(
        WaitFor([&] { return module->Firmware()->PendingEvents() == 0 && DpramByte(6002) == 0; }));
    ASSERT_EQ(Quorra_ShutdownMaster(kSlot), RES_OK);
    // The getter names the slot even though it is shut down.
    uint8_t ifNo = 0, node = 0;
    EXPECT_EQ(Quorra_GetBootUpNodeAfterAdd(&ifNo, &node), RES_OK);
    EXPECT_EQ(ifNo, kSlot);
    EXPECT_EQ(node, kNode);
}

TEST_F(QuorraBootUp, MasterSendsItsOwnBootUpMessageBlockingAndNot) {
    StartMaster();
    EXPECT_EQ(Quorra_MasterSendBootupMsg(kSlot, 1), RES_OK);
    EXPECT_EQ(module->Firmware()->MasterBootUpsSent(), 1u);
    // Command 0x49 is slowed down so that the second non-blocking call finds the first one still
    // under way.
    module->Firmware()->SetCommandDuration(0x49, 200);
    // A non-blocking send is driven by repeating the call: RES_SENT when it starts, RES_PENDING
    // while it runs, then its final result.
    EXPECT_EQ(Quorra_MasterSendBootupMsg(kSlot, 0), RES_SENT);
    EXPECT_EQ(Quorra_MasterSendBootupMsg(kSlot, 0), RES_PENDING);
    uint16_t r = RES_PENDING;
    ASSERT_TRUE(WaitFor([&] {
        r = Quorra_MasterSendBootupMsg(kSlot, 0);
        return r != RES_PENDING;
    }));
    EXPECT_EQ(r, RES_OK);
    // One blocking and one non-blocking send make two. The repeated calls asked for the result and
    // sent nothing more.
    EXPECT_EQ(module->Firmware()->MasterBootUpsSent(), 2u);
    EXPECT_EQ(Quorra_MasterSendBootupMsg(4, 1), RES_NOT_INITIALISED);
}

// Nodes 1 and 2 with transmit PDOs 0x181 and 0x182 (two data bytes each), operational; the
// module keeps them in records 0 and 1.
class QuorraPdoArea : public QuorraWorld {
  protected:
    // Reads `ids` (0x181 first: record 0) until its first PDO has arrived, then holds record 0
    // busy, as the module does while it writes into it, and waits for its busy byte.
    void HoldRecordZeroBusyAfterAFirstRead(const uint16_t (&ids)[2], uint8_t (&lengths)[2],
                                           uint8_t (&all)[16]) {
        // A length of 2 proves that the record map has arrived and that record 0 holds data; a
        // call that returns RES_OK alone does not, since unmapped IDs also give RES_OK. A failed
        // assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitFor([&] {
            return Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all) == RES_OK &&
                   lengths[0] == 2;
        }));
        // Records are 11 bytes long and start at 2 + 11 * n: a busy byte, a lock byte, the length
        // and eight data bytes. For record 0 the busy byte is at 2 and the lock byte at 3.
        module->HoldPdoRecordBusy(0x181, true);
        ASSERT_TRUE(WaitFor([&] { return DpramByte(2) != 0; }));  // record 0's busy byte
    }
    void SetUpPdos() {
        {
            // The objects are defined in the nodes' dictionaries before the master starts, because
            // the PDOs installed below map them. The block ends the use of this handle before the
            // master's calls begin.
            auto fw = module->Firmware();
            for (uint8_t node : {1, 2}) {
                fw->AttachNode(node).Dictionary().DefineNumber(
                    0x6000, 1, sim::datatype::kUnsigned16, sim::AccessType::ReadWriteInput, 0,
                    true);
            }
        }
        ASSERT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
        // A CANopen mapping entry: index 0x6000, subindex 1, 0x10 = 16 bits. That is why each PDO
        // carries two data bytes.
        const uint32_t mapping[] = {0x60000110};
        for (uint8_t node : {1, 2}) {
            ASSERT_EQ(Quorra_AddNode(kSlot, node, 0, 0, 0, 1), RES_OK);
            ASSERT_EQ(Quorra_InstallPDO_List(kSlot, node, static_cast<uint16_t>(0x180 + node), 1, 1,
                                             254, 0, 1, mapping, 1),
                      RES_OK);
            // NMT command 0x01 starts the node; PDOs are exchanged only in the operational state.
            ASSERT_EQ(Quorra_NMTChangeState(kSlot, node, 0x01, 1), RES_OK);
        }
        auto fw = module->Firmware();
        ASSERT_TRUE(fw->SetPdoData(0x181, Bytes{0x11, 0x12}));
        ASSERT_TRUE(fw->SetPdoData(0x182, Bytes{0x21, 0x22}));
    }
};

TEST_F(QuorraPdoArea, RecordsOfMappedCobIdsAndZeroLengthsForTheOthers) {
    SetUpPdos();
    // 0x281 is a possible COB-ID without a PDO here, and 0x900 lies above the 11-bit range that
    // ends at 0x7FF. Both must give length 0 without disturbing their neighbours.
    const uint16_t ids[] = {0x181, 0x281, 0x182, 0x900};
    uint8_t lengths[4] = {9, 9, 9, 9};
    uint8_t all[32] = {};
    ASSERT_TRUE(WaitFor([&] {
        return Quorra_GetMultiPDOData_Fast(kSlot, 4, ids, lengths, all) == RES_OK &&
               lengths[0] == 2 && lengths[2] == 2;
    }));
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(lengths[3], 0);
    EXPECT_EQ(Bytes(all, all + 2), (Bytes{0x11, 0x12}));
    // Each ID owns eight bytes of the output at its own position in the request, so the third one
    // starts at 2 * 8 = 16, whether or not the second was found.
    EXPECT_EQ(Bytes(all + 16, all + 18), (Bytes{0x21, 0x22}));
    EXPECT_EQ(module->RecordOf(0x181), 0);
    EXPECT_EQ(module->RecordOf(0x182), 1);
    EXPECT_EQ(DpramByte(1), 0);  // the area request byte is down again
    // With a count of 0 the pointers are not needed and may be null; with a count of 1 a null
    // pointer is refused.
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(kSlot, 0, nullptr, nullptr, nullptr), RES_OK);
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(kSlot, 1, nullptr, lengths, all), RES_INVALID_ARGUMENT);
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(3, 1, ids, lengths, all), RES_NOT_INITIALISED);
}

TEST_F(QuorraPdoArea, RecordWhoseBusyByteStaysSetTimesOutAndIsUnlocked) {
    SetUpPdos();
    const uint16_t ids[] = {0x181, 0x182};
    uint8_t lengths[2] = {}, all[16] = {};
    ASSERT_NO_FATAL_FAILURE(HoldRecordZeroBusyAfterAFirstRead(ids, lengths, all));
    // Shortened only now, so that the setup and the first read still had the normal time limit.
    Quorra_SetFunctionTimeout(kSlot, 100);
    lengths[0] = 0x77;
    // One record that stays busy makes the whole call report a time-out, but it must still release
    // that record's lock and the area request byte, as checked below.
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all), RES_TIMEOUT);
    EXPECT_EQ(lengths[0], 0x77);  // not read: left as it was
    EXPECT_EQ(lengths[1], 2);
    EXPECT_EQ(DpramByte(2 + 1), 0);  // record 0's lock byte
    EXPECT_EQ(DpramByte(1), 0);      // the area request byte
}

TEST_F(QuorraPdoArea, RecordThatComesFreeDuringTheReadIsTakenOnALaterPass) {
    SetUpPdos();
    const uint16_t ids[] = {0x181, 0x182};
    uint8_t lengths[2] = {}, all[16] = {};
    // The module is in the middle of writing new data into record 0 when the read begins.
    ASSERT_NO_FATAL_FAILURE(HoldRecordZeroBusyAfterAFirstRead(ids, lengths, all));
    ASSERT_TRUE(module->Firmware()->SetPdoData(0x181, Bytes{0x31, 0x32}));
    // Long enough that the read ends because the record comes free and not because its time runs
    // out.
    Quorra_SetFunctionTimeout(kSlot, 30000);
    std::atomic<uint16_t> result{0xFFFF};
    std::thread reader([&] { result = Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all); });
    // The reader has locked record 0 and looks at its busy byte pass after pass.
    const bool locked = WaitFor([&] { return DpramByte(2 + 1) != 0; });
    module->HoldPdoRecordBusy(0x181, false);
    reader.join();
    ASSERT_TRUE(locked);
    EXPECT_EQ(result.load(), RES_OK);
    // The read has to deliver the data set while the record was busy, not the 0x11, 0x12 of the
    // first read.
    EXPECT_EQ(Bytes(all, all + lengths[0]), (Bytes{0x31, 0x32}));
    EXPECT_EQ(Bytes(all + 8, all + 8 + lengths[1]), (Bytes{0x21, 0x22}));
    EXPECT_EQ(DpramByte(2 + 1), 0);  // record 0's lock byte
    EXPECT_EQ(DpramByte(1), 0);      // the area request byte
}

TEST_F(QuorraPdoArea, BeforeAnyMapMessageEveryLengthIsZero) {
    // Set before the PDOs are installed, since installing them is what makes the module send its
    // map.
    module->SuppressPdoRecordMaps(true);
    SetUpPdos();
    // Waits until the module has given the second PDO a record. The zero lengths then come from
    // the missing map message and not from missing records.
    ASSERT_TRUE(WaitFor([&] { return module->RecordOf(0x182).has_value(); }));
    const uint16_t ids[] = {0x181, 0x182};
    uint8_t lengths[2] = {9, 9}, all[16] = {};
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all), RES_OK);
    EXPECT_EQ(lengths[0], 0);
    EXPECT_EQ(lengths[1], 0);
}

TEST_F(QuorraFastPdo, MapMessageReplacesTheWholeMapOfTheSlot) {
    StartMaster();
    // Records 5 and 6 hold three and one data bytes.
    backplane::PokeDpram(kSlot, 2 + 11 * 5, {0, 0, 3, 0xA1, 0xA2, 0xA3});
    backplane::PokeDpram(kSlot, 2 + 11 * 6, {0, 0, 1, 0xB1});
    // Bytes 1 and 2 of the message are the first record number and the COB-IDs follow from byte 4,
    // low byte first. Consecutive IDs take consecutive records, so the next message puts 0x201 in
    // record 5 and 0x202 in record 6.
    module->InjectMessage({0x28, 0x00, 0x00, 0x00, 0x81, 0x01});  // 0x181 -> record 0
    module->InjectMessage({0x28, 0x05, 0x00, 0x00, 0x01, 0x02, 0x02, 0x02, 0xFF, 0x7F});
    const uint16_t ids[] = {0x201, 0x202, 0x181};
    uint8_t lengths[3] = {}, all[24] = {};
    // The wait also asks for 0x181 to be gone. It was named only in the first message, so a map
    // that merged the two would keep it.
    ASSERT_TRUE(WaitFor([&] {
        return Quorra_GetMultiPDOData_Fast(kSlot, 3, ids, lengths, all) == RES_OK &&
               lengths[0] == 3 && lengths[2] == 0;
    }));
    EXPECT_EQ(lengths[1], 1);
    EXPECT_EQ(Bytes(all, all + 3), (Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(all[8], 0xB1);
}

TEST_F(QuorraFastPdo, RecordNumbersBeyondTheSixteenBitOffsetsAreNotMapped) {
    StartMaster();
    // Record 0 holds one data byte; at offset 100 lie bytes that look like a record of three.
    backplane::PokeDpram(kSlot, 2, {0, 0, 1, 0xB1});
    // If the offset were cut to 16 bits, 0x201 would seem to have this record, with length 3 and
    // 0xC1 as its first byte.
    backplane::PokeDpram(kSlot, 100, {0, 0, 3, 0xC1, 0xC2, 0xC3});
    const uint16_t ids[] = {0x181, 0x201};
    uint8_t lengths[2] = {}, all[16] = {};
    module->InjectMessage({0x28, 0x00, 0x00, 0x00, 0x81, 0x01});  // 0x181 -> record 0
    // The first map has to be seen working, so that the later length of 0 for 0x181 proves that
    // the second message was handled.
    ASSERT_TRUE(WaitFor([&] {
        return Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all) == RES_OK &&
               lengths[0] == 1;
    }));
    // Record 29798 would start at 2 + 11 * 29798, which a 16-bit offset holds only wrapped
    // round, as 100.
    module->InjectMessage({0x28, 0x66, 0x74, 0x00, 0x01, 0x02});  // 0x201 -> record 29798
    ASSERT_TRUE(WaitFor([&] {  // the new map has replaced the old one
        return Quorra_GetMultiPDOData_Fast(kSlot, 2, ids, lengths, all) == RES_OK &&
               lengths[0] == 0;
    }));
    // 2 + 11 * 29798 is 327780, and less 5 * 65536 that leaves 100. A length of 0 shows that the
    // record was left out of the map instead of being read there.
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(all[8], 0);
}

TEST_F(QuorraFastPdo, ShutdownForgetsThePdoRecordMap) {
    StartMaster();
    backplane::PokeDpram(kSlot, 2, {0, 0, 1, 0xB1});
    module->InjectMessage({0x28, 0x00, 0x00, 0x00, 0x81, 0x01});  // 0x181 -> record 0
    const uint16_t ids[] = {0x181};
    uint8_t lengths[1] = {}, all[8] = {};
    ASSERT_TRUE(WaitFor([&] {
        return Quorra_GetMultiPDOData_Fast(kSlot, 1, ids, lengths, all) == RES_OK &&
               lengths[0] == 1;
    }));
    ASSERT_EQ(Quorra_ShutdownMaster(kSlot), RES_OK);
    StartMaster();  // the module has no PDO installed: it sends no new map
    // Record 0 is filled again after the restart, so a map that had survived would give a length
    // of 1.
    backplane::PokeDpram(kSlot, 2, {0, 0, 1, 0xB1});
    // Starts at 9 so that the 0 has to be written by the call.
    lengths[0] = 9;
    EXPECT_EQ(Quorra_GetMultiPDOData_Fast(kSlot, 1, ids, lengths, all), RES_OK);
    EXPECT_EQ(lengths[0], 0);
}

TEST_F(QuorraFastPdo, FastWriteSendsThePdoWriteRequestWithoutWaitingForItsReply) {
    {
        auto fw = module->Firmware();
        fw->Node(kNode)->Dictionary().DefineNumber(0x6200, 1, sim::datatype::kUnsigned8,
                                                   sim::AccessType::ReadWriteOutput, 0, true);
    }
    StartMaster();
    // Index 0x6200, subindex 1, 8 bits: a PDO with one data byte.
    const uint32_t mapping[] = {0x62000108};
    ASSERT_EQ(Quorra_InstallPDO_List(kSlot, kNode, 0x205, 0, 1, 255, 0, 1, mapping, 1), RES_OK);
    ASSERT_EQ(Quorra_NMTChangeState(kSlot, kNode, 0x01, 1), RES_OK);
    // Discards the requests of the setup, so the comparison below sees nothing but the fast write.
    module->TakeRequests();
    const uint8_t out[] = {0x5A};
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 1, out), RES_OK);
    // After the command byte 0x30 the request holds the call's arguments in order: COB-ID 0x205
    // low byte first, 0, the length 1 and the data byte.
    EXPECT_EQ(module->TakeRequests(), (std::vector<Bytes>{{0x30, 0x05, 0x02, 0x00, 0x01, 0x5A}}));
    // The call returns before the firmware has handled the request, so its effect has to be waited
    // for.
    EXPECT_TRUE(WaitFor([&] { return module->Firmware()->LastWrittenPdo(0x205).has_value(); }));
    // One byte more than a CAN frame can carry, so the length is refused.
    const uint8_t nine[9] = {};
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 9, nine), RES_INVALID_LENGTH);
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 1, nullptr), RES_INVALID_ARGUMENT);
    EXPECT_EQ(Quorra_PDOWrite_Fast(3, 0x205, 0, 1, out), RES_NOT_INITIALISED);
    // A blocking PDOWrite still works beside it.
    EXPECT_EQ(Quorra_PDOWrite(kSlot, 0x205, 0, 1, out, 1), RES_OK);
}

}  // namespace
}  // namespace quorra_test
