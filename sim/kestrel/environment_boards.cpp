// Simulated boards for a user's own process, read once, at the first driver or control call.
//
//   FIELDBUS_SIM_PCI_BOARDS=N      boards 0 to N-1 (1 to 16), CANopen master boards with switch
//                                  numbers 0 to N-1
//   FIELDBUS_SIM_PCI_NODES=LIST    nodes on the bus of every such board: "5,6" (minimal nodes) or
//                                  "5,7=path/to/file.eds" (a node built from an EDS file)
#include "sim/kestrel/environment_boards.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/kestrel/canopen_board.h"

namespace fieldbus::sim::kestrel {
namespace {

void Complain(const std::string& text) {
    std::fprintf(stderr, "libKestrel (simulated): %s\n", text.c_str());
}

// Attaches the nodes of a FIELDBUS_SIM_PCI_NODES list; entries that do not parse are skipped.
void AttachNodes(CanopenPciBoard& board, const std::string& list) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        const size_t equals = entry.find('=');
        const std::string idText = entry.substr(0, equals);
        char* rest = nullptr;
        const unsigned long id = std::strtoul(idText.c_str(), &rest, 0);
        if (rest == idText.c_str() || *rest != '\0' || id < 1 || id > 127) {
            Complain("FIELDBUS_SIM_PCI_NODES: '" + entry + "' is not a node id 1 to 127");
            continue;
        }
        auto world = board.Firmware();
        if (equals == std::string::npos) {
            world->AttachNode(static_cast<uint8_t>(id));
            continue;
        }
        std::string error;
        if (world->AttachNodeFromEds(static_cast<uint8_t>(id), entry.substr(equals + 1), &error) ==
            nullptr)
            Complain("FIELDBUS_SIM_PCI_NODES: node " + idText + ": " + error);
    }
}

}  // namespace

void InsertEnvironmentBoards(
    const std::function<void(uint8_t, std::shared_ptr<PciBoard>)>& insert) {
    const char* count = std::getenv("FIELDBUS_SIM_PCI_BOARDS");
    if (count == nullptr || *count == '\0') return;
    char* end = nullptr;
    const unsigned long n = std::strtoul(count, &end, 10);
    if (*end != '\0' || n > KESTREL_BOARD_COUNT) {
        Complain(std::string("FIELDBUS_SIM_PCI_BOARDS: '") + count + "' is not 0 to 16");
        return;
    }
    const char* nodes = std::getenv("FIELDBUS_SIM_PCI_NODES");
    for (unsigned long b = 0; b < n; ++b) {
        auto board = std::make_shared<CanopenPciBoard>(
            CanopenBoardOptions{.switchNo = static_cast<uint8_t>(b)});
        if (nodes != nullptr) AttachNodes(*board, nodes);
        insert(static_cast<uint8_t>(b), board);
    }
}

}  // namespace fieldbus::sim::kestrel
