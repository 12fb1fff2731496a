// libBrisa_CAN.so: the CBrisa_CAN class of platform/brisa_can.h over simulated interfaces.
#define BRISA_CAN_BUILDING
#include "platform/brisa_can.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "sim/brisa_can/brisa_can_control.h"

namespace fieldbus::sim::brisa {
namespace {

struct Interface {
    uint8_t portCount = 0;
    bool open = false;
    uint8_t portsInUse = 0;
    BrisaCanConfig config{};
    std::array<std::unique_ptr<can::CanPort>, BRISA_MAX_PORTS> ports;
};

struct World {
    std::mutex mutex;
    bool driverMissing = false;
    std::array<std::unique_ptr<Interface>, 256> interfaces;
};

// Never destroyed: the objects' destructors may run at process exit after this library's own
// statics are gone.
World& TheWorld() {
    static World* world = new World;
    return *world;
}

}  // namespace

void InsertInterface(uint8_t board, uint8_t ports) {
    std::lock_guard guard(TheWorld().mutex);
    auto i = std::make_unique<Interface>();
    i->portCount = std::clamp<uint8_t>(ports, 1, BRISA_MAX_PORTS);
    for (uint8_t p = 0; p < i->portCount; ++p) i->ports[p] = std::make_unique<can::CanPort>();
    TheWorld().interfaces[board] = std::move(i);
}

void Reset() {
    std::lock_guard guard(TheWorld().mutex);
    for (auto& i : TheWorld().interfaces) i.reset();
    TheWorld().driverMissing = false;
}

void SetDriverMissing(bool missing) {
    std::lock_guard guard(TheWorld().mutex);
    TheWorld().driverMissing = missing;
}

can::CanPort& Port(uint8_t board, uint8_t port) {
    std::lock_guard guard(TheWorld().mutex);
    return *TheWorld().interfaces[board]->ports.at(port - 1);
}

bool IsOpen(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().interfaces[board] != nullptr && TheWorld().interfaces[board]->open;
}

BrisaCanConfig LastConfig(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().interfaces[board] != nullptr ? TheWorld().interfaces[board]->config
                                                   : BrisaCanConfig{};
}

}  // namespace fieldbus::sim::brisa

using namespace fieldbus::sim::brisa;
using fieldbus::sim::can::CanPort;

namespace {

// The port of an open interface, or the code why not.
CanPort* OpenPort(uint8_t board, uint8_t port, uint16_t& code) {
    Interface* i = TheWorld().interfaces[board].get();
    code = i == nullptr || !i->open ? BRISA_ERR_NOT_OPEN : 0;
    if (code == 0 && (port < 1 || port > i->portsInUse)) code = BRISA_ERR_PORT;
    return code == 0 ? i->ports[port - 1].get() : nullptr;
}

}  // namespace

CBrisa_CAN::CBrisa_CAN() : driver_(nullptr), board_(0), open_(0), reserved_{} {}

CBrisa_CAN::~CBrisa_CAN() {
    if (open_) Close(board_);
}

uint16_t CBrisa_CAN::InitDLL() {
    std::lock_guard guard(TheWorld().mutex);
    if (TheWorld().driverMissing) return BRISA_ERR_NO_INTERFACE;
    driver_ = &TheWorld();
    return 0;
}

uint16_t CBrisa_CAN::Open(const BrisaCanConfig* config) {
    std::lock_guard guard(TheWorld().mutex);
    if (driver_ == nullptr) return BRISA_ERR_NOT_INITIALISED;
    if (config == nullptr) return BRISA_ERR_ARGUMENT;
    Interface* i = TheWorld().interfaces[config->board].get();
    if (i == nullptr) return BRISA_ERR_NO_INTERFACE;
    if (i->open) return BRISA_ERR_ALREADY_OPEN;
    if (config->portCount < 1 || config->portCount > i->portCount) return BRISA_ERR_PORT;
    i->open = true;
    i->portsInUse = config->portCount;
    i->config = *config;
    for (auto& port : i->ports)
        if (port != nullptr) port->Clear();
    board_ = config->board;
    open_ = 1;
    return 0;
}

uint16_t CBrisa_CAN::Close(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    if (driver_ == nullptr) return BRISA_ERR_NOT_INITIALISED;
    Interface* i = TheWorld().interfaces[board].get();
    if (i == nullptr || !i->open) return BRISA_ERR_NOT_OPEN;
    i->open = false;
    if (board == board_) open_ = 0;
    return 0;
}

uint16_t CBrisa_CAN::Send(uint8_t port, const BrisaCanMessage* message) {
    std::lock_guard guard(TheWorld().mutex);
    if (driver_ == nullptr) return BRISA_ERR_NOT_INITIALISED;
    if (message == nullptr || message->length > 8 || message->idFormat > 1)
        return BRISA_ERR_ARGUMENT;
    uint16_t code = 0;
    CanPort* p = OpenPort(board_, port, code);
    if (p == nullptr) return code;
    fieldbus::sim::can::Frame frame;
    frame.id = message->id & (message->idFormat ? 0x1FFFFFFF : 0x7FF);
    frame.idFormat = message->idFormat;
    frame.remote = message->remote ? 1 : 0;
    frame.length = message->length;
    if (!frame.remote) std::copy_n(message->data, message->length, frame.data.begin());
    p->Transmit(frame);
    return 0;
}

uint16_t CBrisa_CAN::Receive(uint8_t port, BrisaCanMessage* message) {
    std::lock_guard guard(TheWorld().mutex);
    if (driver_ == nullptr) return BRISA_ERR_NOT_INITIALISED;
    if (message == nullptr) return BRISA_ERR_ARGUMENT;
    uint16_t code = 0;
    CanPort* p = OpenPort(board_, port, code);
    if (p == nullptr) return code;
    auto received = p->Take();
    if (!received) return BRISA_ERR_NO_MESSAGE;
    *message = BrisaCanMessage{};
    message->idFormat = received->frame.idFormat;
    message->remote = received->frame.remote;
    message->length = received->frame.length;
    message->id = received->frame.id;
    message->word1 = received->timeMs;
    message->word2 = received->sequence;
    std::copy(received->frame.data.begin(), received->frame.data.end(), message->data);
    return 0;
}

uint16_t CBrisa_CAN::GetWaitingCount(uint8_t port, uint32_t* count) {
    std::lock_guard guard(TheWorld().mutex);
    if (driver_ == nullptr) return BRISA_ERR_NOT_INITIALISED;
    if (count == nullptr) return BRISA_ERR_ARGUMENT;
    uint16_t code = 0;
    CanPort* p = OpenPort(board_, port, code);
    if (p == nullptr) return code;
    *count = static_cast<uint32_t>(p->Waiting());
    return 0;
}
