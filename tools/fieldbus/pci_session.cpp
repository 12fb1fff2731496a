#include "tools/fieldbus/pci_session.h"

#include <cstdio>

#include "PellamU.h"
#include "sim/kestrel/kestrel_control.h"
#include "tools/fieldbus/canopen_session.h"

namespace fieldbus::tools {

namespace {
constexpr uint8_t kMasterNode = 0x7F;
constexpr uint8_t kBitRate500k = 5;
}  // namespace

PciSession::PciSession(uint8_t board, uint8_t node, std::string edsForNode)
    : board_(board), node_(node), eds_(std::move(edsForNode)) {}

PciSession::~PciSession() {
    if (initialised_) Pellam_ShutdownMaster(board_);
    if (simulated_) sim::kestrel::RemoveBoard(board_);
}

bool PciSession::Open() {
    if (sim::kestrel::Board(board_) == nullptr) {
        simulated_ = std::make_shared<sim::kestrel::CanopenPciBoard>(
            sim::kestrel::CanopenBoardOptions{.switchNo = board_});
        std::string error;
        {
            auto firmware = simulated_->Firmware();
            if (eds_.empty()) {
                firmware->AttachNode(node_);
            } else if (firmware->AttachNodeFromEds(node_, eds_, &error) == nullptr) {
                std::fprintf(stderr, "%s: %s\n", eds_.c_str(), error.c_str());
                return false;
            }
        }
        sim::kestrel::InsertBoard(board_, simulated_);
        std::printf("simulated PCI board %u, node %u on its bus\n", board_, node_);
    }
    const uint16_t r = Pellam_InitMaster(board_, kMasterNode, kBitRate500k, 1);
    std::printf("Pellam_InitMaster(board %u, master node 0x%02X, 500 kbit/s) -> %s\n", board_,
                kMasterNode, ResultName(r).c_str());
    initialised_ = r == RES_OK;
    return initialised_;
}

}  // namespace fieldbus::tools
