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

std::unique_ptr<CanopenConnection> OpenCanopen(const CanopenTarget& target) {
    const CanopenBuild& build = Chosen(target);
    if (build.open == nullptr) {
        NotBuiltYet(std::string("canopen ") + build.option, build.library);
        return nullptr;
    }
    return build.open(target);
}

}  // namespace fieldbus::tools
