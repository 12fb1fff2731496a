// Behaviour both slot-module libraries share, compiled once per library (the build and its
// expectations: common_build.h): enumeration, configuration and I/O, areas, null pointers, scan
// lists, attributes, explicit messages, searches, firmware reset, activation and closing.
// Activation and time-outs are in common_timing_test.cpp.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/dorvan/common_build.h"
#include "tests/support/wait_for.h"

namespace dorvan_test {
namespace {

using ::testing::ElementsAre;

// Drives the Dorvan C functions against a simulated backplane and checks return codes, output
// buffers, the state of the simulated module and the journal of driver calls. Except for this
// first test, which fills the backplane itself, the tests use the module that the fixture provides
// in kSlot. Cyclic data needs a configuration and a started slave first, and then travels either
// by commands or through the shared memory areas. Attribute access, explicit messages and searches
// run in steps: a request, a completion query repeated until it is done, then the fetch of the
// result.
TEST(SUITE(Enumeration), ListsTheDevicenetMastersInAscendingSlots) {
    sable::ResetBackplane();
    sable::InsertModule(5, std::make_shared<dnet::DevicenetMasterModule>());
    // Inserted after slot 5, so the ascending result cannot come from the order of insertion.
    sable::InsertModule(2, std::make_shared<dnet::DevicenetMasterModule>());
    sable::InsertModule(3, std::make_shared<OtherModule>());
    uint8_t count = 99;
    // The filler 9 shows that entries beyond the returned count are left untouched.
    uint8_t slots[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Dorvan_TotalDorvanModule(&count, slots), 0);
    EXPECT_EQ(count, 2);
    EXPECT_THAT(slots, ElementsAre(2, 5, 9, 9, 9, 9, 9, 9));
    EXPECT_EQ(Dorvan_GetDLLVersion(), kDllVersion) << "no module is needed";
}

TEST_F(SUITE(Modules), FullConfigurationThenCyclicIoThroughCommands) {
    // The checks below rely on what this sets up: master MAC 5, baud rate 2, and polled
    // connections to slaves 10 and 11.
    Configure();
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 5);
    EXPECT_EQ(Dorvan_GetBaudRate(kSlot), 2);
    EXPECT_EQ(Dorvan_GetSlaveStatus(kSlot, 10), dnet::kSlaveStopped);
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), dnet::kMasterOk);
    EXPECT_EQ(Dorvan_GetSlaveStatus(kSlot, 10), dnet::kSlaveRunning);

    module->SetInputData(10, dnet::kPolled, {1, 2, 3, 4});
    uint16_t length = 0;
    uint8_t data[16] = {};
    ASSERT_EQ(Dorvan_ReadInputData(kSlot, 10, dnet::kPolled, &length, data), 0);
    ASSERT_EQ(length, 4);
    EXPECT_THAT(std::vector<uint8_t>(data, data + 4), ElementsAre(1, 2, 3, 4));

    const uint8_t out[] = {0xAA, 0xBB};
    ASSERT_EQ(Dorvan_WriteOutputData(kSlot, 10, dnet::kPolled, 2, out), 0);
    EXPECT_THAT(module->ConsumedOutput(10, dnet::kPolled), ElementsAre(0xAA, 0xBB));
    // Readback returns the outputs last written, not inputs. Both variables still hold the earlier
    // read, so a length of 2 and a first byte of 0xAA prove they were overwritten.
    ASSERT_EQ(Dorvan_ReadbackOutputData(kSlot, 10, dnet::kPolled, &length, data), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(data[0], 0xAA);

    // Slave 11 is the loopback slave: it returns each output byte plus one, so 7, 8 comes back as
    // 8, 9.
    const uint8_t loop[] = {7, 8};
    ASSERT_EQ(Dorvan_WriteOutputData(kSlot, 11, dnet::kPolled, 2, loop), 0);
    ASSERT_EQ(Dorvan_ReadInputData(kSlot, 11, dnet::kPolled, &length, data), 0);
    EXPECT_THAT(std::vector<uint8_t>(data, data + length), ElementsAre(8, 9));

    EXPECT_EQ(Dorvan_StopDevice(kSlot, 10), 0);
    EXPECT_EQ(Dorvan_GetSlaveStatus(kSlot, 10), dnet::kSlaveStopped);
    EXPECT_EQ(Dorvan_StopAllDevice(kSlot), 0);
    // A single slave can be started again after the whole network was stopped.
    EXPECT_EQ(Dorvan_StartDevice(kSlot, 10), 0);
}

