// SableW_PM end to end: the meter-ID list, meter values, records and status read from the
// gateway emulator's dual-port memory, and the meter map, through the public header only.
#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/sablew_pm/pm_world.h"
#include "tests/support/wait_for.h"

namespace sablepm_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using PmMeterData = PmWorld;

// Reads one value and returns its raw 32 bits, so callers compare with Bits() exactly, without a
// float tolerance. A failed read is recorded but does not end the test, since ASSERT macros need a
// void function; the filler 0xDEADBEEF comes back if nothing was written.
uint32_t Value(uint8_t meterId, uint16_t index, uint8_t slot = kSlot) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(SablePM_ReadData(slot, meterId, index, &value), SABLEPM_RES_OK)
        << "meter " << int(meterId) << " value " << index;
    return value;
}

TEST_F(PmMeterData, TheMeterListGoesToTheGatewayAndBack) {
    // Neither ascending nor descending, so a list sorted on its way to the gateway or back fails
    // the order checks below.
    const uint8_t ids[] = {9, 5, 7};
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 3, ids), SABLEPM_RES_OK);
    EXPECT_THAT(gateway->MeterIds(), ElementsAre(9, 5, 7));
    EXPECT_THAT(sable::SentFrames(kSlot).back(), ElementsAre('@', 2, 0, '!', 3, 0, 9, 5, 7));

    uint8_t count = 0;
    uint8_t got[SABLEPM_MAX_METER_IDS] = {};
    EXPECT_EQ(SablePM_GetPMIDs(kSlot, &count, got), SABLEPM_RES_OK);
    EXPECT_EQ(count, 3);
    // Four bytes are compared for three IDs: got starts zeroed, so the last 0 shows that no fourth
    // ID was copied out.
    EXPECT_THAT(Bytes(got, got + 4), ElementsAre(9, 5, 7, 0));
    EXPECT_THAT(sable::SentFrames(kSlot).back(), ElementsAre('@', 3, 0, '!', 1, 0, 0))
        << "the list query carries a length of 1";
    const Bytes dpram = sable::Dpram(kSlot);
    // Literal offsets instead of the pm constants, so a wrong constant cannot hide a shifted
    // layout: the count lies at 6750 and the first ID at 6751.
    EXPECT_THAT(Bytes(dpram.begin() + 6750, dpram.begin() + 6754), ElementsAre(3, 9, 5, 7));

    // An empty list may be given as count 0 with a null pointer. It replaces the three IDs, and
    // the query then reports 0.
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 0, nullptr), SABLEPM_RES_OK);
    EXPECT_EQ(SablePM_GetPMIDs(kSlot, &count, got), SABLEPM_RES_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(PmMeterData, ReadsOneValueOrAWholeRecord) {
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));
    EXPECT_EQ(Value(7, pm::kCurrentL1), Bits(12.25F));
    EXPECT_EQ(Value(5, pm::kFrequency), Bits(50.0F));
    EXPECT_EQ(Value(5, pm::kOperatingHours), Bits(100.0F)) << "the last value, index 35";

    uint16_t length = 0;
    uint8_t bytes[SABLEPM_RECORD_DATA_SIZE] = {};
    // The two record calls report their length in different units: 36 values of 4 bytes give 144
    // here, and 36 from the FLOAT call below.
    EXPECT_EQ(SablePM_ReadAllData_BYTE(kSlot, 5, &length, bytes), SABLEPM_RES_OK);
    EXPECT_EQ(length, 144);
    EXPECT_THAT(bytes, ElementsAreArray(RecordBytes(kMeter5)));

    uint16_t count = 0;
    float values[SABLEPM_VALUE_COUNT] = {};
    EXPECT_EQ(SablePM_ReadAllData_FLOAT(kSlot, 7, &count, values), SABLEPM_RES_OK);
    EXPECT_EQ(count, 36);
    EXPECT_THAT(values, ElementsAreArray(kMeter7));

    const Bytes dpram = sable::Dpram(kSlot);
    EXPECT_EQ(dpram[LockByte(0)], pm::kLockReleased);
    EXPECT_EQ(dpram[LockByte(1)], pm::kLockReleased);
    // Six reads came before: four single values and two whole records. Each takes and releases the
    // lock once, a whole record no more often than a single value, hence 12 writes.
    EXPECT_EQ(Calls(sable::DriverCall::DpramWriteByte), 2u * 6)
        << "lock byte 0, then 255, per read";
}

