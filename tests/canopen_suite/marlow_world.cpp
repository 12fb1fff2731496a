// The serial build's world: libMarlow.so and the USB converter emulator on a pseudo-terminal,
// published as COM3 through FIELDBUS_COM_PATTERN.
#include "Marlow.h"
#include "sim/canopen/pty_converter.h"
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

constexpr uint8_t kPort = 3;

// The macro turns each name of the shared list into an assignment, for example api.AddNode =
// &Marlow_AddNode, so a new shared operation is picked up without a change here. The operations
// outside that list are assigned by hand and would stay null if left out.
CanopenApi MarlowApi() {
    CanopenApi api;
#define CANOPEN_SUITE_FILL(name, params, args) api.name = &Marlow_##name;
    CANOPEN_SHARED_OPERATIONS(CANOPEN_SUITE_FILL)
#undef CANOPEN_SUITE_FILL
    api.GetVersion = &Marlow_GetVersion;
    api.SetFunctionTimeout = &Marlow_SetFunctionTimeout;
    api.InitMaster = &Marlow_InitMaster;
    api.ShutdownMaster = &Marlow_ShutdownMaster;
    api.EDS_Load = &Marlow_EDS_Load;
    return api;
}

class MarlowWorld final : public CanopenWorld {
  public:
    bool Start(std::string* error) override {
        // The folder is made when the world is constructed, so a failure there can only be
        // reported here.
        if (!folder_.Ok()) {
            *error = "no folder for the COM port";
            return false;
        }
        return converter_.Start(error);
    }
    void Stop() override { converter_.Stop(); }
    const CanopenApi& Api() const override { return api_; }
    uint8_t InterfaceNo() const override { return kPort; }
    uint8_t EventInterfaceNo() const override { return kPort; }
    uint8_t SegmentFileIndex() const override { return 0; }  // the first interface opened
    uint16_t Version() const override { return 200; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*converter_.Firmware());
    }
    void DropReplies(uint8_t code, uint32_t count) override {
        // Built anew on each call, so the plan carries no setting over from an earlier SetSilent.
        sim::FaultPlan plan;
        plan.onlyCode = code;
        plan.dropReplies = count;
        converter_.SetFaults(plan);
    }
    void SetSilent(bool silent) override {
        sim::FaultPlan plan;
        plan.silent = silent;
        converter_.SetFaults(plan);
    }

    std::vector<Bytes> TakeRequests() override {
        std::vector<Bytes> out;
        for (const sim::WireRecord& r : converter_.TakeLog())
            if (r.fromHost && !r.payload.empty() && r.payload[0] != 0x60) out.push_back(r.payload);
        return out;
    }

  private:
    // Declared before converter_, so it is constructed first and destroyed last.
    sim::ComPatternFolder folder_;
    sim::PtyConverter converter_{sim::ConverterOptions{.portNumber = kPort}};
    CanopenApi api_ = MarlowApi();
};

std::unique_ptr<CanopenWorld> MakeMarlowWorld() {
    return std::make_unique<MarlowWorld>();
}

}  // namespace

// Stands outside the unnamed namespace because it also defines ThisWorld and ThisWorldName, which
// other suites link against.
CANOPEN_SUITE_WORLD(Marlow, &MakeMarlowWorld)

}  // namespace canopen_suite