TEST_F(SUITE(Modules), CyclicIoThroughTheSharedMemoryAreas) {
    Configure();
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    // The literal offsets further down depend on this layout. Slave 10 takes input bytes 0 to 3
    // and output bytes 0 and 1, so slave 11 begins at input 4 and output 2.
    ASSERT_EQ(module->InputOffset(10, dnet::kPolled), 0u);
    ASSERT_EQ(module->InputOffset(11, dnet::kPolled), 4u);
    ASSERT_EQ(module->OutputOffset(11, dnet::kPolled), 2u);

    module->SetInputData(10, dnet::kPolled, {0x11, 0x22, 0x33, 0x44});
    uint8_t in[4] = {};
    ASSERT_EQ(Dorvan_ReadInputArea(kSlot, 0, 4, in), 0);
    EXPECT_THAT(in, ElementsAre(0x11, 0x22, 0x33, 0x44));

    const uint8_t out[] = {0x05, 0x06};
    // Offset 2 is the start of slave 11's outputs, so the two bytes must arrive there and not at
    // slave 10.
    ASSERT_EQ(Dorvan_WriteOutputArea(kSlot, 2, 2, out), 0);
    EXPECT_THAT(module->ConsumedOutput(11, dnet::kPolled), ElementsAre(0x05, 0x06));
    uint8_t back[2] = {};
    ASSERT_EQ(Dorvan_ReadbackOutputArea(kSlot, 2, 2, back), 0);
    EXPECT_THAT(back, ElementsAre(0x05, 0x06));
    std::vector<uint8_t> dpram = sable::Dpram(kSlot);
    // The output area begins at byte 3500 of the shared memory, so area offset 2 is byte 3502. The
    // last byte of each 3500-byte half is its host flag: 3499 for the inputs and 3500 + 3499 =
    // 6999 for the outputs.
    EXPECT_EQ(dpram[3502], 0x05);
    EXPECT_EQ(dpram[3499], 255) << "input flag released after the access";
    EXPECT_EQ(dpram[6999], 255) << "output flag released after the access";

    // The loopback slave answers the new outputs in the next scan.
    uint8_t loop[2] = {};
    ASSERT_EQ(Dorvan_ReadInputArea(kSlot, 4, 2, loop), 0);
    EXPECT_THAT(loop, ElementsAre(0x06, 0x07));
    uint16_t length = 0;
    uint8_t data[4] = {};
    // The command path must see the same outputs that were written through the memory area.
    ASSERT_EQ(Dorvan_ReadbackOutputData(kSlot, 11, dnet::kPolled, &length, data), 0);
    EXPECT_THAT(std::vector<uint8_t>(data, data + length), ElementsAre(0x05, 0x06));
}

