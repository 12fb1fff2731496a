// SableW_PM end to end: module handling, the gateway commands and the command exchange against the
// power-meter gateway emulator, through the public header only.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/sablew_pm/pm_world.h"

namespace sablepm_test {
namespace {

using ::testing::ElementsAre;

using PmCommands = PmWorld;

constexpr uint16_t kDriverFault = 77;

// A module of another kind, for enumeration.
class OtherModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return SABLE_KIND_DEVICENET_MASTER; }
    std::string Name() const override { return SABLE_MODEL_DEVICENET_MASTER " DNet Master"; }
    uint32_t DpramSize() const override { return 8192; }
    void OnCommand(std::span<const uint8_t>, sable::ModuleHost&) override {}
};

TEST(PmModules, ListsTheGatewaysInAscendingSlots) {
    sable::ResetBackplane();
    sable::InsertModule(6, std::make_shared<pm::PowerMeterGateway>());
    sable::InsertModule(2, std::make_shared<pm::PowerMeterGateway>());
    sable::InsertModule(3, std::make_shared<OtherModule>());
    uint8_t count = 99;
    uint8_t slots[SABLEPM_MAX_SLOTS] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(SablePM_TotalModule(&count, slots), SABLEPM_RES_OK);
    EXPECT_EQ(count, 2);
    EXPECT_THAT(slots, ElementsAre(2, 6, 9, 9, 9, 9, 9, 9));
    EXPECT_EQ(SablePM_GetDLLVersion(), 257) << "no module is needed";
}

TEST(PmModules, ActivatingARunningFirmwareDoesNotStartItAgain) {
    sable::ResetBackplane();
    auto gateway = std::make_shared<pm::PowerMeterGateway>();
    sable::InsertModule(kSlot, gateway);
    ASSERT_EQ(gateway->FirmwareStarts(), 1u);
    EXPECT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    EXPECT_TRUE(sable::IsOpen(kSlot));
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 0u);
    EXPECT_EQ(gateway->FirmwareStarts(), 1u);
    EXPECT_THAT(sable::SentFrames(kSlot), ElementsAre(Bytes{'@', 1, 0, '!', 0, 0}))
        << "one version query, answered at once";
}

TEST(PmModules, ActivatingAStoppedFirmwareStartsIt) {
    sable::ResetBackplane();
    auto gateway = std::make_shared<pm::PowerMeterGateway>();
    sable::InsertModule(kSlot, gateway);
    sable::StopFirmware(kSlot);
    EXPECT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), 2u) << "the version query, sent twice, unanswered";
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 1u);
    EXPECT_EQ(sable::Firmware(kSlot), sable::FirmwareState::Running);
    EXPECT_EQ(gateway->FirmwareStarts(), 2u);
    EXPECT_EQ(SablePM_GetFirmwareVersion(kSlot), 0x1021);
}

TEST_F(PmCommands, TheGatewayTakesItsSettingsAndReportsThem) {
    EXPECT_EQ(SablePM_SetBaudRate(kSlot, SABLEPM_BAUD_500K), SABLEPM_RES_OK);
    EXPECT_EQ(gateway->BitRate(), SABLEPM_BAUD_500K);
    uint8_t code = 0xEE;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
    EXPECT_EQ(code, SABLEPM_BAUD_500K);

    EXPECT_EQ(SablePM_SetAutoRespTime(kSlot, 0x00012345), SABLEPM_RES_OK);
    EXPECT_EQ(gateway->AutoResponseTime(), 0x00012345u);
    uint8_t time[4] = {};
    EXPECT_EQ(SablePM_GetAutoRespTime(kSlot, time), SABLEPM_RES_OK);
    EXPECT_THAT(time, ElementsAre(0x45, 0x23, 0x01, 0x00));

    EXPECT_EQ(SablePM_StopAutoResp(kSlot), SABLEPM_RES_OK);
    EXPECT_FALSE(gateway->AutoResponding());
    EXPECT_EQ(SablePM_StartAutoResp(kSlot), SABLEPM_RES_OK);
    EXPECT_TRUE(gateway->AutoResponding());

    gateway->SetCanStatus(pm::kCanErrorPassive);
    uint8_t status = 0xEE;
    EXPECT_EQ(SablePM_GetCANStatus(kSlot, &status), SABLEPM_RES_OK);
    EXPECT_EQ(status, pm::kCanErrorPassive);

    gateway->SetFirmwareDigits(0x03, 0x15, 0x00, 0x01);
    EXPECT_EQ(SablePM_GetFirmwareVersion(kSlot), 0x1053) << "byte 6 whole, low digits of 7 to 9";
}

TEST_F(PmCommands, AnErrorReplyReturnsTheFirmwareCodeAndWritesNoOutput) {
    EXPECT_EQ(SablePM_SetBaudRate(kSlot, pm::kLastBitRate + 1), pm::kErrBadBitRate);
    EXPECT_EQ(gateway->BitRate(), pm::kBitRate125k);
    EXPECT_EQ(SablePM_SetAutoRespTime(kSlot, 0), pm::kErrBadTime);
    const uint8_t twice[] = {5, 5};
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 2, twice), pm::kErrDuplicateMeter);
    std::vector<uint8_t> many(46);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 46, many.data()), pm::kErrTooManyMeters);
    EXPECT_THAT(gateway->MeterIds(), ElementsAre(5, 7)) << "the list is unchanged";
}

