// libVantor.so: the PCI CAN board library of platform/vantor.h over simulated boards whose ports
// carry frames on simulated buses.
#include "platform/vantor.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/byte_order.h"
#include "sim/vantor/vantor_control.h"

namespace fieldbus::sim::vantor {
namespace {

struct SimPort {
    can::CanPort can;
    PortState state;
};

// Port numbers in the interface start at 1, the array at 0: port p is ports[p - 1]. Entries from
// portCount on stay null, so a port number must be checked against portCount before use.
struct Board {
    uint8_t portCount = 0;
    bool open = false;
    bool enabled = false;
    std::array<std::unique_ptr<SimPort>, VANTOR_MAX_PORTS> ports;
};

// The mutex guards the boards, their port states and the journal. The helpers below do not lock;
// the functions that call them take the mutex first, and taking it again inside a helper would
// deadlock.
struct World {
    std::mutex mutex;
    std::array<std::unique_ptr<Board>, VANTOR_BOARD_COUNT> boards;
    BoundedLog<std::string> calls{kCallRecords};
};

World& TheWorld() {
    static World world;
    return world;
}

void Journal(const std::string& line) {
    TheWorld().calls.Push(line);
}

// Null means either a number beyond the last slot or a slot without a board; callers treat both as
// no board.
Board* FindBoard(uint8_t board) {
    if (board >= VANTOR_BOARD_COUNT) return nullptr;
    return TheWorld().boards[board].get();
}

// The port of an open board, or the code why not.
SimPort* FindPort(uint8_t board, uint8_t port, uint16_t& code) {
    Board* b = FindBoard(board);
    // The first failing check decides the code: missing board, then closed board, then bad port.
    // On success the code is 0.
    code = b == nullptr ? VANTOR_ERR_NO_BOARD : !b->open ? VANTOR_ERR_NOT_OPEN : 0;
    if (code != 0) return nullptr;
    // Port 0 must be refused here, before the subtraction below. A board with two ports accepts 1
    // and 2, and 3 gives VANTOR_ERR_PORT.
    if (port < 1 || port > b->portCount) {
        code = VANTOR_ERR_PORT;
        return nullptr;
    }
    return b->ports[port - 1].get();
}

}  // namespace

// Replaces whatever board is in the slot with a closed one whose ports are fresh. The port count
// is forced into range, so 0 gives one port; a slot number out of range throws from at().
// References that Port returned for the replaced board become invalid.
void InsertBoard(uint8_t board, uint8_t ports) {
    std::lock_guard guard(TheWorld().mutex);
    auto b = std::make_unique<Board>();
    b->portCount = std::clamp<uint8_t>(ports, 1, VANTOR_MAX_PORTS);
    for (uint8_t p = 0; p < b->portCount; ++p) b->ports[p] = std::make_unique<SimPort>();
    TheWorld().boards.at(board) = std::move(b);
}

// Empties every slot as well as the journal, so references obtained from Port must not be used
// afterwards.
void Reset() {
    std::lock_guard guard(TheWorld().mutex);
    for (auto& b : TheWorld().boards) b.reset();
    TheWorld().calls.Clear();
}

// The board must be inserted and the port must exist on it, but the board need not be open. The
// reference is used after the lock is released and lasts until the board is replaced or Reset
// runs.
can::CanPort& Port(uint8_t board, uint8_t port) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().boards.at(board)->ports.at(port - 1)->can;
}

// Returns a copy taken under the lock, so later driver calls do not change what the caller holds.
PortState StateOf(uint8_t board, uint8_t port) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().boards.at(board)->ports.at(port - 1)->state;
}

bool IsOpen(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    Board* b = FindBoard(board);
    return b != nullptr && b->open;
}

bool IsEnabled(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    Board* b = FindBoard(board);
    return b != nullptr && b->enabled;
}

std::vector<std::string> TakeCalls() {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().calls.Take();
}

}  // namespace fieldbus::sim::vantor

using namespace fieldbus::sim::vantor;
using fieldbus::sim::can::Frame;