TEST_F(SUITE(Modules), AreaBoundsAndTheHostFlag) {
    std::vector<uint8_t> buffer(600);
    // 3000 + 500 = 3500 ends exactly at the end of the area and is still allowed; one byte more is
    // refused below.
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 3000, 500, buffer.data()), 0);
    // Forgets the successful read, so that the zero counts below speak for the refused calls
    // alone.
    sable::ClearJournal(kSlot);
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 3000, 501, buffer.data()), DNET_RES_AREA_BOUND);
    // The sum must not be formed in 16 bits: 3500 + 0xFFFF = 69035 would wrap to 3499 and pass the
    // check. In the next call 0xFFFF + 1 would wrap to 0.
    EXPECT_EQ(Dorvan_WriteOutputArea(kSlot, 3500, 0xFFFF, buffer.data()), DNET_RES_AREA_BOUND);
    EXPECT_EQ(Dorvan_ReadbackOutputArea(kSlot, 0xFFFF, 1, buffer.data()), DNET_RES_AREA_BOUND);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramWriteByte), 0u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramReadMultiByte), 0u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramWriteMultiByte), 0u);

    uint8_t flag = 99;
    // Offset 3499 is the flag byte itself, so the read returns the value the flag has during the
    // access: 0, against 255 once released.
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 3499, 1, &flag), 0);
    EXPECT_EQ(flag, 0) << "the host holds the area while it reads";

    // Makes the next such driver call fail once with code 44. The area functions return that code
    // as it is, whereas the commands add DNET_RES_DRIVER_BASE to theirs.
    sable::FailCalls(kSlot, sable::DriverCall::DpramReadMultiByte, 44, 1);
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 0, 1, &flag), 44) << "driver code unchanged";
}

TEST_F(SUITE(Modules), NullPointersAreRefusedBeforeAnyDriverCall) {
    uint8_t count = 9;
    uint8_t slots[8] = {};
    EXPECT_EQ(Dorvan_TotalDorvanModule(nullptr, slots), DNET_RES_INVALID_ARGUMENT);
    EXPECT_EQ(Dorvan_TotalDorvanModule(&count, nullptr), DNET_RES_INVALID_ARGUMENT);
    // The valid count pointer is not written either when its partner is null.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 0, 4, nullptr), DNET_RES_INVALID_ARGUMENT);
    EXPECT_EQ(Dorvan_WriteOutputArea(kSlot, 0, 4, nullptr), DNET_RES_INVALID_ARGUMENT);
    EXPECT_EQ(Dorvan_ReadbackOutputArea(kSlot, 0, 4, nullptr), DNET_RES_INVALID_ARGUMENT);
    uint16_t length = 9;
    EXPECT_EQ(Dorvan_ReadInputData(kSlot, 10, dnet::kPolled, &length, nullptr),
              DNET_RES_INVALID_ARGUMENT);
    // Unlike the module count above, the length output is cleared even though the call is refused,
    // so a caller that ignores the code sees no data.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Dorvan_GetScanList(kSlot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              DNET_RES_INVALID_ARGUMENT);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramWriteByte), 0u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramReadMultiByte), 0u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::DpramWriteMultiByte), 0u);
    EXPECT_TRUE(sable::SentFrames(kSlot).empty());
    uint8_t none[1];
    // The null check depends on the length: with zero bytes a null buffer is accepted.
    EXPECT_EQ(Dorvan_ReadInputArea(kSlot, 0, 0, nullptr), 0) << "no bytes, no buffer needed";
    EXPECT_EQ(Dorvan_WriteOutputArea(kSlot, 0, 0, none), 0);
}

