// The slot-module builds' part of the DeviceNet sweep (compiled once against Dorvan_XPe, once
// against Dorvan_CE): a DeviceNet master module in slot 1 of the simulated backplane; slot 6 stays
// empty. Commands on a slot the driver has not opened fail with its code 41, slots 8 and above
// with its code 3; the process-data areas answer with the driver's code unchanged.
#include "Dorvan.h"
#include "platform/sable.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/sable/sable_control.h"
#include "tests/sweep/devicenet_sweep.h"

namespace devicenet_sweep {
namespace {

namespace sable = fieldbus::sim::sable;
// Start puts a module in this slot only, so it must differ from kEmptySlot or the rows for slot 6
// would no longer meet an empty slot.
constexpr uint8_t kSlot = 1;
constexpr uint8_t kEmptySlot = 6;
// Commands are expected to return the driver's code added to this base, while the process-data
// areas return the bare code. Slot 8 therefore gives kDriver + kInvalidSlot from ActiveModule but
// plain kInvalidSlot from ReadInputArea.
constexpr uint16_t kDriver = DNET_RES_DRIVER_BASE;

// Pastes this build's prefix onto an operation's name: DEVICENET_SWEEP_PREFIX(ResetFirmware)
// becomes Dorvan_ResetFirmware.
#define DEVICENET_SWEEP_PREFIX(name) Dorvan_##name
DevicenetApi DorvanApi() {
    DevicenetApi api;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_SWEEP_FILL)
    api.ActiveModule = &Dorvan_ActiveModule;
    api.CloseModule = &Dorvan_CloseModule;
    api.ResetFirmware = &Dorvan_ResetFirmware;
    return api;
}

// Rows of the slot build's own operations, in every phase (the areas need no open slot).
std::vector<Row> SlotRows() {
    // The area rows put the end at 3500 bytes: 3000 + 501 = 3501 is one byte too many. The
    // 65535-byte rows guard the sum itself: 3500 + 65535 = 69035 would wrap to 3499 in 16 bits and
    // look as if it fitted, so the bound has to be checked in a wider type. The slot 8 and slot 6
    // area rows use offset 0 and length 1, so that only the slot can be at fault.
    return {
        {"TotalDorvanModule without Count",
         DEVICENET_SWEEP_CALL(Dorvan_TotalDorvanModule(nullptr, o.bytes)),
         DNET_RES_INVALID_ARGUMENT},
        {"TotalDorvanModule without Slots",
         DEVICENET_SWEEP_CALL(Dorvan_TotalDorvanModule(&o.bytes[0], nullptr)),
         DNET_RES_INVALID_ARGUMENT},
        {"ActiveModule of slot 8", DEVICENET_SWEEP_CALL(Dorvan_ActiveModule(8)),
         kDriver + sable::kInvalidSlot},
        {"ActiveModule of the empty slot 6", DEVICENET_SWEEP_CALL(Dorvan_ActiveModule(kEmptySlot)),
         kDriver + sable::kNoModule},
        {"CloseModule of slot 8", DEVICENET_SWEEP_CALL(Dorvan_CloseModule(8)),
         kDriver + sable::kInvalidSlot},
        {"ResetFirmware of slot 8", DEVICENET_SWEEP_CALL(Dorvan_ResetFirmware(8)),
         kDriver + sable::kInvalidSlot},
        {"ReadInputArea past the area's end",
         DEVICENET_SWEEP_CALL(Dorvan_ReadInputArea(m, 3000, 501, o.data)), DNET_RES_AREA_BOUND},
        {"ReadInputArea at offset 3500",
         DEVICENET_SWEEP_CALL(Dorvan_ReadInputArea(m, 3500, 1, o.data)), DNET_RES_AREA_BOUND},
        {"ReadInputArea of 65535 bytes at 65535",
         DEVICENET_SWEEP_CALL(Dorvan_ReadInputArea(m, 0xFFFF, 0xFFFF, o.data)),
         DNET_RES_AREA_BOUND},
        {"WriteOutputArea past the area's end",
         DEVICENET_SWEEP_CALL(Dorvan_WriteOutputArea(m, 0, 3501, o.data)), DNET_RES_AREA_BOUND},
        {"WriteOutputArea of 65535 bytes at 3500",
         DEVICENET_SWEEP_CALL(Dorvan_WriteOutputArea(m, 3500, 0xFFFF, o.data)),
         DNET_RES_AREA_BOUND},
        {"ReadbackOutputArea past the area's end",
         DEVICENET_SWEEP_CALL(Dorvan_ReadbackOutputArea(m, 0xFFFF, 1, o.data)),
         DNET_RES_AREA_BOUND},
        {"ReadInputArea without Data", DEVICENET_SWEEP_CALL(Dorvan_ReadInputArea(m, 0, 1, nullptr)),
         DNET_RES_INVALID_ARGUMENT},
        {"WriteOutputArea without Data",
         DEVICENET_SWEEP_CALL(Dorvan_WriteOutputArea(m, 0, 1, nullptr)), DNET_RES_INVALID_ARGUMENT},
        {"ReadbackOutputArea without Data",
         DEVICENET_SWEEP_CALL(Dorvan_ReadbackOutputArea(m, 0, 1, nullptr)),
         DNET_RES_INVALID_ARGUMENT},
        {"ReadInputArea of slot 8 (the driver's code)",
         DEVICENET_SWEEP_CALL(Dorvan_ReadInputArea(8, 0, 1, o.data)), sable::kInvalidSlot},
        {"WriteOutputArea of slot 8 (the driver's code)",
         DEVICENET_SWEEP_CALL(Dorvan_WriteOutputArea(8, 0, 1, o.data)), sable::kInvalidSlot},
        {"ReadbackOutputArea of the empty slot 6 (the driver's code)",
         DEVICENET_SWEEP_CALL(Dorvan_ReadbackOutputArea(kEmptySlot, 0, 1, o.data)),
         sable::kNoModule},
    };
}

class DorvanWorld final : public DevicenetWorld {
  public:
    // Resets before inserting, so that each start begins from the same backplane whatever ran
    // before. It has no failure path and leaves the error text untouched.
    bool Start(std::string*) override {
        sable::ResetBackplane();
        // Each start makes a new module, so no state of an earlier module carries over.
        sable::InsertModule(kSlot,
                            std::make_shared<fieldbus::sim::devicenet::DevicenetMasterModule>());
        return true;
    }
    void Stop() override { sable::ResetBackplane(); }
    const DevicenetApi& Api() const override { return api_; }
    uint8_t Module() const override { return kSlot; }
    // 8 is the first number past the last slot and 255 the largest a uint8_t holds. Slot 6 is a
    // valid number with nothing in it, hence its different code.
    std::vector<std::pair<uint8_t, uint16_t>> InvalidModules() const override {
        return {{8, kDriver + sable::kInvalidSlot},
                {255, kDriver + sable::kInvalidSlot},
                {kEmptySlot, kDriver + sable::kNoModule}};
    }
    uint16_t ClosedResult() const override { return kDriver + sable::kNotOpen; }
    std::vector<std::vector<uint8_t>> TakeFrames() override {
        // Frames are gathered slot by slot, so the order between frames of different slots is not
        // kept. Looking at every slot also catches a frame sent to the wrong one.
        std::vector<std::vector<uint8_t>> frames;
        for (uint8_t s = 0; s < SABLE_SLOT_COUNT; ++s)
            for (auto& f : sable::SentFrames(s)) frames.push_back(std::move(f));
        // Clearing comes after the collection, so the next call returns only frames sent since
        // this one.
        for (uint8_t s = 0; s < SABLE_SLOT_COUNT; ++s) sable::ClearJournal(s);
        return frames;
    }
    std::vector<ModuleCall> ModuleCalls() const override { return {}; }
    // Both phases can share the rows because none of the expected codes depends on kSlot being
    // open: each row fails on an argument, a bound, or slot 6 or 8.
    std::vector<Row> ClosedRows() const override { return SlotRows(); }
    std::vector<Row> ActiveRows() const override { return SlotRows(); }

  private:
    // Api() hands out a reference to this member, valid only as long as the world lives.
    DevicenetApi api_ = DorvanApi();
};

}  // namespace

// Stands outside the unnamed namespace so that other translation units can link to it. The caller
// owns the world and must call Start before there is a module in the backplane.
std::unique_ptr<DevicenetWorld> MakeWorld() {
    return std::make_unique<DorvanWorld>();
}

}  // namespace devicenet_sweep
