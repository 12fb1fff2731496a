// A DeviceNet master as the subcommands use it: a slot build (Dorvan_XPe or Dorvan_CE, --slot N
// --build xpe|ce) on the module in a controller slot, or Tessel on a USB converter (--usb). On
// Linux the controller backplane is the simulated one: an empty slot gets the simulated
// DeviceNet master module with its slaves. `--usb sim` serves a simulated USB converter here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/devicenet_module/devicenet_module.h"
#include "tools/fieldbus/devicenet/devicenet_api.h"

namespace fieldbus::sim::usb {
class UsbConverter;
}
namespace fieldbus::sim::canopen {
class ComPatternFolder;
}

namespace fieldbus::tools {

struct DevicenetTarget {
    std::string usb;  // "sim", COMn|n|DEVICE; empty: a slot build
    int slot = -1;    // -1: the first DeviceNet module, else a simulated module in slot 0
    std::string build = "ce";
    bool UsbBuild() const { return !usb.empty(); }
};

class DevicenetConnection {
  public:
    ~DevicenetConnection();
    const DevicenetApi& Api() const { return *api_; }
    uint8_t Module() const { return module_; }
    // "slot 1" or "COM1".
    const std::string& ModuleText() const { return moduleText_; }
    // Runs `change` on the simulated master firmware and its bus; false on a real device.
    bool WithSimulation(const std::function<void(sim::devicenet::DevicenetMasterModule&)>& change);
    bool Simulated() const;
    // Shows a call ("Dorvan_AddDevice(slot 1, MAC 10, 0) -> DNET_RES_OK (0): Success").
    uint16_t Show(const std::string& operation, const std::string& arguments, uint16_t code);
    // Adds the simulated slaves to the scan list, once, for commands that need one (the
    // simulated module starts with an empty scan list).
    bool ConfigureSimulatedScanList();

  private:
    friend std::unique_ptr<DevicenetConnection> OpenDevicenet(const DevicenetTarget&, bool);
    bool Open(const DevicenetTarget& target, bool activate);
    bool OpenSlot(const DevicenetTarget& target);
    bool OpenUsb(const DevicenetTarget& target);

    std::unique_ptr<DevicenetApi> api_;
    uint8_t module_ = 0;
    std::string moduleText_;
    bool active_ = false;
    std::shared_ptr<sim::devicenet::DevicenetMasterModule> simulatedModule_;
    bool insertedModule_ = false;
    bool simulatedBus_ = false;  // the example slaves of the simulated world are on the bus
    std::unique_ptr<sim::canopen::ComPatternFolder> folder_;
    std::unique_ptr<sim::usb::UsbConverter> converter_;
};

// Opens the target's build; with `activate` also its module (ActiveModule, shown). nullptr
// after the reason has been shown.
std::unique_ptr<DevicenetConnection> OpenDevicenet(const DevicenetTarget& target, bool activate);

// The firmware's completion status words of the split services (attribute, explicit message,
// search): done, still pending, failed.
inline constexpr uint16_t kServiceDone = 0;
inline constexpr uint16_t kServicePending = 1;

// Polls a completion query until it is no longer pending (at most 3 s); its last answer.
uint16_t AwaitService(const std::function<uint16_t()>& query);

}  // namespace fieldbus::tools