TEST_F(SUITE(Modules), ScanListImportAndListing) {
    // The arrays run in parallel, one entry per connection. MAC 11 appears twice because it has a
    // polled and a change-of-state connection.
    const uint8_t macs[] = {10, 11, 11};
    const uint8_t types[] = {dnet::kPolled, dnet::kPolled, dnet::kChangeOfState};
    const uint16_t in[] = {4, 2, 1}, out[] = {2, 2, 0}, epr[] = {10, 10, 20};
    ASSERT_EQ(Dorvan_ImportEEPROM(kSlot, 3, macs, types, in, out, epr), 0);

    uint16_t count = 0;
    uint8_t gotMacs[DORVAN_MAX_CONNECTION_RECORDS] = {},
            gotTypes[DORVAN_MAX_CONNECTION_RECORDS] = {};
    uint16_t gotIn[DORVAN_MAX_CONNECTION_RECORDS] = {}, gotOut[DORVAN_MAX_CONNECTION_RECORDS] = {},
             gotEpr[DORVAN_MAX_CONNECTION_RECORDS] = {};
    ASSERT_EQ(Dorvan_GetScanList(kSlot, &count, gotMacs, gotTypes, gotIn, gotOut, gotEpr), 0);
    ASSERT_EQ(count, 3);
    EXPECT_THAT(std::vector<uint8_t>(gotMacs, gotMacs + 3), ElementsAre(10, 11, 11));
    EXPECT_THAT(std::vector<uint16_t>(gotEpr, gotEpr + 3), ElementsAre(10, 10, 20));

    // Returns just the records of MAC 11, the second and third of the import. The arrays still
    // hold the full list, so input sizes 2, 1 instead of 4, 2 show that they were refilled from
    // the start.
    ASSERT_EQ(Dorvan_GetDeviceInfoFromScanList(kSlot, 11, &count, gotTypes, gotIn, gotOut, gotEpr),
              0);
    ASSERT_EQ(count, 2);
    EXPECT_THAT(std::vector<uint8_t>(gotTypes, gotTypes + 2),
                ElementsAre(dnet::kPolled, dnet::kChangeOfState));
    EXPECT_THAT(std::vector<uint16_t>(gotIn, gotIn + 2), ElementsAre(2, 1));

    EXPECT_EQ(Dorvan_RemoveIOConnection(kSlot, 11, dnet::kChangeOfState), 0);
    EXPECT_EQ(Dorvan_RemoveDevice(kSlot, 10), 0);
    ASSERT_EQ(Dorvan_ClearAllConfig(kSlot), 0);
    ASSERT_EQ(Dorvan_GetScanList(kSlot, &count, gotMacs, gotTypes, gotIn, gotOut, gotEpr), 0);
    EXPECT_EQ(count, 0);
    // A nonzero start value shows that an error reply clears the count.
    count = 7;
    EXPECT_EQ(Dorvan_GetDeviceInfoFromScanList(kSlot, 11, &count, gotTypes, gotIn, gotOut, gotEpr),
              dnet::kErrDeviceUnknown);
    EXPECT_EQ(count, 0);
}

// A scan list as long as one reply can carry comes back whole; the firmware refuses one more.
TEST_F(SUITE(Modules), FullScanListIsListedWhole) {
    constexpr uint8_t kTypes[] = {dnet::kPolled, dnet::kBitStrobe, dnet::kChangeOfState,
                                  dnet::kCyclic};
    uint16_t added = 0;
    // Four connections go to each MAC from 1 upwards until the list is full. The last record lands
    // on MAC 32 with the third type, which means 31 * 4 + 3 = 127 records.
    for (uint8_t mac = 1; added < DORVAN_MAX_SCAN_LIST_RECORDS; ++mac) {
        ASSERT_EQ(Dorvan_AddDevice(kSlot, mac, 0), 0);
        for (uint8_t type : kTypes) {
            // The limit is reached in the middle of a device, so the inner loop needs its own
            // check; the outer condition then ends the filling.
            if (added == DORVAN_MAX_SCAN_LIST_RECORDS) break;
            // The last argument is the record's own index, so the final entry must read back as
            // the maximum minus one.
            ASSERT_EQ(Dorvan_AddIOConnection(kSlot, mac, type, 1, 1, added), 0);
            ++added;
        }
    }
    uint16_t count = 0;
    std::vector<uint8_t> macs(DORVAN_MAX_SCAN_LIST_RECORDS), types(DORVAN_MAX_SCAN_LIST_RECORDS);
    std::vector<uint16_t> in(DORVAN_MAX_SCAN_LIST_RECORDS), out(DORVAN_MAX_SCAN_LIST_RECORDS),
        epr(DORVAN_MAX_SCAN_LIST_RECORDS);
    ASSERT_EQ(Dorvan_GetScanList(kSlot, &count, macs.data(), types.data(), in.data(), out.data(),
                                 epr.data()),
              0);
    EXPECT_EQ(count, DORVAN_MAX_SCAN_LIST_RECORDS);
    EXPECT_EQ(macs.back(), 32);
    EXPECT_EQ(types.back(), dnet::kChangeOfState);
    EXPECT_EQ(epr.back(), DORVAN_MAX_SCAN_LIST_RECORDS - 1);
    // MAC 32 has no cyclic connection yet, so the refusal can only come from the full list and not
    // from a duplicate.
    EXPECT_EQ(Dorvan_AddIOConnection(kSlot, 32, dnet::kCyclic, 1, 1, 0), dnet::kErrScanListFull);
}

