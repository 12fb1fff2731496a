// Behaviour both slot-module libraries share, compiled once per library (the build and its
// expectations: common_build.h): firmware start at activation, silent modules, late replies, the
// resend, and the time-outs of commands with a multiple of the base time-out.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/dorvan/common_build.h"
#include "tests/support/wait_for.h"

namespace dorvan_test {
namespace {

using ::testing::ElementsAre;

// A firmware that answers the version query with an error reply counts as running.
class ErrorAnsweringModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return SABLE_KIND_DEVICENET_MASTER; }
    std::string Name() const override { return SABLE_MODEL_DEVICENET_MASTER " DNet Master"; }
    uint32_t DpramSize() const override { return dnet::kDpramSize; }
    void OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) override {
        const uint8_t reply[] = {'@', frame[1], frame[2], '!', 0xFF, 0xFF, 0x05, 0x00};
        host.PostMessage(reply);
    }
};

TEST(SUITE(Activation), ErrorReplyToTheVersionQueryNeedsNoFirmwareStart) {
    sable::ResetBackplane();
    sable::InsertModule(kSlot, std::make_shared<ErrorAnsweringModule>());
    EXPECT_EQ(Dorvan_ActiveModule(kSlot), 0);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 0u);
    EXPECT_EQ(Dorvan_GetMasterStatus(kSlot), 5);
}

// The one case that pays the firmware start wait.
TEST(SUITE(Activation), SilentFirmwareIsStartedAndThenAnswers) {
    sable::ResetBackplane();
    auto module = std::make_shared<dnet::DevicenetMasterModule>();
    sable::InsertModule(kSlot, module, sable::FirmwareState::Stopped);
    EXPECT_EQ(Dorvan_ActiveModule(kSlot), 0);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 1u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::SendCmd), kSendsOnSilence);
    EXPECT_EQ(Dorvan_GetFirmwareVersion(kSlot), 0x1203);
}

TEST_F(SUITE(Modules), SilentModuleTimesOut) {
    sable::StopFirmware(kSlot);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), DNET_RES_NO_REPLY);
    std::vector<std::vector<uint8_t>> frames = sable::SentFrames(kSlot);
    ASSERT_EQ(frames.size(), kSendsOnSilence);
    for (const auto& frame : frames) EXPECT_THAT(frame, ElementsAre(0x40, 3, 0, 0x21, 0, 0));
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RemoveIrq), kReinitsOnSilence);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::Init), kReinitsOnSilence);
    EXPECT_EQ(sable::IsOpen(kSlot), true) << "the slot is open again after the re-initialisation";
}

// A reply that comes after its command timed out is not taken for the next command's reply:
// where the slot is not re-initialised, the late reply reaches the mailbox and the next command
// drops it before it sends; where it is, the re-initialisation emptied the mailbox of it.
TEST_F(SUITE(Modules), ReplyAfterTheTimeoutIsNotTakenByTheNextCommand) {
    ASSERT_EQ(Dorvan_SetMasterMACID(kSlot, 5), 0);
    ASSERT_EQ(Dorvan_SetBaudRate(kSlot, 2), 0);
    sable::SetReplyDelay(kSlot, kSendsOnSilence * kBaseTimeoutMs + kBaseTimeoutMs / 5);
    ASSERT_EQ(Dorvan_GetMasterMACID(kSlot), DNET_RES_NO_REPLY);
    sable::SetReplyDelay(kSlot, 0);
    if (!kBuild.resendsAfterTimeout) {
        ASSERT_TRUE(fieldbus::test::WaitFor([] {
            uint8_t kind = 0;
            Sable_ReadUserInttType(kSlot, &kind);
            return kind == SABLE_INT_MESSAGE;
        })) << "the late reply waits in the mailbox";
    }
    EXPECT_EQ(Dorvan_GetBaudRate(kSlot), 2);
}

TEST_F(SUITE(Modules), LateReplyWithinTheTimeoutIsTaken) {
    sable::SetReplyDelay(kSlot, 50);
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), 0);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), 1u);
}

// The DeviceNet master module, except that it leaves the next `Drop` command frames unanswered.
class DroppingModule final : public sable::SlotModule {
  public:
    explicit DroppingModule(std::shared_ptr<dnet::DevicenetMasterModule> inner)
        : inner_(std::move(inner)) {}
    void Drop(int frames) { drop_ = frames; }

