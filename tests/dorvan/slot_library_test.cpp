// The slot-module library (SlotLibrary, as inside Dorvan_XPe and Dorvan_CE) on a virtual clock,
// against the Sable stand-in: the time-out paths and the firmware start wait run in virtual
// time, so they cost no real waiting and always take the same time.
#include "devicenet/slot/slot_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "sim/devicenet_module/devicenet_module.h"
#include "sim/sable/sable_control.h"
#include "tests/support/virtual_clock.h"

namespace fieldbus::devicenet::slot {
namespace {

namespace sable = fieldbus::sim::sable;
using ::testing::ElementsAre;

constexpr uint8_t kSlot = 4;

struct WaitCase {
    const char* name;
    SlotBuild build;
    uint32_t sends;          // frames sent for one command that gets no reply
    uint32_t reinitialised;  // RemoveIrq and Init calls after its time-outs
    uint32_t virtualMs;      // the virtual time the command takes
    uint32_t sleepMsEach;    // what each pause between two polls sleeps
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

const WaitCase kWaitCases[] = {
    {"SleepAndRetry", {{300, 17, false, kBufferSize}, ReplyWait::SleepAndRetry}, 2, 2, 600, 1},
    {"YieldOnce", {{500, 33, false, kBufferSize}, ReplyWait::YieldOnce}, 1, 0, 500, 0},
};

class SlotLibraryWaits : public ::testing::TestWithParam<WaitCase> {
  protected:
    void SetUp() override {
        sable::ResetBackplane();
        sable::InsertModule(kSlot, std::make_shared<sim::devicenet::DevicenetMasterModule>(),
                            sable::FirmwareState::Stopped);
    }
    std::unique_ptr<Log> log = Log::Disabled();
    test::VirtualClock clock;
    SlotLibrary library{GetParam().build, *log, clock};
};

TEST_P(SlotLibraryWaits, SilentModuleTimesOutAfterItsTimeoutsOnTheClock) {
    ASSERT_EQ(Sable_Init(kSlot), 0);
    sable::ClearJournal(kSlot);
    const uint32_t start = clock.now;
    EXPECT_EQ(library.Commands().GetMasterMACID(kSlot), DNET_RES_NO_REPLY);
    EXPECT_EQ(clock.now - start, GetParam().virtualMs) << "measured across the tick wrap";
    EXPECT_EQ(clock.sleptMs, uint64_t{GetParam().sleepMsEach} * clock.sleeps);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), GetParam().sends);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RemoveIrq), GetParam().reinitialised);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::Init), GetParam().reinitialised);
}

TEST_P(SlotLibraryWaits, ActivationStartsASilentFirmwareAndWaitsTwoSecondsOnTheClock) {
    EXPECT_EQ(library.ActiveModule(kSlot), 0);
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::RunUserProgram), 1u);
    EXPECT_EQ(sable::Firmware(kSlot), sable::FirmwareState::Running);
    EXPECT_EQ(clock.sleptMs, uint64_t{GetParam().sleepMsEach} * (clock.sleeps - 1) + 2000)
        << "the polls of the version query, then the firmware start wait";
}

INSTANTIATE_TEST_SUITE_P(EachWait, SlotLibraryWaits, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fieldbus::devicenet::slot
