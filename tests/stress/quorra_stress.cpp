// QuorraW_API's second interface for the stress cases: another CANopen master module, in slot 3
// of the world's backplane.
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"
#include "tests/stress/canopen_stress.h"

namespace canopen_stress {
namespace {

constexpr uint8_t kSecondSlot = 3;

class SecondModule final : public SecondInterface {
  public:
    SecondModule() { fieldbus::sim::sable::InsertModule(kSecondSlot, module_); }
    uint8_t InterfaceNo() const override { return kSecondSlot; }
    uint8_t EventInterfaceNo() const override { return kSecondSlot; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*module_->Firmware());
    }

  private:
    std::shared_ptr<sim::CanopenSlotModule> module_ = std::make_shared<sim::CanopenSlotModule>();
};

}  // namespace

std::unique_ptr<SecondInterface> StartSecondInterface() {
    return std::make_unique<SecondModule>();
}

}  // namespace canopen_stress
