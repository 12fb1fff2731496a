// The journals of the simulated world keep the newest records at a fixed capacity, so a long
// soak run or session does not grow: the ring itself, the slot stand-in's frame journal and the
// CANopen master module's request journal.
#include "sim/support/bounded_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sable.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"

namespace fieldbus::sim {
namespace {

TEST(BoundedLog, KeepsTheNewestRecordsOldestFirst) {
    BoundedLog<int> log(3);
    for (int i = 1; i <= 2; ++i) log.Push(i);
    EXPECT_EQ(log.Snapshot(), (std::vector<int>{1, 2}));
    for (int i = 3; i <= 7; ++i) log.Push(i);
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_EQ(log.Dropped(), 4u);
    EXPECT_EQ(log.Take(), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(log.Size(), 0u);
    log.Push(8);
    EXPECT_EQ(log.Snapshot(), (std::vector<int>{8}));
}

// A module that answers nothing: only the stand-in's journal sees its frames.
class SilentModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return 0; }
    std::string Name() const override { return "SILENT"; }
    uint32_t DpramSize() const override { return 16; }
    void OnCommand(std::span<const uint8_t>, sable::ModuleHost&) override {}
};

using Frames = std::vector<std::vector<uint8_t>>;

// A journal of the frames sent to a slot: the stand-in's own, or that of the module in it.
struct SlotJournalCase {
    const char* name;
    std::shared_ptr<sable::SlotModule> (*module)();
    Frames (*take)(uint8_t slot, sable::SlotModule& module);
};
void PrintTo(const SlotJournalCase& c, std::ostream* os) {
    *os << c.name;
}

const SlotJournalCase kSlotJournals[] = {
    {"StandInsSentFrames", [] { return std::shared_ptr<sable::SlotModule>(new SilentModule); },
     [](uint8_t slot, sable::SlotModule&) { return sable::SentFrames(slot); }},
    {"CanopenModulesRequests",
     [] {
         auto module = std::make_shared<canopen::CanopenSlotModule>();
         module->SetFaults({.answer = false});  // acknowledgements only
         return std::shared_ptr<sable::SlotModule>(module);
     },
     [](uint8_t, sable::SlotModule& module) {
         return static_cast<canopen::CanopenSlotModule&>(module).TakeRequests();
     }},
};

class SlotJournal : public ::testing::TestWithParam<SlotJournalCase> {};

TEST_P(SlotJournal, KeepsTheNewestFramesAtAFixedCapacity) {
    constexpr uint8_t kSlot = 2;
    sable::ResetBackplane();
    const std::shared_ptr<sable::SlotModule> module = GetParam().module();
    sable::InsertModule(kSlot, module);
    ASSERT_EQ(Sable_Init(kSlot), sable::kDriverOk);
    constexpr unsigned kFrames = 10000;
    for (unsigned i = 0; i < kFrames; ++i) {
        // A code no firmware knows, numbered.
        const uint8_t frame[3] = {0x7E, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        ASSERT_EQ(Sable_SendCmd(kSlot, frame, sizeof frame), sable::kDriverOk);
        // What the module posts (its acknowledgement) is taken, so the mailbox never fills.
        uint8_t message[SABLE_MAILBOX_SIZE];
        uint32_t length = 0;
        while (Sable_ReceiveCmd(kSlot, message, &length) == sable::kDriverOk) {
        }
    }
    const Frames frames = GetParam().take(kSlot, *module);
    ASSERT_LT(frames.size(), kFrames);
    ASSERT_FALSE(frames.empty());
    const unsigned last = kFrames - 1;
    EXPECT_EQ(frames.back(), (std::vector<uint8_t>{0x7E, static_cast<uint8_t>(last),
                                                   static_cast<uint8_t>(last >> 8)}));
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::SendCmd), kFrames);
    sable::ResetBackplane();
}

INSTANTIATE_TEST_SUITE_P(Backplane, SlotJournal, ::testing::ValuesIn(kSlotJournals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fieldbus::sim
