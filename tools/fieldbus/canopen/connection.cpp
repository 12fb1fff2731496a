#include "tools/fieldbus/canopen/connection.h"

#include <cstdio>

#include "CanopenCodes.h"
#include "CanopenResults.h"
#include "tools/fieldbus/command_tree.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

// The builds of the CANopen library. A build not in a tree has no open function there: the
// command names it and stops. Adding one: a <build>_connection.cpp with its open function,
// linked in tools/fieldbus/CMakeLists.txt, and its row here.
constexpr CanopenBuild kBuilds[] = {
    {"--usb", "libMarlow.so (USB converter)", OpenSerialCanopen},
    {"--slot", "libQuorraW_API.so (CANopen slot module)", OpenSlotCanopen},
    {"--pci", "libPellamU.so (CANopen PCI board)", OpenPciCanopen},
};

const CanopenBuild& Chosen(const CanopenTarget& target) {
    if (target.slot >= 0) return kBuilds[1];
    if (target.pci >= 0) return kBuilds[2];
    return kBuilds[0];
}

}  // namespace

bool CanopenConnection::Initialise(const CanopenTarget& target) {
    if (target.timeoutMs != 0) api_->SetFunctionTimeout(interface_, target.timeoutMs);
    const uint16_t r = api_->InitMaster(interface_, static_cast<uint8_t>(target.masterNode),
                                        static_cast<uint8_t>(target.baudCode), CANOPEN_BLOCKING);
    Output::Get().Call(MakeCall(ResultFamily::Canopen,
                                std::string(api_->prefix) + "_InitMaster(" + interfaceText_ +
                                    ", master node " + std::to_string(target.masterNode) +
                                    ", bit-rate code " + std::to_string(target.baudCode) + ")",
                                r));
    if (r != RES_OK) {
        ExplainInitFailure(r);
        // A failed initialisation may leave the interface open; shutting down closes it.
        api_->ShutdownMaster(interface_);
        return false;
    }
    initialised_ = true;
    // The serial build forgets the time-out of a port that was not open yet.
    if (target.timeoutMs != 0) api_->SetFunctionTimeout(interface_, target.timeoutMs);
    return true;
}

void CanopenConnection::Shutdown() {
    if (initialised_) api_->ShutdownMaster(interface_);
    initialised_ = false;
}

bool AttachSimulatedNodes(sim::canopen::CanopenFirmware& firmware,
                          const std::vector<SimNodeArg>& nodes, std::string& shown) {
    std::string ids;
    for (const SimNodeArg& node : nodes) {
        std::string error;
        if (node.eds.empty()) {
            firmware.AttachNode(node.id);
        } else if (firmware.AttachNodeFromEds(node.id, node.eds, &error) == nullptr) {
            std::fprintf(stderr, "simulated node %u: %s: %s\n", node.id, node.eds.c_str(),
                         error.c_str());
            return false;
        }
        ids += (ids.empty() ? "" : ", ") + std::to_string(node.id);
    }
    shown = (nodes.size() == 1 ? "node " : "nodes ") + ids + " on its bus";
    return true;
}

std::unique_ptr<CanopenConnection> OpenCanopen(const CanopenTarget& target) {
    const CanopenBuild& build = Chosen(target);
    if (build.open == nullptr) {
        NotBuiltYet(std::string("canopen ") + build.option, build.library);
        return nullptr;
    }
    return build.open(target);
}

}  // namespace fieldbus::tools