TEST_F(PmCommands, AReplyShorterThanItsFieldsIsRefusedAndWritesNoOutput) {
    uint8_t rate = 0xEE;
    ASSERT_EQ(SablePM_GetBaudRate(kSlot, &rate), SABLEPM_RES_OK);
    const uint8_t stored = rate;
    gateway->CutNextReply(0);
    rate = 0xEE;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &rate), SABLEPM_RES_REPLY_TOO_SHORT);
    EXPECT_EQ(rate, 0xEE);
    uint8_t time[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(SablePM_GetAutoRespTime(kSlot, time), SABLEPM_RES_OK);
    gateway->CutNextReply(3);
    std::fill(std::begin(time), std::end(time), 0xEE);
    EXPECT_EQ(SablePM_GetAutoRespTime(kSlot, time), SABLEPM_RES_REPLY_TOO_SHORT);
    EXPECT_THAT(time, ElementsAre(0xEE, 0xEE, 0xEE, 0xEE));
    const int32_t version = SablePM_GetFirmwareVersion(kSlot);
    gateway->CutNextReply(2);
    EXPECT_EQ(SablePM_GetFirmwareVersion(kSlot), SABLEPM_RES_REPLY_TOO_SHORT);
    EXPECT_EQ(SablePM_GetFirmwareVersion(kSlot), version) << "the next full reply decodes";
    ASSERT_EQ(SablePM_GetBaudRate(kSlot, &rate), SABLEPM_RES_OK);
    EXPECT_EQ(rate, stored);
}

TEST_F(PmCommands, ASilentModuleGivesNoReplyAfterTwoAttempts) {
    gateway->SetSilent(true);
    uint8_t code = 0xEE;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_NO_REPLY);
    EXPECT_EQ(code, 0xEE);
    EXPECT_THAT(sable::SentFrames(kSlot),
                ElementsAre(Bytes{'@', 5, 0, '!', 0, 0}, Bytes{'@', 5, 0, '!', 0, 0}));
    EXPECT_EQ(Calls(sable::DriverCall::RemoveIrq), 0u) << "the slot is not re-initialised";
    EXPECT_EQ(Calls(sable::DriverCall::Init), 0u);

    gateway->SetSilent(false);
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
    EXPECT_EQ(code, SABLEPM_BAUD_125K);
}

TEST_F(PmCommands, AReplyThatAPollBringsAfterTheLimitCountsAsNone) {
    // The first poll after the send is held up for 700 ms and then brings the reply.
    sable::StallReceives(kSlot, 700);
    uint8_t code = 0xEE;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
    EXPECT_EQ(FramesSent(), 2u) << "the first reply came with a poll that ended after 500 ms";
    EXPECT_EQ(code, SABLEPM_BAUD_125K) << "the reply to the second frame";
}

TEST_F(PmCommands, AReplyThatComesWithinTheLimitIsTaken) {
    sable::StallReceives(kSlot, 100);
    uint8_t code = 0xEE;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
    EXPECT_EQ(FramesSent(), 1u);

    sable::SetReplyDelay(kSlot, 200);
    EXPECT_EQ(SablePM_GetFirmwareVersion(kSlot), 0x1021);
    EXPECT_EQ(FramesSent(), 2u) << "one more frame, its reply 200 ms late";
}

TEST_F(PmCommands, ClosingTheModuleClosesTheSlot) {
    EXPECT_EQ(SablePM_CloseModule(kSlot), SABLEPM_RES_OK);
    EXPECT_FALSE(sable::IsOpen(kSlot));
    uint8_t code = 0;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_DRIVER_BASE + sable::kNotOpen);
    EXPECT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
}

TEST_F(PmCommands, ResetFirmwareRunsTheLoaderAndRestartsTheGateway) {
    ASSERT_EQ(SablePM_SetBaudRate(kSlot, 6), SABLEPM_RES_OK);
    const unsigned starts = gateway->FirmwareStarts();
    EXPECT_EQ(SablePM_ResetFirmware(kSlot), SABLEPM_RES_OK);
    EXPECT_EQ(gateway->LoaderRuns(), 1u);
    EXPECT_EQ(gateway->FirmwareStarts(), starts + 1);
    uint8_t code = 0;
    EXPECT_EQ(SablePM_GetBaudRate(kSlot, &code), SABLEPM_RES_OK);
    EXPECT_EQ(code, 6) << "the gateway keeps its settings across a restart";
}

