// A CANopen interface as the subcommands use it: one build's library, initialised on a real
// device or on the simulated one started in this process. The build is chosen by --usb, --slot
// or --pci (one row each in connection.cpp); without one the simulated USB converter runs here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/canopen/firmware.h"
#include "tools/fieldbus/canopen/canopen_api.h"
#include "tools/fieldbus/support/arguments.h"

namespace fieldbus::tools {

struct CanopenTarget {
    std::string usb;  // COMn|n|DEVICE, empty: not chosen
    int slot = -1;    // 0 to 7, -1: not chosen
    int pci = -1;     // 0 to 15, -1: not chosen
    unsigned masterNode = 0x7F;
    unsigned baudCode = 5;             // CANOPEN_BAUD_500K
    unsigned timeoutMs = 0;            // 0: the library's default
    std::vector<SimNodeArg> simNodes;  // nodes of the simulated network
    bool Simulated() const { return usb.empty() && slot < 0 && pci < 0; }
};

class CanopenConnection {
  public:
    virtual ~CanopenConnection() = default;
    const CanopenApi& Api() const { return *api_; }
    uint8_t Interface() const { return interface_; }
    // "COM7", "slot 2", "board 0": how the interface is shown.
    const std::string& InterfaceText() const { return interfaceText_; }
    // Runs `change` on the simulated interface's firmware and network; false (nothing run) on
    // a real device.
    virtual bool WithSimulation(const std::function<void(sim::canopen::CanopenFirmware&)>& change) {
        (void)change;
        return false;
    }
    // True when the interface is the simulated one.
    virtual bool Simulated() const { return false; }

  protected:
    // InitMaster with the target's master node and bit rate (and time-out), shown as a call;
    // a failed initialisation is undone. True when the master runs.
    bool Initialise(const CanopenTarget& target);
    // Shuts an initialised master down; the derived connection calls it before it takes its
    // simulated interface away.
    void Shutdown();
    // Says more about a failed InitMaster (the serial build: why the device does not open).
    virtual void ExplainInitFailure(uint16_t /*result*/) {}

    const CanopenApi* api_ = nullptr;
    uint8_t interface_ = 0;
    std::string interfaceText_;
    bool initialised_ = false;
};

// The build a target chooses, opened and initialised (InitMaster shown as a call), or nullptr
// after the reason has been shown. Shuts the master down when it goes.
std::unique_ptr<CanopenConnection> OpenCanopen(const CanopenTarget& target);

// One row per build: the option that chooses it, its library, and how it opens (nullptr: the
// build is not part of this tree yet).
struct CanopenBuild {
    const char* option;
    const char* library;
    std::unique_ptr<CanopenConnection> (*open)(const CanopenTarget& target);
};

// Puts the target's nodes on a simulated network (a node with an EDS file gets its object
// dictionary from it). `shown` becomes "node 5 on its bus" / "nodes 5, 6 on its bus". False
// after a file that does not load has been named.
bool AttachSimulatedNodes(sim::canopen::CanopenFirmware& firmware,
                          const std::vector<SimNodeArg>& nodes, std::string& shown);

std::unique_ptr<CanopenConnection> OpenSerialCanopen(const CanopenTarget& target);
std::unique_ptr<CanopenConnection> OpenSlotCanopen(const CanopenTarget& target);
std::unique_ptr<CanopenConnection> OpenPciCanopen(const CanopenTarget& target);

}  // namespace fieldbus::tools