TEST_F(SUITE(Modules), FirmwareErrorRepliesComeBackUnchanged) {
    // DeviceNet MAC IDs run from 0 to 63, so 64 is the first invalid one.
    EXPECT_EQ(Dorvan_AddDevice(kSlot, 64, 0), dnet::kErrBadMacId);
    EXPECT_EQ(Dorvan_SetBaudRate(kSlot, 9), dnet::kErrBadBaudRate);
    // The device has to exist first, so that the next call is refused for its connection type and
    // not for an unknown device.
    ASSERT_EQ(Dorvan_AddDevice(kSlot, 10, 0), 0);
    EXPECT_EQ(Dorvan_AddIOConnection(kSlot, 10, 0x40, 1, 1, 10), dnet::kErrBadConnectionType);
    ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 10, dnet::kPolled, 4, 2, 10), 0);
    const uint8_t three[] = {1, 2, 3};
    // The connection was added with 4 input and 2 output bytes, so three output bytes do not fit
    // it.
    EXPECT_EQ(Dorvan_WriteOutputData(kSlot, 10, dnet::kPolled, 3, three), dnet::kErrDataLength);
    uint16_t length = 5;
    uint8_t data[4] = {};
    EXPECT_EQ(Dorvan_ReadInputData(kSlot, 10, dnet::kBitStrobe, &length, data),
              dnet::kErrConnectionUnknown);
    EXPECT_EQ(length, 0);
    std::vector<uint8_t> big(501);
    // The firmware would answer a wrong length with kErrDataLength, as above. The different code
    // shows that the library itself refuses a request this long.
    EXPECT_EQ(Dorvan_WriteOutputData(kSlot, 10, dnet::kPolled, 501, big.data()),
              DNET_RES_REQUEST_TOO_LONG);
}

TEST_F(SUITE(Modules), MasterStatusReportsAStartedSlaveThatDoesNotAnswer) {
    Configure();
    // No simulated slave has MAC 20, so this connection can be configured and started but gets no
    // answer.
    ASSERT_EQ(Dorvan_AddDevice(kSlot, 20, 0), 0);
    ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 20, dnet::kPolled, 1, 1, 10), 0);
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), dnet::kMasterDeviceFault);
    // The master status reports only that something is wrong; the slave status tells which device
    // it is.
    EXPECT_EQ(Dorvan_GetSlaveStatus(kSlot, 20), dnet::kSlaveNoAnswer);
}

