// The driver over libraries in memory: opening on demand, the list of opened boards, read groups
// and value records, written values, and each back-end's calls with their arguments.
#include "hmidriver/driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/calder/fake_libraries.h"

namespace calder_test {
namespace {

using namespace fieldbus::calder;
using Calls = std::vector<std::string>;

struct DriverTest : ::testing::Test {
    // The fake libraries keep their journal and queued answers outside the fixture, so without
    // this reset a case would see what an earlier one left.
    void SetUp() override { ResetFake(); }

    // Returns the code of the start step alone; the values stay in the driver until Records
    // fetches them.
    int32_t Read(const char* header, std::vector<const char*> addresses) {
        return driver.ReadGroupStart(header, addresses);
    }
    // Fills in the value alone and leaves the rest of the record, its kind included, at zero.
    int32_t WriteInteger(const char* header, const char* address, int32_t v) {
        std::array<uint8_t, kRecordSize> record{};
        std::memcpy(record.data() + kRecordValueOffset, &v, sizeof v);
        return driver.WriteItemStart(header, address, record.data());
    }
    int32_t WriteText(const char* header, const char* address, const char* text) {
        std::array<uint8_t, kRecordSize> record{};
        // Copies the terminating zero too; the text and its terminator must fit between the value
        // offset and the end of the record.
        std::memcpy(record.data() + kRecordValueOffset, text, std::strlen(text) + 1);
        return driver.WriteItemStart(header, address, record.data());
    }
    std::vector<uint8_t> Records(size_t count) {
        // The 0xEE filling exposes bytes that Finish leaves unwritten: a value expected to be 0
        // would then read as 0xEEEEEEEE. The finish code goes to lastFinish, which the next call
        // overwrites.
        std::vector<uint8_t> records(count * kRecordSize, 0xEE);
        lastFinish = driver.ReadGroupFinish(records);
        return records;
    }
    static int32_t IntegerOf(const std::vector<uint8_t>& records, size_t i) {
        int32_t v = 0;
        std::memcpy(&v, records.data() + i * kRecordSize + kRecordValueOffset, sizeof v);
        return v;
    }
    static std::string TextOf(const std::vector<uint8_t>& records, size_t i) {
        return reinterpret_cast<const char*>(records.data() + i * kRecordSize + kRecordValueOffset);
    }
    // The kind is the first four bytes of a record; the cases below expect 1 for integer, 2 for
    // real and 3 for text.
    static int32_t KindOf(const std::vector<uint8_t>& records, size_t i) {
        int32_t v = 0;
        std::memcpy(&v, records.data() + i * kRecordSize, sizeof v);
        return v;
    }

