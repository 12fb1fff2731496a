// Tessel's world for the DeviceNet stress cases: USB converter emulators on COM 5 and COM 6.
#include "Tessel.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/stress/devicenet_stress.h"

namespace devicenet_stress {
namespace {

namespace usb = fieldbus::sim::usb;
namespace dnet = fieldbus::sim::devicenet;
constexpr uint8_t kPorts[] = {5, 6};

#define DEVICENET_SWEEP_PREFIX(name) Tessel_##name
DevicenetApi TesselApi() {
    DevicenetApi api;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_SWEEP_FILL)
    api.ActiveModule = &Tessel_ActiveModule;
    api.CloseModule = &Tessel_CloseModule;
    api.ResetFirmware = &Tessel_ResetFirmware;
    return api;
}

class TesselWorld final : public DevicenetWorld {
  public:
    bool Start(std::string* error) override {
        if (!folder_.Ok()) {
            *error = "no COM-port folder";
            return false;
        }
        for (unsigned m = 0; m < 2; ++m) {
            converters_[m] = std::make_unique<usb::UsbConverter>(
                usb::UsbConverterOptions{.portNumber = kPorts[m]});
            if (!converters_[m]->Start(error)) return false;
        }
        return true;
    }
    void Stop() override {
        for (auto& c : converters_) c->Stop();
    }
    const DevicenetApi& Api() const override { return api_; }
    uint8_t ModuleNo(unsigned m) const override { return kPorts[m]; }
    dnet::DevicenetMasterModule& Module(unsigned m) override { return converters_[m]->Module(); }

  private:
    fieldbus::sim::canopen::ComPatternFolder folder_;
    std::unique_ptr<usb::UsbConverter> converters_[2];
    DevicenetApi api_ = TesselApi();
};

}  // namespace

std::unique_ptr<DevicenetWorld> MakeWorld() {
    return std::make_unique<TesselWorld>();
}

}  // namespace devicenet_stress