TEST_F(SUITE(Modules), ConcurrentCommandsOnTwoModulesGetTheirOwnReplies) {
    constexpr uint8_t kOtherSlot = 2;
    sable::InsertModule(kOtherSlot, std::make_shared<dnet::DevicenetMasterModule>());
    ASSERT_EQ(Dorvan_ActiveModule(kOtherSlot), 0);
    // Different MACs make the replies distinguishable: one that reached the wrong caller would
    // show the other module's number.
    ASSERT_EQ(Dorvan_SetMasterMACID(kSlot, 5), 0);
    ASSERT_EQ(Dorvan_SetMasterMACID(kOtherSlot, 9), 0);
    std::atomic<int> wrong{0};
    // Counts mismatches instead of asserting in the threads. An error code differs from the
    // expected MAC too, so failed commands are counted as well.
    auto hammer = [&](uint8_t slot, uint16_t expected) {
        for (int i = 0; i < 300; ++i)
            if (Dorvan_GetMasterMACID(slot) != expected) ++wrong;
    };
    std::thread a(hammer, kSlot, 5), b(hammer, kOtherSlot, 9);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Polls a completion query until it no longer reports "pending".
template <typename Query>
uint16_t PollUntilDone(Query query) {
    // Starting as pending makes sure the query runs at least once.
    uint16_t status = dnet::kServicePending;
    // The limit of 10 queries keeps a service that never completes from hanging the test; the
    // caller then gets the pending status and its check fails.
    for (int i = 0; i < 10 && status == dnet::kServicePending; ++i) status = query();
    return status;
}

TEST_F(SUITE(Modules), AttributeReadAndWrite) {
    // A return of 0 means only that the request was accepted; the value can be fetched once the
    // query reports completion.
    ASSERT_EQ(Dorvan_GetAttribute(kSlot, 10, 1, 1, 1), 0);
    EXPECT_EQ(Dorvan_IsGetAttributeOK(kSlot, 10), dnet::kServicePending);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsGetAttributeOK(kSlot, 10); }), dnet::kServiceDone);
    uint16_t length = 0;
    uint8_t data[64] = {};
    ASSERT_EQ(Dorvan_GetAttributeValue(kSlot, 10, &length, data), 0);
    EXPECT_THAT(std::vector<uint8_t>(data, data + length), ElementsAre(0x21, 0x03));

    const uint8_t value[] = {0x34, 0x12};
    ASSERT_EQ(Dorvan_SetAttribute(kSlot, 10, 0x0F, 1, 1, 2, value), 0);
    // A write query reports kErrServicePending and then 0, where a read query reports
    // kServicePending and then kServiceDone. PollUntilDone waits for the read form, so both
    // queries are written out here.
    EXPECT_EQ(Dorvan_IsSetAttributeOK(kSlot, 10), dnet::kErrServicePending);
    EXPECT_EQ(Dorvan_IsSetAttributeOK(kSlot, 10), 0);
    EXPECT_THAT(module->SlaveAttribute(10, 0x0F, 1, 1), ElementsAre(0x34, 0x12));

    // The write is accepted at first even though the attribute cannot be written; the refusal
    // shows up in the completion query.
    ASSERT_EQ(Dorvan_SetAttribute(kSlot, 10, 1, 1, 1, 2, value), 0);
    EXPECT_EQ(Dorvan_IsSetAttributeOK(kSlot, 10), dnet::kErrServicePending);
    EXPECT_EQ(Dorvan_IsSetAttributeOK(kSlot, 10), dnet::kErrServiceFailed)
        << "identity is read-only";

    // No slave answers at MAC 30. Here too the request itself succeeds and the query reports the
    // failure, after which there is no value to fetch.
    ASSERT_EQ(Dorvan_GetAttribute(kSlot, 30, 1, 1, 1), 0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsGetAttributeOK(kSlot, 30); }),
              dnet::kServiceFailed);
    length = 9;
    EXPECT_EQ(Dorvan_GetAttributeValue(kSlot, 30, &length, data), dnet::kErrNoService);
    EXPECT_EQ(length, 0);
}

TEST_F(SUITE(Modules), ExplicitMessageToTheIdentityObject) {
    const uint8_t productName = 7;
    // The attribute number travels as the one data byte of the message, after service, class and
    // instance.
    ASSERT_EQ(Dorvan_SendExplicitMSG(kSlot, 11, dnet::kGetAttributeSingle, 1, 1, 1, &productName),
              0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsExplicitMSGRespOK(kSlot, 11); }),
              dnet::kServiceDone);
    uint16_t length = 0;
    uint8_t data[64] = {};
    EXPECT_EQ(Dorvan_GetExplicitMSGRespValue(kSlot, 11, &length, data), dnet::kStatusSuccess);
    // The product name is sent with its length in front: 0x08 for the eight characters of "Sim
    // Loop".
    EXPECT_EQ(std::string(data, data + length), std::string("\x08Sim Loop"));

    // An attribute the slave lacks still completes the exchange, so the query reports done. The
    // slave's refusal is found only in the status returned with the response.
    const uint8_t missing = 99;
    ASSERT_EQ(Dorvan_SendExplicitMSG(kSlot, 11, dnet::kGetAttributeSingle, 1, 1, 1, &missing), 0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsExplicitMSGRespOK(kSlot, 11); }),
              dnet::kServiceDone);
    EXPECT_EQ(Dorvan_GetExplicitMSGRespValue(kSlot, 11, &length, data),
              dnet::kStatusAttributeNotSupported);
    EXPECT_EQ(length, 0);
}