    Driver driver{FakeLibraries()};
    int32_t lastFinish = 0;
};

TEST_F(DriverTest, AnUnknownHeaderFailsAndLeavesRealRecords) {
    EXPECT_EQ(Read("Nothing:1", {"1:0:0"}), kErrUnknownBoard);
    // SableW passes IsValidHeaderName in a later case, yet it can't be read: a valid name doesn't
    // imply a board that opens.
    EXPECT_EQ(Read("SableW:1", {"1:0:0"}), kErrUnknownBoard);
    EXPECT_EQ(WriteInteger("Nothing", "1:0:0", 1), kErrUnknownBoard);
    EXPECT_TRUE(Fake().calls.empty());
    const auto records = Records(1);
    EXPECT_EQ(lastFinish, kOk);
    EXPECT_EQ(KindOf(records, 0), 2);
}

TEST_F(DriverTest, FinishBeforeAnyHeaderFailsWith33) {
    // Finish takes the value kind from the last header. Even an unknown header supplies one, as
    // the case above shows, but a new driver has none.
    Records(1);
    EXPECT_EQ(lastFinish, kErrNoValueKind);
}

TEST_F(DriverTest, TypesAndValidHeaderNames) {
    EXPECT_EQ(driver.GetType("Marlow:3"), ValueKind::Integer);
    EXPECT_EQ(driver.GetType("Lorca"), ValueKind::Text);
    EXPECT_EQ(driver.GetType("KestrelPM:1"), ValueKind::Real);
    // An unknown name falls back to Real, which is why the records after a failed header have kind
    // 2.
    EXPECT_EQ(driver.GetType("Unknown:1"), ValueKind::Real);
    EXPECT_TRUE(driver.IsValidHeaderName("SableW:1"));
    EXPECT_TRUE(driver.IsValidHeaderName("Vantor2:1:4"));
    EXPECT_FALSE(driver.IsValidHeaderName("Vantor3:1"));
}

TEST_F(DriverTest, ABoardOpensOnceAndIsListedInOpeningOrder) {
    Fake().readData = {1, 2, 3, 4};
    // The second read of Tessel 4 finds the board open, so two ActiveModule calls serve three
    // reads. Boards are identified by kind and number together.
    EXPECT_EQ(Read("Tessel:4", {"0:10:1:2"}), kOk);
    EXPECT_EQ(Read("Tessel:4", {"0:10:1:2"}), kOk);
    EXPECT_EQ(Read("Orrin:2", {"0:10:1:2"}), kOk);
    EXPECT_EQ(CallsOf("ActiveModule"), (Calls{"ActiveModule 4", "ActiveModule 2"}));
    ASSERT_EQ(driver.Boards().Count(), 2u);
    EXPECT_EQ(driver.Boards().At(0), (BoardId{BoardKind::Tessel, 4}));
    EXPECT_EQ(driver.Boards().At(1), (BoardId{BoardKind::Orrin, 2}));

    driver.Close();
    // Close goes through the list in opening order.
    EXPECT_EQ(CallsOf("CloseModule"), (Calls{"CloseModule 4", "CloseModule 2"}));
    EXPECT_EQ(driver.Boards().Count(), 2u);  // the list stays until UDrvOpen
    // A closed board opens again at its next use (and is not listed twice).
    EXPECT_EQ(Read("Tessel:4", {"0:10:1:2"}), kOk);
    EXPECT_EQ(CallsOf("ActiveModule").size(), 3u);
    EXPECT_EQ(driver.Boards().Count(), 2u);

    char version[64];
    driver.Open(version);
    EXPECT_STREQ(version, "v1.02 (Varnholt CAN Series Driver)");
    // Open empties the list and the open flags with it, so a board used before counts as new.
    EXPECT_EQ(driver.Boards().Count(), 0u);
    EXPECT_FALSE(driver.Boards().IsOpen({BoardKind::Tessel, 4}));
}

TEST_F(DriverTest, AFailedOpenLeavesTheBoardClosedButListedOnceItsFirstStepSucceeded) {
    // Answer queues return codes for one library call, used up in order; once the queue is empty
    // the call succeeds again. Here the first step fails, so the board never enters the list.
    Answer("ActiveModule", {7});
    EXPECT_EQ(Read("Tessel:1", {"0:10:1:1"}), 7);
    EXPECT_EQ(driver.Boards().Count(), 0u);

    // Now ActiveModule succeeds and a later step fails. The board is already listed, so the driver
    // has to close it again, or the module would stay active while the driver takes it for closed.
    Answer("StartAllDevice", {0x55});
    EXPECT_EQ(Read("Tessel:1", {"0:10:1:1"}), 0x55);
    EXPECT_EQ(CallsOf("CloseModule"), (Calls{"CloseModule 1"}));  // closed again at once
    EXPECT_EQ(driver.Boards().Count(), 1u);
    EXPECT_FALSE(driver.Boards().IsOpen({BoardKind::Tessel, 1}));

    EXPECT_EQ(Read("Tessel:1", {"0:10:1:1"}), kOk);
    EXPECT_TRUE(driver.Boards().IsOpen({BoardKind::Tessel, 1}));
    // Still one entry: the retry reuses the one left by the failed open.
    EXPECT_EQ(driver.Boards().Count(), 1u);
}

TEST_F(DriverTest, DevicenetOpenRereadsTheMasterStatusAndWaitsForTheDevices) {
    Answer("GetMasterStatus", {3, 3, 0});
    EXPECT_EQ(Read("Tessel:1", {"0:10:1:1"}), kOk);
    EXPECT_EQ(CallsOf("GetMasterStatus").size(), 3u);
    // The first re-reading follows at once, so the pauses number two fewer than the readings:
    // three readings give one pause of 200 ms. The 2000 ms follow the start of the devices.
    EXPECT_EQ(Fake().sleptMs, 200u + 2000u);  // one pause between re-readings, then the start

    ResetFake();
    // A status that never clears ends the wait after 32 readings, with 30 pauses. The last status,
    // 9, becomes the error, and the devices are not started.
    Answer("GetMasterStatus", std::vector<uint16_t>(32, 9));
    EXPECT_EQ(Read("Orrin:1", {"0:10:1:1"}), 9);
    EXPECT_EQ(CallsOf("GetMasterStatus").size(), 32u);
    EXPECT_EQ(Fake().sleptMs, 30u * 200u);
    EXPECT_TRUE(CallsOf("StartAllDevice").empty());
}

TEST_F(DriverTest, DevicenetItemsAreBytesOfTheSlavesData) {
    Fake().readData = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    Fake().readLength = 6;
    // An address is offset, slave in hex, connection and byte count. Fields left empty keep the
    // previous item's values, so "5::::" means offset 5, slave 0x11, four bytes. The last item
    // asks for five bytes, more than an integer holds, and is refused without a library call.
    EXPECT_EQ(Read("Tessel:1", {"1:10:7:3", "0:11:2:4", "5::::", "2:10:1:5"}), kErrAddress);
    // Slaves 0x10 and 0x11 appear as 16 and 17. The 7 in the first address doesn't reach the
    // library; the call carries connection 1.
    EXPECT_EQ(CallsOf("ReadInputData"),
              (Calls{"ReadInputData 1 16 1", "ReadInputData 1 17 1", "ReadInputData 1 17 1"}));
    const auto records = Records(3);
    // Three bytes from offset 1 are 20 30 40, and the lowest offset becomes the lowest byte.
    EXPECT_EQ(IntegerOf(records, 0), 0x403020);
    EXPECT_EQ(IntegerOf(records, 1), 0x40302010);
    EXPECT_EQ(IntegerOf(records, 2), 0x60);  // offset 5, four bytes: the rest is zero
    EXPECT_EQ(driver.Address().f3, 1);       // set to the polled connection

    Fake().calls.clear();
    // The library writes a slave's output as a whole, so the driver reads it back, replaces bytes
    // 2 and 3 with EF BE and writes all six. Without the readback the other four bytes would be
    // lost.
    EXPECT_EQ(WriteInteger("Tessel:1", "2:10:1:2", 0x0000BEEF), kOk);
    EXPECT_EQ(CallsOf("ReadbackOutputData"), (Calls{"ReadbackOutputData 1 16 1"}));
    EXPECT_EQ(CallsOf("WriteOutputData"), (Calls{"WriteOutputData 1 16 1 6"}));
    EXPECT_EQ(Fake().lastWritten, (std::vector<uint8_t>{0x10, 0x20, 0xEF, 0xBE, 0x50, 0x60}));
    EXPECT_EQ(WriteInteger("Tessel:1", "2:10:1:5", 1), kErrAddress);
}

TEST_F(DriverTest, AFailingThirdItemKeepsTheFirstTwoValues) {
    Fake().readData = {1, 2};
    // Two reads succeed and the third fails with 0x2E, which ends the group.
    Answer("ReadInputData", {0, 0, 0x2E});
    EXPECT_EQ(Read("Tessel:1", {"0:10:1:1", "1:10:1:1", "0:10:1:1", "0:10:1:1"}), 0x2E);
    EXPECT_EQ(CallsOf("ReadInputData").size(), 3u);  // the fourth item is not read
    const auto records = Records(4);
    // The failure is reported by the start step alone. Finish still succeeds and fills the records
    // not read with an integer 0, so a caller must check the start code to tell them from real
    // zeros.
    EXPECT_EQ(lastFinish, kOk);
    EXPECT_EQ(IntegerOf(records, 0), 1);
    EXPECT_EQ(IntegerOf(records, 1), 2);
    EXPECT_EQ(IntegerOf(records, 2), 0);
    EXPECT_EQ(IntegerOf(records, 3), 0);
    EXPECT_EQ(KindOf(records, 3), 1);
}

TEST_F(DriverTest, CanopenOpenTakesTheBitRateFromTheFirstParameter) {
    // The order of the cases matters, as they share one driver: board 11 takes over the 3 of board
    // 10, and boards 12 and 13 keep the word 3 it left. New board numbers force a new open in each
    // case. The baud code is the index less one, so index 6 gives 5.
    struct Case {
        const char* header;
        int baud;
        int word;
    } cases[] = {{"Marlow:3:1", 0, 15},   {"Marlow:4:2", 1, 7},   {"Marlow:5:3", 2, 3},
                 {"Marlow:6:4", 3, 1},    {"Marlow:7:5", 4, 1},   {"Marlow:8:6", 5, 0},
                 {"Marlow:9:8", 7, 0},    {"Marlow:10:3", 2, 3},  {"Marlow:11", 2, 3},
                 {"Marlow:12:h", 255, 3}, {"Marlow:13:0", 255, 3}};
    // "Marlow:11" has no parameters: those of the previous header stay. A raw 0 ("h") or index 0
    // less one is 255, which leaves the AddNode word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Fake().calls.clear();
        ASSERT_EQ(Read(c.header, {"0:181:1:1"}), kOk);
        const auto board = std::to_string(driver.Header().board);
        EXPECT_EQ(CallsOf("InitMaster"),
                  (Calls{"InitMaster " + board + " 0 " + std::to_string(c.baud) + " 1"}));
        EXPECT_EQ(CallsOf("AddNode"),
                  (Calls{"AddNode " + board + " 1 2 " + std::to_string(c.word) + " 200 1"}));
    }
}

TEST_F(DriverTest, CanopenNodesAndPdosAreSetUpOncePerKey) {
    Fake().readData = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Offset 2 and two bytes pick 33 44 out of the eight bytes of the PDO, which gives 0x4433.
    ASSERT_EQ(Read("Marlow:3:6", {"2:181:1:2"}), kOk);
    // The calls show numbers in decimal: 385 is COB-ID 0x181, and 1610612800 is 0x60000040, the
    // mapping entry for object 0x6000, subindex 0, 64 bits.
    EXPECT_EQ(Fake().calls,
              (Calls{"InitMaster 3 0 5 1", "AddNode 3 1 2 0 200 1", "NMTChangeState 3 1 1 1",
                     "InstallPDO_List 3 1 385 1 1 255 0 1 1610612800 1", "PDORemote 3 385 1"}));
    EXPECT_EQ(IntegerOf(Records(1), 0), 0x4433);

    // Same key: no set-up. Another key: AddNode again (10 is taken as added), PDO number 2.
    Fake().calls.clear();
    // The first item's key is known and calls no AddNode, so the queued 10 goes to the second
    // item.
    Answer("AddNode", {10});
    ASSERT_EQ(Read("Marlow:3", {"0:181:1:1", "0:182:1:4"}), kOk);
    EXPECT_EQ(Fake().calls,
              (Calls{"PDORemote 3 385 1", "AddNode 3 1 2 0 200 1", "NMTChangeState 3 1 1 1",
                     "InstallPDO_List 3 1 386 1 2 255 0 1 1610612800 1", "PDORemote 3 386 1"}));

    // A refused AddNode fails the item and is tried again next time.
    Fake().calls.clear();
    // Unlike 10, code 35 is a failure. The key must not be marked as set up then, or the second
    // read would skip AddNode and use a node that was never added.
    Answer("AddNode", {35});
    EXPECT_EQ(Read("Marlow:3", {"0:183:1:1"}), 35);
    EXPECT_EQ(Read("Marlow:3", {"0:183:1:1"}), kOk);
    EXPECT_EQ(CallsOf("AddNode").size(), 2u);

    // UDrvOpen forgets the flags and the PDO counter.
    driver.Open(nullptr);
    Fake().calls.clear();
    // The PDO number is 1 again, as for the first key after a fresh start.
    ASSERT_EQ(Read("Marlow:3:6", {"0:181:1:1"}), kOk);
    EXPECT_EQ(CallsOf("InstallPDO_List"),
              (Calls{"InstallPDO_List 3 1 385 1 1 255 0 1 1610612800 1"}));
}

TEST_F(DriverTest, CanopenSdoAndPdoItemsAndTheirLimits) {
    Fake().readData = {0x11, 0x22, 0x33, 0x44, 0x55};
    // The last field, 1, selects SDO access. The first field is then the subindex and no longer a
    // byte offset, and the second is the object index: 0x1018 is 4120.
    ASSERT_EQ(Read("Pellam:2:6", {"1:1018:5:4:1"}), kOk);
    EXPECT_EQ(CallsOf("SDOReadData"), (Calls{"SDOReadData 2 5 4120 1 1"}));
    EXPECT_TRUE(CallsOf("InstallPDO_List").empty());  // SDO access installs no PDO
    EXPECT_EQ(IntegerOf(Records(1), 0), 0x44332211);

    Fake().calls.clear();
    EXPECT_EQ(Read("Pellam:2", {"5:181:5:4"}), kErrAddress);  // 5 + 4 > 8
    // Five bytes would fit the PDO here, but a read returns an integer, so four is the limit. The
    // same holds for the SDO read below.
    EXPECT_EQ(Read("Pellam:2", {"0:181:5:5"}), kErrAddress);
    EXPECT_EQ(Read("Pellam:2", {"0:1018:5:5:1"}), kErrAddress);
    EXPECT_TRUE(Fake().calls.empty());  // refused before anything is sent

    ASSERT_EQ(WriteInteger("Pellam:2", "3:201:5:2", 0x1234), kOk);
    // COB-ID 0x201 is 513, followed by offset 3 and length 2.
    EXPECT_EQ(CallsOf("PDOWrite"), (Calls{"PDOWrite 2 513 3 2 1"}));
    EXPECT_EQ(CallsOf("InstallPDO_List"),
              (Calls{"InstallPDO_List 2 5 513 0 1 255 0 1 1610612800 1"}));  // a write: Rx
    EXPECT_EQ(Fake().lastWritten, (std::vector<uint8_t>{0x34, 0x12}));
    // An SDO write may be up to eight bytes long, though the value has four. The rest is filled
    // with zeros, not with the sign: -1 goes out as four FF and four 00.
    ASSERT_EQ(WriteInteger("Pellam:2", "2:2000:5:8:1", -1), kOk);
    EXPECT_EQ(CallsOf("SDOWriteData"), (Calls{"SDOWriteData 2 5 8192 2 8 1"}));
    EXPECT_EQ(Fake().lastWritten, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(WriteInteger("Pellam:2", "2:2000:5:9:1", 1), kErrAddress);
}

TEST_F(DriverTest, PowerMeterReadsAndReopensAfterNoReply) {
    // 230.5 is exact in a float, so the comparison after widening to double needs no tolerance.
    Fake().meterValue = 230.5f;
    ASSERT_EQ(Read("KestrelPM:15", {"0:7:3"}), kOk);
    EXPECT_EQ(Fake().calls, (Calls{"ActiveBoard 15", "StartAutoResp 15", "GetCANStatus 15",
                                   "GetPowerMeterStatus 15 7", "ReadData 15 7 3"}));
    auto records = Records(1);
    double real = 0;
    std::memcpy(&real, records.data() + kRecordValueOffset, sizeof real);
    EXPECT_EQ(real, 230.5);
    EXPECT_EQ(KindOf(records, 0), 2);

    Fake().calls.clear();
    // This code makes the driver close the board, so the next read goes through the whole open
    // again and recovers by itself.
    Answer("GetCANStatus", {10023});
    EXPECT_EQ(Read("KestrelPM:15", {"0:7:3"}), 10023);
    EXPECT_EQ(Fake().calls, (Calls{"GetCANStatus 15", "CloseBoard 15"}));
    Fake().calls.clear();
    EXPECT_EQ(Read("KestrelPM:15", {"0:7:3"}), kOk);
    EXPECT_EQ(CallsOf("ActiveBoard"), (Calls{"ActiveBoard 15"}));

    // canStatus is a lasting setting, not a queued answer. It must be cleared before the next
    // step, because the CAN status is checked first and would hide the meter's.
    Fake().canStatus = 4;
    EXPECT_EQ(Read("KestrelPM:15", {"0:7:3"}), 4);
    Fake().canStatus = 0;
    Fake().meterStatus = 2;
    // A meter status of 2 comes back as 502, not as the bare number.
    EXPECT_EQ(Read("KestrelPM:15", {"0:7:3"}), 502);

    Fake().calls.clear();
    // A write to a power meter reports success without calling the library.
    EXPECT_EQ(WriteInteger("KestrelPM:15", "0:7:3", 5), kOk);
    EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(DriverTest, PciBoardsOpenTheirPortsFromTheParameters) {
    ASSERT_EQ(Read("Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh_5h7FFh", {"1:0:0"}), kOk);
    EXPECT_EQ(CallsOf(""),
              (Calls{"OpenBoard 1", "ResetPort 1 1", "ClearPort 1 1", "ConfigurePort 1 1",
                     "StartPort 1 1", "ResetPort 1 3", "ClearPort 1 3", "ConfigurePort 1 3",
                     "StartPort 1 3", "ResetPort 1 4", "ClearPort 1 4", "ConfigurePort 1 4",
                     "StartPort 1 4", "EnableBoard 1", "WaitingFrames 1 1"}));
    // Port 4: raw 125000 = 0x1E848 gives the registers 0xE8 and 0x48, the default filter.
    EXPECT_EQ(Fake().lastRecord,
              (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xE8, 0x48}));

    ResetFake();
    // The third parameter has no port on a two-port board and is ignored. The filter, 5h7FFh,
    // belongs to port 1.
    ASSERT_EQ(Read("Vantor2:2:4_5_6:5h7FFh", {"1:0:0"}), kOk);  // two ports at most
    EXPECT_EQ(CallsOf("StartPort"), (Calls{"StartPort 2 1", "StartPort 2 2"}));
    ResetFake();
    ASSERT_EQ(Read("Vantor2:3:0h", {"1:0:0"}), kOk);  // raw 0: nothing to configure, no start
    EXPECT_EQ(CallsOf(""), (Calls{"OpenBoard 3", "ResetPort 3 1", "ClearPort 3 1", "StartPort 3 1",
                                  "EnableBoard 3", "WaitingFrames 3 1"}));

    ResetFake();
    // This back-end sets up port 1 alone: the 6 is ignored, and no start or enable call follows.
    // Filter code 0x100 is stored low byte first, as 00 01 00 00.
    ASSERT_EQ(Read("Kestrel:0:5_6:100h7FFh", {"1:0:0"}), kOk);
    EXPECT_EQ(CallsOf(""),
              (Calls{"OpenBoard 0", "ResetPort 0 1", "ConfigurePort 0 1", "WaitingFrames 0 1"}));
    EXPECT_EQ(Fake().lastRecord, (std::vector<uint8_t>{0, 1, 0, 0, 0xFF, 0x07, 0, 0, 5, 0, 0}));
    ResetFake();
    driver.Open(nullptr);                          // forgets the parameters
    ASSERT_EQ(Read("Kestrel:1", {"1:0:0"}), kOk);  // no parameter: port 1 left as it is
    EXPECT_EQ(CallsOf(""), (Calls{"OpenBoard 1", "WaitingFrames 1 1"}));
}

TEST_F(DriverTest, PciFramesBecomeTextsAndTextsFrames) {
    // The fake reports one frame waiting however often it is read, so the three items all receive
    // the same frame.
    Fake().waitingFrames = 1;
    ASSERT_EQ(Read("Vantor2:1:4", {"1:0:0", "1", "2"}), kOk);
    const auto records = Records(3);
    EXPECT_EQ(TextOf(records, 0), "321_0_3_0_00030201_00000000_22_11");
    EXPECT_EQ(KindOf(records, 0), 3);
    // Receiving overwrites the address fields, so a later address that leaves fields empty takes
    // them from this frame and not from the text of the previous item.
    EXPECT_EQ(driver.Address().f2, 0x321u);  // the received frame's fields stay
    EXPECT_EQ(driver.Address().f4, 3);
    EXPECT_EQ(CallsOf("ReceiveFrame"),
              (Calls{"ReceiveFrame 1 1", "ReceiveFrame 1 1", "ReceiveFrame 1 2"}));
    Fake().waitingFrames = 0;
    ASSERT_EQ(Read("Vantor2:1", {"1:0:0"}), kOk);
    EXPECT_EQ(TextOf(Records(1), 0), "");

    ASSERT_EQ(WriteText("Vantor2:1", "2:1ABCDEF0:1:6:0", "11223344_5566"), kOk);
    EXPECT_EQ(CallsOf("SendFrame"), (Calls{"SendFrame 1 2 1 448585456 0 6"}));
    // The two halves of the text are separate numbers, each with its lowest byte at the right:
    // 11223344 gives 44 33 22 11 and 5566 gives 66 55.
    EXPECT_EQ(Fake().lastWritten, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x66, 0x55}));
    // Refused by the driver: nine bytes exceed a CAN frame, and the next write has a format other
    // than 0 or 1.
    EXPECT_EQ(WriteText("Vantor2:1", "2:1:0:9:0", "00"), kErrAddress);
    EXPECT_EQ(WriteText("Vantor2:1", "2:1:2:1:0", "00"), kErrAddress);
}

