// The journals of the simulated world keep the newest records at a fixed capacity, so a long
// soak run or session does not grow: the ring itself, and the slot stand-in's frame journal.
#include "sim/support/bounded_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sable.h"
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

TEST(SableJournal, SentFramesKeepTheNewestAtAFixedCapacity) {
    constexpr uint8_t kSlot = 2;
    sable::ResetBackplane();
    sable::InsertModule(kSlot, std::make_shared<SilentModule>());
    ASSERT_EQ(Sable_Init(kSlot), sable::kDriverOk);
    constexpr unsigned kFrames = 10000;
    for (unsigned i = 0; i < kFrames; ++i) {
        const uint8_t frame[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        ASSERT_EQ(Sable_SendCmd(kSlot, frame, sizeof frame), sable::kDriverOk);
    }
    const auto frames = sable::SentFrames(kSlot);
    ASSERT_LT(frames.size(), kFrames);
    ASSERT_FALSE(frames.empty());
    const unsigned last = kFrames - 1;
    EXPECT_EQ(frames.back(),
              (std::vector<uint8_t>{static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)}));
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::SendCmd), kFrames);
    sable::ResetBackplane();
}

}  // namespace
}  // namespace fieldbus::sim