// A faulty firmware's reply without the fields of its operation: the reply buffer still holds the
// previous, full reply, and none of its bytes may come back as this reply's value.
TEST_F(SUITE(Modules), RepliesShorterThanTheirFieldsAreRefused) {
    Configure();
    struct Case {
        const char* name;
        // Number of parameter bytes a full reply needs; one byte fewer must already be refused.
        uint16_t fields;
        uint16_t (*call)();
    };
    const Case cases[] = {
        {"GetFirmwareVersion", 4, [] { return Dorvan_GetFirmwareVersion(kSlot); }},
        {"GetMasterMACID", 2, [] { return Dorvan_GetMasterMACID(kSlot); }},
        {"GetBaudRate", 2, [] { return Dorvan_GetBaudRate(kSlot); }},
        {"GetSlaveStatus", 2, [] { return Dorvan_GetSlaveStatus(kSlot, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full reply gives the reference value and also leaves its bytes in the reply buffer,
        // where a decoder that ignored the length would find them again.
        const uint16_t expected = c.call();
        ASSERT_NE(expected, DNET_RES_REPLY_TOO_SHORT);
        // Tries an empty reply and one a single byte short, for GetFirmwareVersion 0 and 3 bytes.
        // The cast is needed because the subtraction yields an int and the list elements must
        // share one type.
        for (uint16_t kept : {uint16_t{0}, static_cast<uint16_t>(c.fields - 1)}) {
            module->CutNextReply(kept);
            EXPECT_EQ(c.call(), DNET_RES_REPLY_TOO_SHORT) << kept << " parameter bytes";
        }
        EXPECT_EQ(c.call(), expected) << "the next full reply decodes as before";
    }
    // The expected values above came from the calls themselves, so two are compared with the
    // configured numbers as well.
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 5);
    EXPECT_EQ(Dorvan_GetBaudRate(kSlot), 2);

    // The explicit-message response: a status word, then data. Without its status word the
    // length output is 0 and no data byte is written.
    const uint8_t productName = 7;
    ASSERT_EQ(Dorvan_SendExplicitMSG(kSlot, 11, dnet::kGetAttributeSingle, 1, 1, 1, &productName),
              0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsExplicitMSGRespOK(kSlot, 11); }),
              dnet::kServiceDone);
    // Placed after the polling, because the cut applies to the next reply and would otherwise hit
    // a completion query. One byte is half of the status word.
    module->CutNextReply(1);
    uint16_t length = 99;
    uint8_t data[64];
    // A marker in every byte makes a stray write visible: all 64 must still be there afterwards.
    std::fill(std::begin(data), std::end(data), 0xEE);
    EXPECT_EQ(Dorvan_GetExplicitMSGRespValue(kSlot, 11, &length, data), DNET_RES_REPLY_TOO_SHORT);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::count(std::begin(data), std::end(data), 0xEE), 64);
}

