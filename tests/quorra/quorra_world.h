// The world of a QuorraW_API test of its own: the CANopen master module of the simulated
// backplane in slot 2, node 5 on its bus. Each case runs in its own process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "QuorraW_API.h"
#include "platform/sable.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"
#include "tests/support/wait_for.h"

namespace quorra_test {

namespace sim = fieldbus::sim::canopen;
namespace backplane = fieldbus::sim::sable;
using fieldbus::test::WaitFor;
using sim::Bytes;

inline constexpr uint8_t kSlot = 2;
inline constexpr uint8_t kMasterNode = 0x7F;
inline constexpr uint8_t kNode = 5;
inline constexpr uint8_t kBitRate500k = 5;

class QuorraWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        backplane::ResetBackplane();
        backplane::InsertModule(kSlot, module);
        module->Firmware()->AttachNode(kNode);
    }
    void TearDown() override {
        for (uint8_t slot = 0; slot < SABLE_SLOT_COUNT; ++slot) Quorra_ShutdownMaster(slot);
        backplane::ResetBackplane();
    }

    // A blocking InitMaster, then node kNode added.
    void StartMaster(uint8_t slot = kSlot) {
        ASSERT_EQ(Quorra_InitMaster(slot, kMasterNode, kBitRate500k, 1), RES_OK);
        ASSERT_EQ(Quorra_AddNode(slot, kNode, 0, 0, 0, 1), RES_OK);
    }
    // A non-blocking InitMaster collected on its resume path: no event thread runs, so the
    // module's events stay in its event area until the test calls CheckNetworkEvent.
    void StartMasterWithoutEventThread() {
        ASSERT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 0), RES_SENT);
        uint16_t r = RES_PENDING;
        ASSERT_TRUE(WaitFor([&] {
            r = Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 0);
            return r != RES_PENDING;
        }));
        ASSERT_EQ(r, RES_OK);
    }
    // A module in another slot, with node kNode on its bus.
    std::shared_ptr<sim::CanopenSlotModule> InsertModule(uint8_t slot) {
        auto other = std::make_shared<sim::CanopenSlotModule>();
        backplane::InsertModule(slot, other);
        other->Firmware()->AttachNode(kNode);
        return other;
    }
    uint8_t DpramByte(uint32_t offset, uint8_t slot = kSlot) {
        const std::vector<uint8_t> memory = backplane::Dpram(slot);
        return offset < memory.size() ? memory[offset] : 0xEE;
    }

    std::shared_ptr<sim::CanopenSlotModule> module = std::make_shared<sim::CanopenSlotModule>();
};

}  // namespace quorra_test