namespace {
// Builds the journal text, such as "OpenBoard 0", or "SendFrame 0 1" with a port. std::to_string
// prints the uint8_t as a number, where appending it directly would add a character.
std::string Call(const char* name, uint8_t board) {
    return std::string(name) + " " + std::to_string(board);
}
std::string Call(const char* name, uint8_t board, uint8_t port) {
    return Call(name, board) + " " + std::to_string(port);
}
}  // namespace

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_OpenBoard(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    // Journalled before the checks, as in the other calls that keep a record, so refused calls
    // show up in TakeCalls too.
    Journal(Call("OpenBoard", board));
    Board* b = FindBoard(board);
    if (b == nullptr) return VANTOR_ERR_NO_BOARD;
    if (b->open) return VANTOR_ERR_ALREADY_OPEN;
    b->open = true;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_CloseBoard(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("CloseBoard", board));
    Board* b = FindBoard(board);
    if (b == nullptr) return VANTOR_ERR_NO_BOARD;
    if (!b->open) return VANTOR_ERR_NOT_OPEN;
    b->open = false;
    b->enabled = false;
    // Ports stop with the board, but their configuration and filter stay. After reopening, each
    // port must be started again before it sends or receives.
    for (uint8_t p = 0; p < b->portCount; ++p) b->ports[p]->state.started = false;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ResetPort(uint8_t board, uint8_t port) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("ResetPort", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    p->state = PortState{};
    // The filter lives in the CanPort, not in PortState, so resetting the state alone would leave
    // the old one active.
    p->can.SetFilter(0, 0xFFFFFFFF);
    p->can.Clear();
    return 0;
}

// Drops the waiting frames only; the port keeps its configuration, its filter and whether it is
// started.
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ClearPort(uint8_t board, uint8_t port) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("ClearPort", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    p->can.Clear();
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ConfigurePort(uint8_t board, uint8_t port,
                                                         const uint8_t* record) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("ConfigurePort", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    if (record == nullptr) return VANTOR_ERR_ARGUMENT;
    // Index values 0 to 8 pass and 9 is refused. The checks come before any change, so a refused
    // record leaves the earlier configuration and filter in force.
    if (record[CAN_PORT_CONFIG_INDEX] > 8) return VANTOR_ERR_CONFIG;
    // Copies the whole record, so the caller must supply CAN_PORT_CONFIG_SIZE bytes.
    std::copy_n(record, CAN_PORT_CONFIG_SIZE, p->state.record.begin());
    p->state.configured = true;
    p->can.SetFilter(fieldbus::GetU32(record + CAN_PORT_CONFIG_CODE),
                     fieldbus::GetU32(record + CAN_PORT_CONFIG_MASK));
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_StartPort(uint8_t board, uint8_t port) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("StartPort", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    // Frames that came while the port was stopped were never received.
    if (!p->state.started) p->can.Clear();
    // Starting a port that already runs succeeds and keeps its waiting frames.
    p->state.started = true;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_EnableBoard(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("EnableBoard", board));
    Board* b = FindBoard(board);
    if (b == nullptr) return VANTOR_ERR_NO_BOARD;
    if (!b->open) return VANTOR_ERR_NOT_OPEN;
    // Only IsEnabled reads this flag; sending and receiving depend on the board being open and the
    // port started.
    b->enabled = true;
    return 0;
}

// Returns 0 for a bad board or port and for a stopped port, so the count alone does not tell an
// error from an empty queue. The call is not journalled, so polling it does not push other calls
// out of the bounded journal.
FIELDBUS_API uint32_t FIELDBUS_CALL Vantor_WaitingFrames(uint8_t board, uint8_t port) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr || !p->state.started) return 0;
    return static_cast<uint32_t>(p->can.Waiting());
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_SendFrame(uint8_t board, uint8_t port, uint8_t idFormat,
                                                     uint32_t id, uint8_t remote, uint8_t length,
                                                     const uint8_t* data8) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("SendFrame", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    if (!p->state.started) return VANTOR_ERR_PORT_STOPPED;
    // A remote frame may state a length without data, and a null pointer is also accepted when the
    // length is 0.
    if (idFormat > 1 || length > CAN_FRAME_MAX_DATA || (data8 == nullptr && !remote && length > 0))
        return VANTOR_ERR_ARGUMENT;
    Frame frame;
    // Surplus ID bits are cut rather than refused: with idFormat 0, 0x923 is sent as 0x123.
    frame.id = id & (idFormat ? 0x1FFFFFFF : 0x7FF);
    frame.idFormat = idFormat;
    frame.remote = remote ? 1 : 0;
    frame.length = length;
    if (!remote) std::copy_n(data8, length, frame.data.begin());
    p->can.Transmit(frame);
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ReceiveFrame(uint8_t board, uint8_t port,
                                                        uint8_t* idFormat, uint32_t* id,
                                                        uint8_t* remote, uint8_t* length,
                                                        uint8_t* data8, uint32_t* word1,
                                                        uint32_t* word2) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Journal(Call("ReceiveFrame", board, port));
    uint16_t code = 0;
    SimPort* p = FindPort(board, port, code);
    if (p == nullptr) return code;
    if (!p->state.started) return VANTOR_ERR_PORT_STOPPED;
    // Checked before Take, which removes the frame from the queue; a call refused later would lose
    // it.
    if (!idFormat || !id || !remote || !length || !data8 || !word1 || !word2)
        return VANTOR_ERR_ARGUMENT;
    auto received = p->can.Take();
    if (!received) return VANTOR_ERR_NO_FRAME;
    *idFormat = received->frame.idFormat;
    *id = received->frame.id;
    *remote = received->frame.remote;
    *length = received->frame.length;
    // Copies the full data array whatever the frame's length, so data8 needs room for all of it.
    std::copy(received->frame.data.begin(), received->frame.data.end(), data8);
    *word1 = received->timeMs;
    *word2 = received->sequence;
    return 0;
}

}  // extern "C"
