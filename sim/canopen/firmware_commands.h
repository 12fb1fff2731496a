// The firmware's command table: one row per command code it knows, saying how the host keys the
// reply, the length a request must have, what the firmware checks before it runs the command,
// and the handler that carries it out. A new command is one row and one handler; the command
// loop (firmware.cpp) reads nothing but the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/canopen/bytes.h"

namespace fieldbus::sim::canopen {

class CanopenFirmware;

// The key under which the host waits for the reply, and which the reply carries.
struct ReplyKey {
    enum Kind : uint8_t {
        NodeId,        // byte 1 of the request (0 when it has none)
        MasterNodeId,  // the master's own node id
        Network,       // 0: network-wide commands and the master's answers
        CobId,         // the COB-ID (u16) at byte `at`
    };
    Kind kind = NodeId;
    uint8_t at = 0;
};

// The length a request must have: `fixed` bytes, plus `each` bytes for every item that the
// count field at byte `countAt` (`countWidth` bytes, 0 = none) announces. `alsoFixed`, when not
// 0, is a second length taken as well. A `fixed` of 0 takes any length (the handler checks).
struct RequestLength {
    size_t fixed = 0;
    uint8_t countAt = 0;
    uint8_t countWidth = 0;
    uint8_t each = 0;
    size_t alsoFixed = 0;
};

// What the firmware checks before it runs a command (after the length), in this order.
enum class Gate : uint8_t {
    AtOnce,      // answered at once, never queued or polled for: polls, next segment, shutdown
    None,        // runs before InitMaster as well
    Master,      // the master must have been started
    Node,        // ... and byte 1 must name a node, 1 to 127
    ListedNode,  // ... that is in the master's node list
};

struct FirmwareCommand {
    uint8_t code = 0;
    ReplyKey key;
    RequestLength length;
    Gate gate = Gate::Master;
    Bytes (CanopenFirmware::*run)(ByteView request) = nullptr;
    bool transmits = false;  // puts something on the bus: refused in listen-only master mode
    uint32_t defaultMs = 0;  // how long it runs unless FirmwareConfig::durationMs says otherwise
    // For a command that waits for a node: true when that node will not answer, so that the
    // command runs at least FirmwareConfig::noAnswerMs.
    bool (CanopenFirmware::*waitsInVain)(ByteView request) = nullptr;
};

// Every row, in code order (firmware_commands.cpp).
std::span<const FirmwareCommand> CommandTable();
// The row of `code`, or nullptr.
const FirmwareCommand* FindCommand(uint8_t code);
bool LengthFits(const RequestLength& length, ByteView request);

}  // namespace fieldbus::sim::canopen
