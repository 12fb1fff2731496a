// The slot build's world: libQuorraW_API.so and the CANopen master module of the simulated
// backplane in slot 2.
#include "QuorraW_API.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// Connects the shared CANopen suite to one driver build. QuorraApi fills a function table with the
// build's exported functions, and the tests call the driver through it. The other overrides bypass
// the driver and act on the simulated module, to change its firmware, withhold its replies or
// collect its requests. Start has to come before driver calls, since it puts the module into the
// slot; Stop resets the backplane again.
constexpr uint8_t kSlot = 2;
namespace backplane = fieldbus::sim::sable;

CanopenApi QuorraApi() {
    CanopenApi api;
// For a list entry Foo this expands to api.Foo = &Quorra_Foo. The parameter lists go unused here,
// but each entry passes them.
#define CANOPEN_SUITE_FILL(name, params, args) api.name = &Quorra_##name;
    CANOPEN_SHARED_OPERATIONS(CANOPEN_SUITE_FILL)
#undef CANOPEN_SUITE_FILL
    api.GetVersion = &Quorra_GetVersion;
    api.SetFunctionTimeout = &Quorra_SetFunctionTimeout;
    api.InitMaster = &Quorra_InitMaster;
    api.ShutdownMaster = &Quorra_ShutdownMaster;
    api.EDS_Load = &Quorra_EDS_Load;
    return api;
}

class QuorraWorld final : public CanopenWorld {
  public:
    bool Start(std::string*) override {
        backplane::ResetBackplane();
        backplane::InsertModule(kSlot, module_);
        return true;
    }
    void Stop() override { backplane::ResetBackplane(); }
    const CanopenApi& Api() const override { return api_; }
    uint8_t InterfaceNo() const override { return kSlot; }
    uint8_t EventInterfaceNo() const override { return kSlot; }
    // Becomes the prefix of the segment file the SDO test looks for: 2_5_2100_00.seg.
    uint8_t SegmentFileIndex() const override { return kSlot; }
    uint16_t Version() const override { return 202; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*module_->Firmware());
    }
    void DropReplies(uint8_t code, uint32_t count) override {
        sim::MailboxFaults faults;
        faults.dropCode = code;
        faults.dropReplies = count;
        module_->SetFaults(faults);
    }
    void SetSilent(bool silent) override {
        sim::MailboxFaults faults;
        // Starts from default faults, so the struct carries no drop settings from an earlier
        // DropReplies.
        faults.answer = !silent;
        module_->SetFaults(faults);
    }

    std::vector<Bytes> TakeRequests() override { return module_->TakeRequests(); }

  private:
    // Shared with the backplane. The world's own reference keeps the module alive for the hooks
    // even after Stop.
    std::shared_ptr<sim::CanopenSlotModule> module_ = std::make_shared<sim::CanopenSlotModule>();
    CanopenApi api_ = QuorraApi();
};

std::unique_ptr<CanopenWorld> MakeQuorraWorld() {
    return std::make_unique<QuorraWorld>();
}

}  // namespace

CANOPEN_SUITE_WORLD(Quorra, &MakeQuorraWorld)

}  // namespace canopen_suite
