/*
 * Opens a CANopen master on a COM port, either a real one or one backed by a simulated converter
 * with a single node on its bus. Open builds the simulation first when it is needed, then
 * initialises the master through the Marlow library on whichever port was chosen. The destructor
 * undoes this in reverse, using the state Open left in the members. Result codes become readable
 * text for the log.
 */
#include "tools/fieldbus/canopen_session.h"

#include <cstdio>

#include "Marlow.h"

namespace fieldbus::tools {

namespace {
// 127 is the highest node ID CANopen allows; IDs must be unique on a bus, so the simulated node
// needs a different one.
constexpr uint8_t kMasterNode = 0x7F;
// A selector code, not a rate; the log text in Open spells out 500 kbit/s separately, so change
// both together.
constexpr uint8_t kBitRate500k = 5;
}  // namespace

std::string ResultName(uint16_t result) {
    struct Named {
        uint16_t code;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {RES_OK, "RES_OK"},
        {RES_PORT_OPEN_FAILED, "RES_PORT_OPEN_FAILED"},
        {RES_INVALID_PORT, "RES_INVALID_PORT"},
        {RES_TOO_MANY_INTERFACES, "RES_TOO_MANY_INTERFACES"},
        {RES_MAILBOX_FULL, "RES_MAILBOX_FULL"},
        {RES_NOT_INITIALISED, "RES_NOT_INITIALISED"},
        {RES_MASTER_NODE_ZERO, "RES_MASTER_NODE_ZERO"},
        {RES_READ_FAILED, "RES_READ_FAILED"},
        {RES_NO_DATA, "RES_NO_DATA"},
        {RES_NO_MEMORY, "RES_NO_MEMORY"},
        {RES_OUT_OF_RANGE, "RES_OUT_OF_RANGE"},
        {RES_SDO_ABORT, "RES_SDO_ABORT"},
        {RES_TIMEOUT, "RES_TIMEOUT"},
        {RES_INVALID_LENGTH, "RES_INVALID_LENGTH"},
        {RES_INVALID_ARGUMENT, "RES_INVALID_ARGUMENT"},
        {RES_WRITE_INCOMPLETE, "RES_WRITE_INCOMPLETE"},
        {RES_WRITE_FAILED, "RES_WRITE_FAILED"},
        {RES_PENDING, "RES_PENDING"},
        {RES_SENT, "RES_SENT"},
        {RES_EDS_FILE, "RES_EDS_FILE"},
        {RES_EDS_VALUE, "RES_EDS_VALUE"},
    };
    for (const Named& n : kNames)
        if (n.code == result) return std::string(n.name) + " (" + std::to_string(result) + ")";
    // Codes absent from the table are reported as firmware statuses, with the number kept.
    return "firmware status " + std::to_string(result);
}

CanopenSession::CanopenSession(const CanopenSessionOptions& options) : options_(options) {}

CanopenSession::~CanopenSession() {
    // The master goes first, while the simulated port it uses is still being served.
    if (initialised_) Marlow_ShutdownMaster(port_);
    // Also reached when Open failed after creating the converter.
    if (converter_) converter_->Stop();
}

bool CanopenSession::Open() {
    // Zero or a negative realPort selects the simulation.
    if (options_.realPort > 0) {
        port_ = static_cast<uint8_t>(options_.realPort);
    } else {
        folder_ = std::make_unique<sim::canopen::ComPatternFolder>();
        if (!folder_->Ok()) {
            std::fprintf(stderr, "cannot create a folder for the simulated COM port\n");
            return false;
        }
        port_ = options_.simulatedPort;
        converter_ = std::make_unique<sim::canopen::PtyConverter>(
            sim::canopen::ConverterOptions{.portNumber = port_});
        std::string error;
        if (!converter_->Start(&error)) {
            std::fprintf(stderr, "simulated converter: %s\n", error.c_str());
            return false;
        }
        auto firmware = converter_->Firmware();
        // Without an EDS path the node gets the simulator's default setup; with one, a null result
        // means failure and error holds the reason.
        if (options_.edsForNode.empty()) {
            firmware->AttachNode(options_.node);
        } else if (firmware->AttachNodeFromEds(options_.node, options_.edsForNode, &error) ==
                   nullptr) {
            std::fprintf(stderr, "%s: %s\n", options_.edsForNode.c_str(), error.c_str());
            return false;
        }
        std::printf("simulated converter on COM%u (%s), node %u on its bus\n", port_,
                    converter_->PortPath().c_str(), options_.node);
    }
    const uint16_t r = Marlow_InitMaster(port_, kMasterNode, kBitRate500k, 1);
    std::printf("Marlow_InitMaster(COM%u, master node 0x%02X, 500 kbit/s) -> %s\n", port_,
                kMasterNode, ResultName(r).c_str());
    // Only RES_OK makes the destructor shut the master down.
    initialised_ = r == RES_OK;
    return initialised_;
}

}  // namespace fieldbus::tools