    uint16_t Kind() const override { return inner_->Kind(); }
    std::string Name() const override { return inner_->Name(); }
    uint32_t DpramSize() const override { return inner_->DpramSize(); }
    void OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) override {
        if (drop_.fetch_sub(1) > 0) return;
        drop_ = 0;
        inner_->OnCommand(frame, host);
    }
    void OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) override {
        inner_->OnFirmwareStart(std::move(host));
    }
    void OnFirmwareStop() override { inner_->OnFirmwareStop(); }
    void OnLoaderProgram() override { inner_->OnLoaderProgram(); }
    void AfterHostWrite(uint32_t offset, uint32_t length, sable::ModuleHost& host) override {
        inner_->AfterHostWrite(offset, length, host);
    }
    uint8_t CanStatus() const override { return inner_->CanStatus(); }

  private:
    std::shared_ptr<dnet::DevicenetMasterModule> inner_;
    std::atomic<int> drop_{0};
};

// A first frame that goes unanswered: a build that resends re-initialises the slot once and its
// resend is answered; a build that does not reports the time-out after one frame.
TEST(SUITE(Retry), FirstFrameUnansweredThenTheResend) {
    sable::ResetBackplane();
    auto module = std::make_shared<DroppingModule>(std::make_shared<dnet::DevicenetMasterModule>());
    sable::InsertModule(kSlot, module);
    ASSERT_EQ(Dorvan_ActiveModule(kSlot), 0);
    sable::ClearJournal(kSlot);
    module->Drop(1);
    const bool resends = kBuild.resendsAfterTimeout;
    EXPECT_EQ(Dorvan_SetMasterMACID(kSlot, 5), resends ? DNET_RES_OK : DNET_RES_NO_REPLY);
    std::vector<std::vector<uint8_t>> frames = sable::SentFrames(kSlot);
    ASSERT_EQ(frames.size(), resends ? 2u : 1u);
    EXPECT_EQ(frames.front(), frames.back()) << "a resend is the same frame";
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RemoveIrq), resends ? 1u : 0u);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::Init), resends ? 1u : 0u);
    EXPECT_TRUE(sable::IsOpen(kSlot));
    EXPECT_EQ(Dorvan_GetMasterMACID(kSlot), resends ? 5 : 0) << "the command took effect or not";
}

// Commands whose time-out is a multiple of the build's base time-out. A reply delayed half a
// base time-out past the next lower multiple is taken; one delayed half a base time-out past
// the command's own multiple is not (Dorvan_XPe's resend is delayed alike).
struct MultipleCase {
    const char* name;
    uint16_t (*call)();
    uint32_t multiple;
};
void PrintTo(const MultipleCase& c, std::ostream* os) {
    *os << c.name << " (" << c.multiple << " x base)";
}

uint16_t gCount = 0;
uint8_t gMacs[DORVAN_MAX_SCAN_LIST_RECORDS], gTypes[DORVAN_MAX_SCAN_LIST_RECORDS];
uint16_t gIn[DORVAN_MAX_SCAN_LIST_RECORDS], gOut[DORVAN_MAX_SCAN_LIST_RECORDS],
    gEpr[DORVAN_MAX_SCAN_LIST_RECORDS];

const MultipleCase kMultipleCases[] = {
    {"GetScanList",
     [] { return Dorvan_GetScanList(kSlot, &gCount, gMacs, gTypes, gIn, gOut, gEpr); }, 2},
    {"ClearAllConfig", [] { return Dorvan_ClearAllConfig(kSlot); }, 10},
};

class SUITE(TimeoutMultiples)
    : public DorvanWorld, public ::testing::WithParamInterface<MultipleCase> {};

TEST_P(SUITE(TimeoutMultiples), ReplyBeforeTheCommandsTimeoutIsTaken) {
    sable::SetReplyDelay(kSlot, (GetParam().multiple - 1) * kBaseTimeoutMs + kBaseTimeoutMs / 2);
    EXPECT_EQ(GetParam().call(), 0);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), 1u);
}

TEST_P(SUITE(TimeoutMultiples), ReplyAfterTheCommandsTimeoutIsNotTaken) {
    sable::SetReplyDelay(kSlot, GetParam().multiple * kBaseTimeoutMs + kBaseTimeoutMs / 2);
    EXPECT_EQ(GetParam().call(), DNET_RES_NO_REPLY);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), kSendsOnSilence);
}

// Expands SUITE(...) before gtest pastes the suite name.
#define INSTANTIATE(prefix, suite, ...) INSTANTIATE_TEST_SUITE_P(prefix, suite, __VA_ARGS__)
INSTANTIATE(Commands, SUITE(TimeoutMultiples), ::testing::ValuesIn(kMultipleCases),
            [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dorvan_test