TEST_F(PmMeterData, ValuesFollowTheMeterAtTheGatewaysNextPoll) {
    // The reading changes at the meter first; RunCycle makes the gateway poll, which brings it
    // into the dual-port memory where the read finds it.
    gateway->SetValue(5, pm::kActivePowerTotal, 3.25F);
    gateway->RunCycle();
    EXPECT_EQ(Value(5, pm::kActivePowerTotal), Bits(3.25F));
}

// A full gateway: the last record ends with its lock byte at 6749, right below the list's count,
// so a record or list laid out one byte off shows here.
TEST_F(PmMeterData, AFullGatewayKeepsItsLastRecordApartFromTheList) {
    Bytes ids;
    for (uint8_t k = 0; k < SABLEPM_MAX_METERS; ++k) {
        const auto id = static_cast<uint8_t>(201 + k);
        // Each meter gets readings of its own, so a read from a neighbouring record shows. For k =
        // 44, the last, this is ID 245 with 244 V, 45 A, 440 kWh and 45 h, the load rebuilt as
        // lastReadings below.
        gateway->AttachMeter(id, pm::BalancedLoad(200.0F + k, 1.0F + k, 0.9F, 10.0F * k, 1.0F + k));
        ids.push_back(id);
    }
    ASSERT_EQ(SablePM_SetPMIDs(kSlot, SABLEPM_MAX_METERS, ids.data()), SABLEPM_RES_OK);

    uint8_t count = 0;
    uint8_t listed[SABLEPM_MAX_METER_IDS] = {};
    ASSERT_EQ(SablePM_GetPMIDs(kSlot, &count, listed), SABLEPM_RES_OK);
    EXPECT_EQ(count, SABLEPM_MAX_METERS);
    EXPECT_THAT(Bytes(listed, listed + count), ElementsAreArray(ids));

    const uint8_t last = ids.back();
    const pm::Readings lastReadings = pm::BalancedLoad(244.0F, 45.0F, 0.9F, 440.0F, 45.0F);
    EXPECT_EQ(Value(ids.front(), pm::kOperatingHours), Bits(1.0F));
    EXPECT_EQ(Value(last, pm::kVoltageL1), Bits(244.0F));
    EXPECT_EQ(Value(last, pm::kOperatingHours), Bits(45.0F)) << "the last value of the last record";
    uint16_t length = 0;
    uint8_t bytes[SABLEPM_RECORD_DATA_SIZE] = {};
    EXPECT_EQ(SablePM_ReadAllData_BYTE(kSlot, last, &length, bytes), SABLEPM_RES_OK);
    EXPECT_THAT(bytes, ElementsAreArray(RecordBytes(lastReadings)));
    uint8_t status = 0xEE;
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, last, &status), SABLEPM_RES_OK);
    EXPECT_EQ(status, SABLEPM_METER_ANSWERS);

    const Bytes dpram = sable::Dpram(kSlot);
    // Releasing the lock writes 255. One byte further on, that write would replace the count of 45
    // with a number no valid list can have.
    EXPECT_EQ(LockByte(SABLEPM_MAX_METERS - 1), pm::kCountOffset - 1);
    EXPECT_EQ(dpram[LockByte(SABLEPM_MAX_METERS - 1)], pm::kLockReleased);
    EXPECT_EQ(dpram[pm::kCountOffset], SABLEPM_MAX_METERS) << "the lock byte left the count alone";
    EXPECT_EQ(dpram[pm::kIdListOffset + SABLEPM_MAX_METERS - 1], last);
}

