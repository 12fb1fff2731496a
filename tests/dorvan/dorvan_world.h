// The simulated controller for the end-to-end tests of Dorvan_XPe and Dorvan_CE: DeviceNet
// master modules with simulated slaves in the Sable stand-in's slots.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dorvan.h"
#include "platform/sable.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/sable/sable_control.h"

namespace dorvan_test {

namespace sable = fieldbus::sim::sable;
namespace dnet = fieldbus::sim::devicenet;
using Bytes = std::vector<uint8_t>;

// A module of another kind, for enumeration.
class OtherModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return SABLE_KIND_CANOPEN_MASTER; }
    std::string Name() const override { return SABLE_MODEL_CANOPEN_MASTER " CAN Master"; }
    uint32_t DpramSize() const override { return 4096; }
    void OnCommand(std::span<const uint8_t>, sable::ModuleHost&) override {}
};

inline constexpr uint8_t kSlot = 1;

// One DeviceNet master module in kSlot with two slaves on its bus: MAC 10 (polled, 4 in,
// 2 out) and MAC 11 (loopback; polled 2 in, 2 out; change of state 1 in, 0 out). Activated.
struct DorvanWorld : ::testing::Test {
    void SetUp() override {
        sable::ResetBackplane();
        module = std::make_shared<dnet::DevicenetMasterModule>();
        dnet::SimulatedSlave a;
        a.macId = 10;
        a.connections = {{dnet::kPolled, {4, 2}}};
        module->AttachSlave(a);
        dnet::SimulatedSlave b;
        b.macId = 11;
        b.loopback = true;
        b.productName = "Sim Loop";
        b.connections = {{dnet::kPolled, {2, 2}}, {dnet::kChangeOfState, {1, 0}}};
        module->AttachSlave(b);
        sable::InsertModule(kSlot, module);
        ASSERT_EQ(Dorvan_ActiveModule(kSlot), DNET_RES_OK);
        sable::ClearJournal(kSlot);
    }

    // MAC ID 5 at 500 kbit/s, both slaves with their connections in the scan list.
    void Configure() {
        ASSERT_EQ(Dorvan_SetMasterMACID(kSlot, 5), 0);
        ASSERT_EQ(Dorvan_SetBaudRate(kSlot, 2), 0);
        ASSERT_EQ(Dorvan_AddDevice(kSlot, 10, 0), 0);
        ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 10, dnet::kPolled, 4, 2, 10), 0);
        ASSERT_EQ(Dorvan_AddDevice(kSlot, 11, 0), 0);
        ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 11, dnet::kPolled, 2, 2, 10), 0);
        ASSERT_EQ(Dorvan_AddIOConnection(kSlot, 11, dnet::kChangeOfState, 1, 0, 20), 0);
    }

    std::shared_ptr<dnet::DevicenetMasterModule> module;
};

}  // namespace dorvan_test