TEST_F(DriverTest, SerialConvertersSearchTheLineSpeedAndSpeakAsciiFrames) {
    // The search tries four speeds. 115200 and 9600 open but bring no accepted reply, so they are
    // closed again; 57600 fails to open with 2, which leaves nothing to close; 38400 gets its
    // "!\r" and stays open.
    Fake().receivedLines = {"", "", "\a", "", "!\r", "!\r"};
    Answer("Open_Com", {0, 0, 2});
    ASSERT_EQ(Read("Lorca:5", {"0:0:0"}), kOk);
    EXPECT_EQ(CallsOf("Open_Com"), (Calls{"Open_Com 5 115200 8 0 0", "Open_Com 5 9600 8 0 0",
                                          "Open_Com 5 57600 8 0 0", "Open_Com 5 38400 8 0 0"}));
    EXPECT_EQ(CallsOf("Close_Com"), (Calls{"Close_Com 5", "Close_Com 5"}));
    EXPECT_EQ(CallsOf("Receive_Line").front(), "Receive_Line 5 500 0");
    EXPECT_EQ(Fake().sleptMs, 300u);

    Fake().calls.clear();
    Fake().receivedLines = {"t1232AABB\r"};
    ASSERT_EQ(Read("Lorca:5", {"0:0:0"}), kOk);
    // An ordinary read waits up to 3000 ms, against 500 ms during the search.
    EXPECT_EQ(CallsOf("Receive_Line"), (Calls{"Receive_Line 5 3000 0"}));
    // "t1232AABB" is a standard frame: identifier 123, length 2, bytes AA BB. The bytes are in
    // sending order there, while the value text turns them round to BBAA.
    EXPECT_EQ(TextOf(Records(1), 0), "123_0_2_0_0000BBAA_00000000_0_0");

    ASSERT_EQ(WriteText("Lorca:5", "0:123:0:4:0", "11223344"), kOk);
    EXPECT_EQ(std::string(Fake().lastWritten.begin(), Fake().lastWritten.end()), "t123444332211\r");
    Answer("Send_Binary", {6});
    EXPECT_EQ(WriteText("Lorca:5", "0:123:0:4:0", "11223344"), 6);
    Answer("Send_Binary", {6});
    EXPECT_EQ(WriteText("BrevikD:6", "0:123:0:4:0", "11223344"), kOk);  // always 0
    // BrevikD and Tamsin open at one speed of their own, without a search.
    EXPECT_EQ(CallsOf("Open_Com 6"), (Calls{"Open_Com 6 115200 8 0 0"}));
    // The board is opened before the length is checked, so this refused write still leaves an
    // Open_Com call.
    EXPECT_EQ(WriteText("Tamsin:7", "0:123:0:9:0", "11"), kErrAddress);
    EXPECT_EQ(CallsOf("Open_Com 7"), (Calls{"Open_Com 7 921600 8 0 0"}));
}

