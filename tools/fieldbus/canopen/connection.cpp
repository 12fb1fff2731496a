#include "tools/fieldbus/canopen/connection.h"

#include <cstdio>

#include "tools/fieldbus/command_tree.h"

namespace fieldbus::tools {

namespace {

// The builds of the CANopen library. A build not in this tree yet has no open function: the
// command names it and stops. Adding one: a <build>_connection.cpp with its open function,
// linked in tools/fieldbus/CMakeLists.txt, and its row here.
constexpr CanopenBuild kBuilds[] = {
    {"--usb", "libMarlow.so (USB converter)", OpenSerialCanopen},
    {"--slot", "libQuorraW_API.so (CANopen slot module)", nullptr},
    {"--pci", "libPellamU.so (CANopen PCI board)", nullptr},
};

const CanopenBuild& Chosen(const CanopenTarget& target) {
    if (target.slot >= 0) return kBuilds[1];
    if (target.pci >= 0) return kBuilds[2];
    return kBuilds[0];
}

}  // namespace

std::unique_ptr<CanopenConnection> OpenCanopen(const CanopenTarget& target) {
    const CanopenBuild& build = Chosen(target);
    if (build.open == nullptr) {
        NotBuiltYet(std::string("canopen ") + build.option, build.library);
        return nullptr;
    }
    return build.open(target);
}

}  // namespace fieldbus::tools