TEST_F(PmMeterData, TheGatewayLeavesARecordAloneWhileItsLockByteIsHeld) {
    ASSERT_EQ(SablePM_StopAutoResp(kSlot), SABLEPM_RES_OK);  // only RunCycle polls now
    gateway->SetValue(5, pm::kCurrentL1, 11.0F);
    gateway->SetValue(7, pm::kCurrentL1, 99.5F);
    // Plays a host in the middle of a read: record 1 is marked as held, so the coming poll may
    // refresh record 0 alone.
    sable::PokeDpram(kSlot, LockByte(1), {pm::kLockHostHolds});
    gateway->RunCycle();
    sable::PokeDpram(kSlot, LockByte(1), {pm::kLockReleased});
    EXPECT_EQ(Value(5, pm::kCurrentL1), Bits(11.0F));
    EXPECT_EQ(Value(7, pm::kCurrentL1), Bits(12.25F)) << "meter 7's record was held";
    // The skipped reading is not lost: the meter still shows 99.5 A, and the first poll that finds
    // the lock free stores it.
    gateway->RunCycle();
    EXPECT_EQ(Value(7, pm::kCurrentL1), Bits(99.5F));
}

TEST_F(PmMeterData, TheStatusShowsAMeterThatDroppedOffTheBus) {
    uint8_t status = 0xEE;
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 5, &status), SABLEPM_RES_OK);
    EXPECT_EQ(status, SABLEPM_METER_ANSWERS);

    gateway->SetMeterOnline(5, false);
    gateway->RunCycle();
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 5, &status), SABLEPM_RES_OK);
    EXPECT_NE(status, SABLEPM_METER_ANSWERS);
    // Has to come before the Value call below, which writes the lock byte twice. The count starts
    // from zero because SetUp clears the journal.
    EXPECT_EQ(Calls(sable::DriverCall::DpramWriteByte), 0u)
        << "the status is read without the lock";
    EXPECT_EQ(Value(5, pm::kVoltageL1), Bits(230.0F)) << "the record keeps the last values";

    gateway->SetMeterOnline(5, true);
    gateway->RunCycle();
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 5, &status), SABLEPM_RES_OK);
    EXPECT_EQ(status, SABLEPM_METER_ANSWERS);

    const uint8_t ids[] = {5, 7, 9};  // meter 9 is not on the bus
    ASSERT_EQ(SablePM_SetPMIDs(kSlot, 3, ids), SABLEPM_RES_OK);
    // A listed meter that is not on the bus still gives SABLEPM_RES_OK and reports its absence in
    // the status; SABLEPM_RES_NO_METER is for IDs outside the list.
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 9, &status), SABLEPM_RES_OK);
    EXPECT_NE(status, SABLEPM_METER_ANSWERS);
}

TEST_F(PmMeterData, AMeterNotInTheListIs1000AndNothingIsRead) {
    uint8_t status = 0xEE;
    uint32_t value = 0xDEADBEEF;
    uint16_t length = 99;
    uint16_t count = 99;
    uint8_t bytes[SABLEPM_RECORD_DATA_SIZE] = {};
    float values[SABLEPM_VALUE_COUNT] = {};
    EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 8, &status), SABLEPM_RES_NO_METER);
    EXPECT_EQ(SablePM_ReadData(kSlot, 8, 0, &value), SABLEPM_RES_NO_METER);
    EXPECT_EQ(SablePM_ReadAllData_BYTE(kSlot, 8, &length, bytes), SABLEPM_RES_NO_METER);
    EXPECT_EQ(SablePM_ReadAllData_FLOAT(kSlot, 8, &count, values), SABLEPM_RES_NO_METER);
    EXPECT_EQ(status, 0xEE);
    EXPECT_EQ(value, 0xDEADBEEFu);
    // Unlike status and value, which keep their fillers, the two lengths drop from 99 to 0, so a
    // caller that goes by the length handles no data.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Calls(sable::DriverCall::DpramReadMultiByte), 0u);
    EXPECT_EQ(Calls(sable::DriverCall::DpramWriteByte), 0u);
    // Four calls, yet three byte reads: the first loads the map from the count and the IDs 5 and
    // 7, and the other three learn from the held map that 8 is missing.
    EXPECT_EQ(Calls(sable::DriverCall::DpramReadByte), 3u) << "the count and two IDs, once";
    EXPECT_EQ(SablePM_ReadData(9, 5, 0, &value), SABLEPM_RES_INVALID_ARGUMENT) << "no slot 9";
}