// A driver failure in a start, reset, close or send step is 10000 + its code; one in a memory
// read is its code unchanged. The library stays usable afterwards.
TEST_F(PmCommands, DriverFailuresGiveTheirCodes) {
    struct Case {
        const char* what;
        sable::DriverCall call;
        std::function<int32_t()> operation;
        int32_t expected;
    };
    uint8_t byte = 0;
    uint32_t value = 0;
    const std::vector<Case> cases = {
        {"Init", sable::DriverCall::Init, [] { return SablePM_ActiveModule(kSlot); },
         SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"RemoveIrq", sable::DriverCall::RemoveIrq, [] { return SablePM_CloseModule(kSlot); },
         SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"Load_Init", sable::DriverCall::LoadInit, [] { return SablePM_ResetFirmware(kSlot); },
         SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"Load_RunProgram", sable::DriverCall::LoadRunProgram,
         [] { return SablePM_ResetFirmware(kSlot); }, SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"RunUserProgram", sable::DriverCall::RunUserProgram,
         [] { return SablePM_ResetFirmware(kSlot); }, SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"SendCmd", sable::DriverCall::SendCmd, [&] { return SablePM_GetBaudRate(kSlot, &byte); },
         SABLEPM_RES_DRIVER_BASE + kDriverFault},
        {"DPRAMReadMultiByte", sable::DriverCall::DpramReadMultiByte,
         [&] { return SablePM_ReadData(kSlot, 5, 0, &value); }, kDriverFault},
        {"DPRAMReadByte", sable::DriverCall::DpramReadByte,
         [&] { return SablePM_GetPowerMeterStatus(kSlot, 5, &byte); }, kDriverFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SablePM_ReadData(kSlot, 5, 0, &value), SABLEPM_RES_OK);  // the map is read
        sable::ClearJournal(kSlot);
        sable::FailCalls(kSlot, c.call, kDriverFault);
        EXPECT_EQ(c.operation(), c.expected);
        if (c.call == sable::DriverCall::SendCmd) {
            EXPECT_EQ(Calls(sable::DriverCall::SendCmd), 1u) << "a failed send is not repeated";
        }
        if (c.call == sable::DriverCall::DpramReadMultiByte) {
            EXPECT_EQ(sable::Dpram(kSlot)[LockByte(0)], pm::kLockReleased);
        }
        sable::ClearFailures(kSlot);
        // A reset that stopped half-way leaves the firmware in its loader; a full one restores.
        ASSERT_EQ(SablePM_ResetFirmware(kSlot), SABLEPM_RES_OK);
        ASSERT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
        EXPECT_EQ(SablePM_GetBaudRate(kSlot, &byte), SABLEPM_RES_OK);
    }
}

// Null pointers are refused before anything reaches the driver.
TEST_F(PmCommands, NullPointersAreRefusedBeforeAnythingIsSent) {
    uint8_t byte = 0;
    uint16_t length = 7;
    const std::vector<std::pair<const char*, std::function<int32_t()>>> cases = {
        {"TotalModule count", [&] { return SablePM_TotalModule(nullptr, &byte); }},
        {"TotalModule slots", [&] { return SablePM_TotalModule(&byte, nullptr); }},
        {"SetPMIDs", [] { return SablePM_SetPMIDs(kSlot, 2, nullptr); }},
        {"GetPMIDs count", [&] { return SablePM_GetPMIDs(kSlot, nullptr, &byte); }},
        {"GetPMIDs ids", [&] { return SablePM_GetPMIDs(kSlot, &byte, nullptr); }},
        {"GetBaudRate", [] { return SablePM_GetBaudRate(kSlot, nullptr); }},
        {"GetAutoRespTime", [] { return SablePM_GetAutoRespTime(kSlot, nullptr); }},
        {"GetCANStatus", [] { return SablePM_GetCANStatus(kSlot, nullptr); }},
        {"GetPowerMeterStatus", [] { return SablePM_GetPowerMeterStatus(kSlot, 5, nullptr); }},
        {"ReadData", [] { return SablePM_ReadData(kSlot, 5, 0, nullptr); }},
        {"ReadAllData_BYTE length",
         [&] { return SablePM_ReadAllData_BYTE(kSlot, 5, nullptr, &byte); }},
        {"ReadAllData_BYTE buffer",
         [&] { return SablePM_ReadAllData_BYTE(kSlot, 5, &length, nullptr); }},
        {"ReadAllData_FLOAT count",
         [] {
             float values[SABLEPM_VALUE_COUNT];
             return SablePM_ReadAllData_FLOAT(kSlot, 5, nullptr, values);
         }},
        {"ReadAllData_FLOAT buffer",
         [&] { return SablePM_ReadAllData_FLOAT(kSlot, 5, &length, nullptr); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), SABLEPM_RES_INVALID_ARGUMENT);
    }
    EXPECT_EQ(FramesSent(), 0u);
    EXPECT_EQ(Calls(sable::DriverCall::DpramReadByte), 0u);
    EXPECT_EQ(Calls(sable::DriverCall::DpramReadMultiByte), 0u);
    EXPECT_EQ(Calls(sable::DriverCall::ModuleName), 0u);
    EXPECT_EQ(length, 0) << "a length output is 0 on every failure";
    EXPECT_EQ(SablePM_SetPMIDs(kSlot, 0, nullptr), SABLEPM_RES_OK) << "no IDs need no pointer";
}

}  // namespace
}  // namespace sablepm_test
