// libOrrin.so: the PCI DeviceNet master board library of platform/orrin.h. Each operation is one
// command frame ("@", command code, "!", parameter length, parameters) handed to the board's
// firmware, and its reply decoded as the DeviceNet libraries do.
#include "platform/orrin.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/byte_order.h"
#include "sim/orrin/orrin_control.h"

namespace fieldbus::sim::orrin {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kGetMasterStatus = 23;
constexpr uint16_t kAddDevice = 6;
constexpr uint16_t kAddIoConnection = 8;
constexpr uint16_t kStartAllDevice = 12;
constexpr uint16_t kReadInputData = 19;
constexpr uint16_t kWriteOutputData = 20;
constexpr uint16_t kReadbackOutputData = 36;
constexpr size_t kReplyHeader = 6;
constexpr uint16_t kErrorReply = 0xFFFF;

struct Board {
    Firmware firmware;
    bool active = false;
    unsigned commands = 0;
};

struct World {
    std::mutex mutex;  // one operation at a time, as the board's driver serialises them
    std::array<std::shared_ptr<Board>, ORRIN_BOARD_COUNT> boards;
};

World& TheWorld() {
    static World world;
    return world;
}

// One exchange: the reply's parameters in `params`, or the code of the failure.
uint16_t Exchange(uint8_t board, uint16_t code, const Bytes& params, Bytes* out,
                  bool mustBeActive = true) {
    if (board >= ORRIN_BOARD_COUNT || TheWorld().boards[board] == nullptr)
        return ORRIN_ERR_NO_BOARD;
    Board& b = *TheWorld().boards[board];
    if (mustBeActive && !b.active) return ORRIN_ERR_NOT_ACTIVE;
    Bytes frame = {'@', 0, 0, '!', 0, 0};
    PutU16(frame.data() + 1, code);
    PutU16(frame.data() + 4, static_cast<uint16_t>(params.size()));
    frame.insert(frame.end(), params.begin(), params.end());
    ++b.commands;
    const Bytes reply = b.firmware(frame);
    if (reply.size() < kReplyHeader) return ORRIN_ERR_NO_REPLY;
    const uint16_t length = GetU16(reply.data() + 4);
    if (length == kErrorReply)
        return reply.size() >= 8 ? GetU16(reply.data() + 6) : ORRIN_ERR_NO_REPLY;
    if (out != nullptr)
        out->assign(reply.begin() + kReplyHeader,
                    reply.begin() + std::min(reply.size(), kReplyHeader + length));
    return 0;
}

uint16_t StatusWord(uint8_t board, uint16_t code) {
    Bytes params;
    const uint16_t r = Exchange(board, code, {}, &params);
    if (r != 0) return r;
    return params.size() >= 2 ? GetU16(params.data()) : 0;
}

uint16_t ReadBlock(uint8_t board, uint16_t code, uint8_t macId, uint8_t conType, uint16_t* length,
                   uint8_t* data) {
    if (length == nullptr || data == nullptr) return ORRIN_ERR_ARGUMENT;
    *length = 0;
    Bytes params;
    const uint16_t r = Exchange(board, code, {macId, conType}, &params);
    if (r != 0) return r;
    const size_t n = std::min<size_t>(params.size(), ORRIN_MAX_DATA);
    std::copy_n(params.begin(), n, data);
    *length = static_cast<uint16_t>(n);
    return 0;
}

}  // namespace

void InsertBoard(uint8_t board, Firmware firmware) {
    std::lock_guard guard(TheWorld().mutex);
    auto b = std::make_shared<Board>();
    b->firmware = std::move(firmware);
    TheWorld().boards.at(board) = std::move(b);
}

void Reset() {
    std::lock_guard guard(TheWorld().mutex);
    for (auto& b : TheWorld().boards) b.reset();
}

bool IsActive(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().boards.at(board) != nullptr && TheWorld().boards[board]->active;
}

unsigned Commands(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return TheWorld().boards.at(board) != nullptr ? TheWorld().boards[board]->commands : 0;
}

}  // namespace fieldbus::sim::orrin

using namespace fieldbus::sim::orrin;

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ActiveModule(uint8_t Board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    if (Board >= ORRIN_BOARD_COUNT || TheWorld().boards[Board] == nullptr)
        return ORRIN_ERR_NO_BOARD;
    TheWorld().boards[Board]->active = true;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_CloseModule(uint8_t Board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    if (Board >= ORRIN_BOARD_COUNT || TheWorld().boards[Board] == nullptr)
        return ORRIN_ERR_NO_BOARD;
    if (!TheWorld().boards[Board]->active) return ORRIN_ERR_NOT_ACTIVE;
    TheWorld().boards[Board]->active = false;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_GetMasterStatus(uint8_t Board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    return StatusWord(Board, kGetMasterStatus);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_AddDevice(uint8_t Board, uint8_t MACID,
                                                    uint16_t DeviceWord) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    return Exchange(
        Board, kAddDevice,
        {MACID, static_cast<uint8_t>(DeviceWord), static_cast<uint8_t>(DeviceWord >> 8)}, nullptr);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_AddIOConnection(uint8_t Board, uint8_t MACID,
                                                          uint8_t ConType, uint16_t InputLen,
                                                          uint16_t OutputLen,
                                                          uint16_t EPR) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    Bytes params = {MACID, ConType};
    fieldbus::AppendU16(params, InputLen);
    fieldbus::AppendU16(params, OutputLen);
    fieldbus::AppendU16(params, EPR);
    return Exchange(Board, kAddIoConnection, params, nullptr);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_StartAllDevice(uint8_t Board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    return Exchange(Board, kStartAllDevice, {}, nullptr);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ReadInputData(uint8_t Board, uint8_t MACID,
                                                        uint8_t ConType, uint16_t* Length,
                                                        uint8_t* Data) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    return ReadBlock(Board, kReadInputData, MACID, ConType, Length, Data);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_WriteOutputData(uint8_t Board, uint8_t MACID,
                                                          uint8_t ConType, uint16_t Length,
                                                          const uint8_t* Data) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    if (Length > ORRIN_MAX_DATA || (Data == nullptr && Length > 0)) return ORRIN_ERR_ARGUMENT;
    Bytes params = {MACID, ConType};
    if (Length > 0) params.insert(params.end(), Data, Data + Length);
    return Exchange(Board, kWriteOutputData, params, nullptr);
}

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ReadbackOutputData(uint8_t Board, uint8_t MACID,
                                                             uint8_t ConType, uint16_t* Length,
                                                             uint8_t* Data) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    return ReadBlock(Board, kReadbackOutputData, MACID, ConType, Length, Data);
}

}  // extern "C"