TEST_F(PmMeterData, AValueIndexAbove35Is1001AndTheNextCallOnAnotherThreadProceeds) {
    // 36 is the first index past the last value, and 0xFFFF the largest the parameter can carry.
    for (uint16_t index : {uint16_t{36}, uint16_t{0xFFFF}}) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(SablePM_ReadData(kSlot, 5, index, &value), SABLEPM_RES_BAD_VALUE_INDEX);
        EXPECT_EQ(value, 0xDEADBEEFu);
    }
    EXPECT_EQ(Calls(sable::DriverCall::DpramReadMultiByte), 0u);
    EXPECT_EQ(Calls(sable::DriverCall::DpramWriteByte), 0u) << "the lock byte is not touched";

    // Shared with the thread, which may outlive this test if the library lock was left held.
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{-1};
    };
    auto outcome = std::make_shared<Outcome>();
    // Another thread makes the call because a lock that its owner may take again would let this
    // thread through even if left held. It is detached, since joining it would hang the test
    // instead of failing it.
    std::thread([outcome] {
        uint8_t status = 0;
        // The result is stored before done is set, so once done reads true the result is final.
        outcome->result = SablePM_GetPowerMeterStatus(kSlot, 7, &status);
        outcome->done = true;
    }).detach();
    ASSERT_TRUE(fieldbus::test::WaitFor([&] { return outcome->done.load(); }))
        << "the library lock was left held";
    EXPECT_EQ(outcome->result.load(), SABLEPM_RES_OK);
    EXPECT_EQ(Value(5, 35), Bits(100.0F));
}

TEST_F(PmMeterData, AMemoryWithoutAValidListFindsNoMeterUntilItHoldsOne) {
    // 46 is one more than the 45 records, 0 is an empty list and 255 the largest count a byte
    // holds.
    for (uint8_t badCount : {uint8_t{46}, uint8_t{0}, uint8_t{255}}) {
        SCOPED_TRACE(int(badCount));
        const uint8_t ids[] = {5, 7};
        // Needed on every pass: the reads that end the previous pass leave a valid map held, which
        // would hide the bad count.
        ASSERT_EQ(SablePM_SetPMIDs(kSlot, 2, ids), SABLEPM_RES_OK);  // the map is read again
        // Only the count is spoilt. The IDs 5 and 7 still lie behind it, so the library has to
        // judge the list by its count.
        sable::PokeDpram(kSlot, pm::kCountOffset, {badCount});
        sable::ClearJournal(kSlot);
        uint32_t value = 0;
        uint8_t status = 0;
        EXPECT_EQ(SablePM_ReadData(kSlot, 5, 0, &value), SABLEPM_RES_NO_METER);
        EXPECT_EQ(SablePM_GetPowerMeterStatus(kSlot, 7, &status), SABLEPM_RES_NO_METER);
        // Two calls, one byte read each: a bad count ends the load before any ID is read, and no
        // map is kept from it.
        EXPECT_EQ(Calls(sable::DriverCall::DpramReadByte), 2u) << "the count, at every call";

        sable::PokeDpram(kSlot, pm::kCountOffset, {2});
        EXPECT_EQ(Value(5, pm::kVoltageL1), Bits(230.0F));
        EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));
    }
}