TEST_F(DriverTest, TheLineSpeedSearchReportsItsLastOutcome) {
    Answer("Open_Com", {0, 0, 0, 0, 0, 0, 0, 0});
    // Eight speeds are tried, and the result is that of the last: 1 when it opened without an
    // answer, 2 below when its open failed, whatever the earlier seven gave. A port that never
    // answered isn't listed.
    EXPECT_EQ(Read("Lorca:5", {"0:0:0"}), 1);  // opened every time, never answered
    EXPECT_EQ(CallsOf("Close_Com").size(), 8u);
    EXPECT_EQ(driver.Boards().Count(), 0u);
    ResetFake();
    Answer("Open_Com", {0, 0, 0, 0, 0, 0, 0, 2});
    EXPECT_EQ(Read("Lorca:5", {"0:0:0"}), 2);
}

TEST_F(DriverTest, BrisaInterfacesOpenWithTheirBitRates) {
    Fake().waitingFrames = 1;
    ASSERT_EQ(Read("TamsinH2:3:6_62.5f", {"2:0:0"}), kOk);
    EXPECT_EQ(CallsOf(""),
              (Calls{"InitDLL 3", "Open 3 3 2 500000 62500", "WaitingCount 3 2", "Receive 3 2"}));
    EXPECT_EQ(TextOf(Records(1), 0), "55_0_1_0_00000099_00000000_5_6");
    // "1h" is a raw hex rate and goes to Open unchanged as 1; the one-port interface gets 0 as its
    // second rate.
    ASSERT_EQ(WriteText("TamsinH1:4:1h", "1:7FF:0:2:1", "ABCD"), kOk);
    EXPECT_EQ(CallsOf("Open 4"), (Calls{"Open 4 4 1 1 0"}));
    EXPECT_EQ(CallsOf("Send"), (Calls{"Send 4 1 0 1 2 2047"}));
    // The library gets a full buffer of eight bytes, padded with zeros; the length 2 in the Send
    // call says how many count.
    EXPECT_EQ(Fake().lastWritten, (std::vector<uint8_t>{0xCD, 0xAB, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DriverTest, GroupsBeyondTheirCapacityFailAtTheFirstItemThatDoesNotFit) {
    Fake().waitingFrames = 0;
    // A group holds 32 text items. The first 32 are still read, and the 33rd ends the group;
    // asking Finish for 33 records fails with the same code.
    std::vector<const char*> addresses(33, "1:0:0");
    EXPECT_EQ(Read("Vantor2:1:4", addresses), kErrTooManyItems);
    EXPECT_EQ(CallsOf("WaitingFrames").size(), 32u);
    Records(33);
    EXPECT_EQ(lastFinish, kErrTooManyItems);

    std::vector<const char*> many(600, "0:181:1:1");
    // Integer groups hold 512 items, so 512 requests go out before the group fails.
    EXPECT_EQ(Read("Marlow:3:6", many), kErrTooManyItems);
    EXPECT_EQ(CallsOf("PDORemote").size(), 512u);
}

TEST_F(DriverTest, MoreThan256BoardsAreRefusedBeforeAnyCall) {
    // Two kinds with 128 numbers each fill the list to exactly 256 boards.
    for (int kind = 0; kind < 2; ++kind)
        for (int board = 0; board < 128; ++board) {
            const std::string header = (kind ? "Tessel:" : "Orrin:") + std::to_string(board);
            ASSERT_EQ(Read(header.c_str(), {"0:1:1:1"}), kOk);
        }
    Fake().calls.clear();
    // The list is checked before the open, so a board that can't be listed, and so couldn't be
    // closed later, is never opened.
    EXPECT_EQ(Read("Marlow:1", {"0:181:1:1"}), kErrTooManyBoards);
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_EQ(Read("Tessel:5", {"0:1:1:1"}), kOk);  // a listed board still works
}

}  // namespace
}  // namespace calder_test
