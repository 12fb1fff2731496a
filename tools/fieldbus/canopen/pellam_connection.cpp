// The PCI build: libPellamU.so on a CANopen master board. On Linux the computer is the
// simulated one behind the Kestrel stand-in: an empty board position gets the simulated CANopen
// master board with the target's nodes on its bus; a board FIELDBUS_SIM_PCI_BOARDS put there is
// used as it is.
#include <cstdio>

#include "PellamU.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "tools/fieldbus/canopen/connection.h"
#include "tools/fieldbus/support/output.h"

namespace fieldbus::tools {

namespace {

const CanopenApi& PellamApi() {
    static const CanopenApi api = [] {
        CanopenApi a;
        a.prefix = "Pellam";
        a.library = "libPellamU.so";
#define FIELDBUS_TOOL_PELLAM(name, params, args) a.name = &Pellam_##name;
        CANOPEN_SHARED_OPERATIONS(FIELDBUS_TOOL_PELLAM)
        CANOPEN_BOOT_UP_OPERATIONS(FIELDBUS_TOOL_PELLAM)
#undef FIELDBUS_TOOL_PELLAM
        FIELDBUS_TOOL_FILL_CANOPEN_API(a, Pellam);
        return a;
    }();
    return api;
}

class PciConnection final : public CanopenConnection {
  public:
    ~PciConnection() override {
        Shutdown();
        if (board_) sim::kestrel::RemoveBoard(interface_);
    }

    bool Open(const CanopenTarget& target) {
        api_ = &PellamApi();
        interface_ = static_cast<uint8_t>(target.pci);
        interfaceText_ = "board " + std::to_string(target.pci);
        if (sim::kestrel::Board(interface_) == nullptr) {
            board_ = std::make_shared<sim::kestrel::CanopenPciBoard>(
                sim::kestrel::CanopenBoardOptions{.switchNo = interface_});
            std::string nodes;
            if (!AttachSimulatedNodes(*board_->Firmware(), target.simNodes, nodes)) return false;
            sim::kestrel::InsertBoard(interface_, board_);
            Output::Get().Note("simulated PCI board " + std::to_string(target.pci) + ", " + nodes);
        }
        return Initialise(target);
    }

    bool WithSimulation(
        const std::function<void(sim::canopen::CanopenFirmware&)>& change) override {
        if (!board_) return false;
        auto firmware = board_->Firmware();
        change(*firmware);
        return true;
    }
    // Boards of the simulated computer, whether this tool or FIELDBUS_SIM_PCI_BOARDS put them in.
    bool Simulated() const override { return true; }

  private:
    std::shared_ptr<sim::kestrel::CanopenPciBoard> board_;
};

}  // namespace

std::unique_ptr<CanopenConnection> OpenPciCanopen(const CanopenTarget& target) {
    auto connection = std::make_unique<PciConnection>();
    if (!connection->Open(target)) return nullptr;
    return connection;
}

}  // namespace fieldbus::tools