// The map follows the gateway's list only where the library may have changed it: after SetPMIDs,
// GetPMIDs and ResetFirmware. A list changed behind its back (StoreMeterIds) shows until then.
TEST_F(PmMeterData, TheMapIsReadAgainAfterSetPMIDs) {
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));  // record 1
    const uint8_t ids[] = {7};
    // With the old map, meter 7 would still be read from record 1, which the shorter list no
    // longer fills, and meter 5 would still be found.
    ASSERT_EQ(SablePM_SetPMIDs(kSlot, 1, ids), SABLEPM_RES_OK);
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F)) << "now record 0";
    uint32_t value = 0;
    EXPECT_EQ(SablePM_ReadData(kSlot, 5, 0, &value), SABLEPM_RES_NO_METER);
}

TEST_F(PmMeterData, TheMapIsReadAgainAfterSetPMIDsThatGotNoReply) {
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));  // record 1
    gateway->StoreMeterIds({7, 5});                     // taken by the gateway, the reply lost
    gateway->SetSilent(true);
    const uint8_t ids[] = {7, 5};
    // Even the failed call must drop the map, since the gateway may have taken the list. The old
    // map would read meter 7 from record 1, now meter 5's, and give 230 V instead of 231.5 V.
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 2, ids), SABLEPM_RES_NO_REPLY);
    gateway->SetSilent(false);
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F)) << "record 0 now";
    EXPECT_EQ(Value(5, pm::kVoltageL1), Bits(230.0F));
}

TEST_F(PmMeterData, TheMapIsReadAgainAfterGetPMIDs) {
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));  // record 1
    gateway->StoreMeterIds({5});
    EXPECT_EQ(Value(7, pm::kVoltageL1), 0u) << "the map held still points at record 1, emptied";
    uint8_t count = 0;
    uint8_t ids[SABLEPM_MAX_METER_IDS] = {};
    ASSERT_EQ(SablePM_GetPMIDs(kSlot, &count, ids), SABLEPM_RES_OK);
    uint32_t value = 0;
    EXPECT_EQ(SablePM_ReadData(kSlot, 7, 0, &value), SABLEPM_RES_NO_METER);
}

TEST_F(PmMeterData, TheMapIsReadAgainAfterResetFirmware) {
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F));  // record 1
    gateway->StoreMeterIds({7});
    ASSERT_EQ(SablePM_ResetFirmware(kSlot), SABLEPM_RES_OK);
    EXPECT_EQ(Value(7, pm::kVoltageL1), Bits(231.5F)) << "record 0 now";
}

TEST(PmSlots, EachSlotHasAMeterMapOfItsOwn) {
    // There is no fixture here, so the test empties the backplane itself before it fills two
    // slots.
    sable::ResetBackplane();
    auto first = std::make_shared<pm::PowerMeterGateway>();
    first->AttachMeter(5, kMeter5);
    first->AttachMeter(7, kMeter7);
    first->StoreMeterIds({5, 7});
    auto second = std::make_shared<pm::PowerMeterGateway>();
    second->AttachMeter(7, pm::BalancedLoad(120.0F, 1.0F, 1.0F));
    second->StoreMeterIds({7});
    sable::InsertModule(kSlot, first);
    sable::InsertModule(4, second);
    ASSERT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    ASSERT_EQ(SablePM_ActiveModule(4), SABLEPM_RES_OK);
    // Meter 7 is record 1 in slot 2 but record 0 in slot 4. Reading slot 2 first loads a map that,
    // if shared, would send the next read to the wrong record.
    EXPECT_EQ(Value(7, pm::kVoltageL1, kSlot), Bits(231.5F));
    EXPECT_EQ(Value(7, pm::kVoltageL1, 4), Bits(120.0F));
    uint32_t value = 0;
    EXPECT_EQ(SablePM_ReadData(4, 5, 0, &value), SABLEPM_RES_NO_METER);
}

}  // namespace
}  // namespace sablepm_test
