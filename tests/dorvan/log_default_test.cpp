// Dorvan_XPe's logs with the switches it ships with: main and command log on, performance log
// and entry/exit trace off.
#include <gmock/gmock.h>

#include "tests/dorvan/dorvan_world.h"
#include "tests/dorvan/log_files.h"

namespace dorvan_test {
namespace {

using ::testing::ElementsAre;
using DorvanDefaultLog = DorvanWorld;

// ReadInputArea writes a response time when the performance log is on, so calling it first ties
// the missing file to the switch and not to an idle library.
TEST_F(DorvanDefaultLog, BannerOpensTheMainAndCommandLogsOnly) {
    uint8_t data[4] = {};
    ASSERT_EQ(Dorvan_ReadInputArea(kSlot, 0, 4, data), 0);
    EXPECT_THAT(Lines(MainLog()), ElementsAre(kBanner));
    EXPECT_THAT(Lines(CommandLog()), ElementsAre(kBanner));
    EXPECT_FALSE(std::filesystem::exists(PerformanceLog()));
}

TEST_F(DorvanDefaultLog, SuccessfulCommandsWriteNothing) {
    Configure();
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 5);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), 0) << "a status of 0 writes no status line";
    EXPECT_THAT(Lines(MainLog()), ElementsAre(kBanner));
    EXPECT_THAT(Lines(CommandLog()), ElementsAre(kBanner));
}

TEST_F(DorvanDefaultLog, FailingCommandsWriteTheirErrorLine) {
    EXPECT_EQ(Dorvan_AddDevice(kSlot, 64, 0), dnet::kErrBadMacId);
    // The driver code 27 is injected for one SendCmd. The command log records it as it is, while
    // the caller and the main log get it with 10000 added, 10027.
    sable::FailCalls(kSlot, sable::DriverCall::SendCmd, 27, 1);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 10027);
    const uint8_t attribute = 1;
    EXPECT_EQ(Dorvan_SendExplicitMSG(kSlot, 64, 0x0E, 1, 1, 1, &attribute), dnet::kErrBadMacId)
        << "its error line belongs to the trace switch";
    EXPECT_THAT(Lines(MainLog()),
                ElementsAre(kBanner, "AddDevice Error(3)", "GetMasterMACID Error(10027)"));
    EXPECT_THAT(Lines(CommandLog()), ElementsAre(kBanner, "Sable_SendCmd Error(27)"));
}

TEST_F(DorvanDefaultLog, TimeOutWritesTheTransportLinesThenTheErrorLine) {
    // With the firmware stopped the command is sent twice, and after each time-out the slot is
    // initialised again, hence the two pairs of lines. The 3 in the closing line is the command's
    // number, the second byte of its frame; the caller gets 10023, the value of DNET_RES_NO_REPLY.
    sable::StopFirmware(kSlot);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), DNET_RES_NO_REPLY);
    EXPECT_THAT(Lines(CommandLog()),
                ElementsAre(kBanner, "Sable_ReceiveCmd Timeup and No Data!!(25)", "Sable_Init",
                            "Sable_ReceiveCmd Timeup and No Data!!(25)", "Sable_Init",
                            "Send_Receive_CMD(3) Timeout"));
    EXPECT_THAT(Lines(MainLog()), ElementsAre(kBanner, "GetMasterMACID Error(10023)"));
}

TEST_F(DorvanDefaultLog, NonzeroMasterStatusWritesTheRawReply) {
    Configure();
    // No simulated slave has MAC ID 20, so its scan list entry cannot be served once the devices
    // start, and the master reports a fault.
    ASSERT_EQ(Dorvan_AddDevice(kSlot, 20, 0), 0);
    ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 20, dnet::kPolled, 1, 1, 10), 0);
    ASSERT_EQ(Dorvan_StartAllDevice(kSlot), 0);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), dnet::kMasterDeviceFault);
    // The match is exact: hex bytes without zero padding, and a space after the last one.
    EXPECT_THAT(Lines(MainLog()),
                ElementsAre(kBanner, "MasterStatus Resp : 0x40,0x17,0x0,0x21,0x2,0x0,0x1,0x0 "));
}

TEST_F(DorvanDefaultLog, ModuleOperationsWriteTheirLines) {
    uint8_t count = 0, slots[8] = {};
    EXPECT_EQ(Dorvan_TotalDorvanModule(&count, slots), 0);
    // Each failure is injected for one call, so the operation after it uses it up and the next one
    // does not see it. The three ResetFirmware calls thus fail at different loader steps, and the
    // second CloseModule succeeds without a line.
    sable::FailCalls(kSlot, sable::DriverCall::Init, 42, 1);
    EXPECT_EQ(Dorvan_ActiveModule(kSlot), 10042);
    sable::FailCalls(kSlot, sable::DriverCall::LoadRunProgram, 7, 1);
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), 10007);
    sable::FailCalls(kSlot, sable::DriverCall::LoadInit, 8, 1);
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), 10008);
    sable::FailCalls(kSlot, sable::DriverCall::RunUserProgram, 9, 1);
    EXPECT_EQ(Dorvan_ResetFirmware(kSlot), 10009);
    sable::FailCalls(kSlot, sable::DriverCall::RemoveIrq, 3, 1);
    EXPECT_EQ(Dorvan_CloseModule(kSlot), 10003);
    EXPECT_EQ(Dorvan_CloseModule(kSlot), 0);
    EXPECT_THAT(Lines(MainLog()),
                ElementsAre(kBanner, "TotalDorvanModule In", "TotalDorvanModule Out",
                            "ActiveModule->Sable_Init Error(42)", "Sable_Load_RunProgram(7)",
                            "Sable_Load_Init(8)", "Sable_RunUserProgram(9)",
                            "CloseModule->Sable_RemoveIrq Error(3)"));
}

}  // namespace
}  // namespace dorvan_test