TEST_F(SUITE(Modules), SearchAllAndSpecificDevices) {
    ASSERT_EQ(Dorvan_SearchAllDevices(kSlot), dnet::kServiceDone);
    uint16_t count = 99;
    uint8_t macs[DORVAN_MAX_SEARCH_RECORDS] = {}, types[DORVAN_MAX_SEARCH_RECORDS] = {};
    uint16_t in[DORVAN_MAX_SEARCH_RECORDS] = {}, out[DORVAN_MAX_SEARCH_RECORDS] = {};
    // Fetching before the search is done gives an error and clears the count, which started at 99.
    EXPECT_EQ(Dorvan_GetSearchedDevices(kSlot, &count, macs, types, in, out),
              dnet::kErrServicePending);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsSearchOK(kSlot); }), dnet::kServiceDone);
    ASSERT_EQ(Dorvan_GetSearchedDevices(kSlot, &count, macs, types, in, out), 0);
    ASSERT_EQ(count, 3);
    EXPECT_THAT(std::vector<uint8_t>(macs, macs + 3), ElementsAre(10, 11, 11));
    EXPECT_THAT(std::vector<uint8_t>(types, types + 3),
                ElementsAre(dnet::kPolled, dnet::kPolled, dnet::kChangeOfState));
    EXPECT_THAT(std::vector<uint16_t>(in, in + 3), ElementsAre(4, 2, 1));

    // Of these three only MAC 10 is present on the simulated network, so the new result has one
    // record and replaces the three from before.
    const uint8_t wanted[] = {5, 10, 12};
    ASSERT_EQ(Dorvan_SearchSpecificDevice(kSlot, 3, wanted), 0);
    EXPECT_EQ(PollUntilDone([] { return Dorvan_IsSearchOK(kSlot); }), dnet::kServiceDone);
    ASSERT_EQ(Dorvan_GetSearchedDevices(kSlot, &count, macs, types, in, out), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(macs[0], 10);
}

TEST_F(SUITE(Modules), ResetFirmwareRunsTheLoaderSteps) {
    // The firmware has already been started before this point, so the check is made against the
    // difference.
    unsigned starts = module->FirmwareStarts();
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), 0);
    EXPECT_EQ(module->LoaderRuns(), 1u);
    EXPECT_EQ(module->FirmwareStarts(), starts + 1);
    EXPECT_EQ(Dorvan_GetFirmwareVersion(kSlot), 0x1203);

    sable::FailCalls(kSlot, sable::DriverCall::LoadInit, 7, 1);
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), DNET_RES_DRIVER_BASE + 7);
    // The one run still counted is from the successful reset above: after LoadInit fails, the
    // program is not started through the loader.
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::LoadRunProgram), 1u);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 0) << "the library stays usable";

    // A failure in this other step of the reset is reported the same way, as the base plus the
    // driver's code.
    sable::FailCalls(kSlot, sable::DriverCall::RunUserProgram, 9, 1);
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), DNET_RES_DRIVER_BASE + 9);
}

TEST_F(SUITE(Modules), ActivationAndClosingReportDriverErrors) {
    // The low four bits of each argument form one hex digit, the first argument being the lowest:
    // 3, 5, 0, 1 give 0x1053. The upper digit of 0x15 must be dropped, or the result would be
    // 0x1153.
    module->SetFirmwareDigits(0x03, 0x15, 0x00, 0x01);
    EXPECT_EQ(Dorvan_GetFirmwareVersion(kSlot), 0x1053);
    sable::FailCalls(kSlot, sable::DriverCall::Init, 42, 1);
    EXPECT_EQ(Dorvan_ActiveModule(kSlot), DNET_RES_DRIVER_BASE + 42);
    // The injected failure applies once, so this shows that a failed activation can simply be
    // repeated.
    EXPECT_EQ(Dorvan_ActiveModule(kSlot), 0);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 0u);

    sable::FailCalls(kSlot, sable::DriverCall::SendCmd, 27, 1);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), DNET_RES_DRIVER_BASE + 27);

    sable::FailCalls(kSlot, sable::DriverCall::RemoveIrq, 3, 1);
    // A failed close is reported but does not block a second attempt, which then really closes the
    // slot.
    EXPECT_EQ(Dorvan_CloseModule(kSlot), DNET_RES_DRIVER_BASE + 3);
    EXPECT_EQ(Dorvan_CloseModule(kSlot), 0);
    EXPECT_FALSE(sable::IsOpen(kSlot));
    // Commands on a closed slot reach the driver and return its own "not open" code on top of the
    // base.
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), DNET_RES_DRIVER_BASE + sable::kNotOpen);
}

}  // namespace
}  // namespace dorvan_test
