// The slot-module builds' world for the DeviceNet stress cases (compiled once against
// Dorvan_XPe, once against Dorvan_CE): DeviceNet master modules in slots 1 and 2.
#include "Dorvan.h"
#include "sim/sable/sable_control.h"
#include "tests/stress/devicenet_stress.h"

namespace devicenet_stress {
namespace {

namespace sable = fieldbus::sim::sable;
namespace dnet = fieldbus::sim::devicenet;
// In this build the module number is the slot number: Start inserts device m at kSlots[m] and
// ModuleNo returns the same entry, so both must use this table.
constexpr uint8_t kSlots[] = {1, 2};

// Pastes the build's prefix onto an operation's name, so ActiveModule becomes Dorvan_ActiveModule.
// It has to be defined before the table is filled below.
#define DEVICENET_SWEEP_PREFIX(name) Dorvan_##name
DevicenetApi DorvanApi() {
    DevicenetApi api;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_SWEEP_FILL)
    api.ActiveModule = &Dorvan_ActiveModule;
    api.CloseModule = &Dorvan_CloseModule;
    api.ResetFirmware = &Dorvan_ResetFirmware;
    return api;
}

class DorvanWorld final : public DevicenetWorld {
  public:
    // Resets the backplane before inserting, so modules of an earlier test do not linger. It
    // cannot fail, hence the unused error string.
    bool Start(std::string*) override {
        sable::ResetBackplane();
        for (unsigned m = 0; m < 2; ++m) sable::InsertModule(kSlots[m], modules_[m]);
        return true;
    }
    void Stop() override { sable::ResetBackplane(); }
    const DevicenetApi& Api() const override { return api_; }
    uint8_t ModuleNo(unsigned m) const override { return kSlots[m]; }
    dnet::DevicenetMasterModule& Module(unsigned m) override { return *modules_[m]; }

  private:
    // Created with the world, so Module(m) is valid even before Start.
    std::shared_ptr<dnet::DevicenetMasterModule> modules_[2] = {
        std::make_shared<dnet::DevicenetMasterModule>(),
        std::make_shared<dnet::DevicenetMasterModule>()};
    DevicenetApi api_ = DorvanApi();
};

}  // namespace

std::unique_ptr<DevicenetWorld> MakeWorld() {
    return std::make_unique<DorvanWorld>();
}

}  // namespace devicenet_stress
