// Marlow's second interface for the stress cases: another converter emulator, on COM 4 in the
// world's COM-port folder.
#include "sim/canopen/pty_converter.h"
#include "tests/stress/canopen_stress.h"

namespace canopen_stress {
namespace {

constexpr uint8_t kSecondPort = 4;

class SecondConverter final : public SecondInterface {
  public:
    bool Start() {
        std::string error;
        return converter_.Start(&error);
    }
    uint8_t InterfaceNo() const override { return kSecondPort; }
    uint8_t EventInterfaceNo() const override { return kSecondPort; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*converter_.Firmware());
    }

  private:
    sim::PtyConverter converter_{sim::ConverterOptions{.portNumber = kSecondPort}};
};

}  // namespace

std::unique_ptr<SecondInterface> StartSecondInterface() {
    auto second = std::make_unique<SecondConverter>();
    if (!second->Start()) return nullptr;
    return second;
}

}  // namespace canopen_stress
