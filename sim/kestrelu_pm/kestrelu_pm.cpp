// libKestrelU_PM.so: the power-meter board library of platform/kestrelu_pm.h over simulated
// boards. A board answers only while activated, gives meter data only after StartAutoResp, and a
// silent board answers nothing (no reply).
#include "platform/kestrelu_pm.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "sim/kestrelu_pm/kestrelu_pm_control.h"

namespace fieldbus::sim::kestrelpm {
namespace {

struct Meter {
    uint8_t status = 0;
    std::vector<float> values;
};

struct Board {
    bool active = false;
    bool autoResponding = false;
    bool silent = false;
    uint8_t canStatus = 0;
    unsigned activations = 0;
    unsigned closes = 0;
    std::map<uint8_t, Meter> meters;
};

struct World {
    std::mutex mutex;
    std::array<std::unique_ptr<Board>, KESTRELPM_BOARD_COUNT> boards;
};

World& TheWorld() {
    static World world;
    return world;
}

Board& At(uint8_t board) {
    return *TheWorld().boards.at(board);
}

// The board of a call, or the code why there is none to answer it.
Board* Answering(uint8_t board, uint16_t& code, bool mustBeActive = true) {
    code = 0;
    if (board >= KESTRELPM_BOARD_COUNT) code = KESTRELPM_ERR_BOARD_NUMBER;
    Board* b = code == 0 ? TheWorld().boards[board].get() : nullptr;
    if (code == 0 && b == nullptr) code = KESTRELPM_ERR_NO_BOARD;
    if (code == 0 && b->silent) code = KESTRELPM_NO_REPLY;
    if (code == 0 && mustBeActive && !b->active) code = KESTRELPM_ERR_NOT_ACTIVE;
    return code == 0 ? b : nullptr;
}

}  // namespace

void InsertBoard(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    TheWorld().boards.at(board) = std::make_unique<Board>();
}

void Reset() {
    std::lock_guard guard(TheWorld().mutex);
    for (auto& b : TheWorld().boards) b.reset();
}

void SetMeter(uint8_t board, uint8_t meterId, uint8_t status, const std::vector<float>& values) {
    std::lock_guard guard(TheWorld().mutex);
    At(board).meters[meterId] = {status, values};
}

void SetCanStatus(uint8_t board, uint8_t status) {
    std::lock_guard guard(TheWorld().mutex);
    At(board).canStatus = status;
}

void SetSilent(uint8_t board, bool silent) {
    std::lock_guard guard(TheWorld().mutex);
    At(board).silent = silent;
}

bool IsActive(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return At(board).active;
}

bool AutoResponding(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return At(board).autoResponding;
}

unsigned Activations(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return At(board).activations;
}

unsigned Closes(uint8_t board) {
    std::lock_guard guard(TheWorld().mutex);
    return At(board).closes;
}

}  // namespace fieldbus::sim::kestrelpm

using namespace fieldbus::sim::kestrelpm;

extern "C" {

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_ActiveBoard(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    Board* b = Answering(board, code, false);
    if (b == nullptr) return code;
    b->active = true;
    b->autoResponding = false;
    ++b->activations;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_StartAutoResp(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    Board* b = Answering(board, code);
    if (b == nullptr) return code;
    b->autoResponding = true;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_CloseBoard(uint8_t board) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    if (board >= KESTRELPM_BOARD_COUNT) return KESTRELPM_ERR_BOARD_NUMBER;
    Board* b = TheWorld().boards[board].get();
    if (b == nullptr) return KESTRELPM_ERR_NO_BOARD;
    // Closing needs no answer from the firmware: the host side is released even when silent.
    ++b->closes;
    if (!b->active) return KESTRELPM_ERR_NOT_ACTIVE;
    b->active = false;
    b->autoResponding = false;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_GetCANStatus(uint8_t board,
                                                           uint8_t* status) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    Board* b = Answering(board, code);
    if (b == nullptr) return code;
    if (status == nullptr) return KESTRELPM_ERR_ARGUMENT;
    *status = b->canStatus;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_GetPowerMeterStatus(uint8_t board, uint8_t meterId,
                                                                  uint8_t* status) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    Board* b = Answering(board, code);
    if (b == nullptr) return code;
    if (status == nullptr) return KESTRELPM_ERR_ARGUMENT;
    if (!b->autoResponding) return KESTRELPM_ERR_NOT_STARTED;
    auto meter = b->meters.find(meterId);
    if (meter == b->meters.end()) return KESTRELPM_ERR_NO_METER;
    *status = meter->second.status;
    return 0;
}

FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_ReadData(uint8_t board, uint8_t meterId,
                                                       uint16_t valueIndex, float* value) noexcept {
    std::lock_guard guard(TheWorld().mutex);
    uint16_t code = 0;
    Board* b = Answering(board, code);
    if (b == nullptr) return code;
    if (value == nullptr) return KESTRELPM_ERR_ARGUMENT;
    if (!b->autoResponding) return KESTRELPM_ERR_NOT_STARTED;
    auto meter = b->meters.find(meterId);
    if (meter == b->meters.end()) return KESTRELPM_ERR_NO_METER;
    if (valueIndex >= meter->second.values.size()) return KESTRELPM_ERR_VALUE_INDEX;
    *value = meter->second.values[valueIndex];
    return 0;
}

}  // extern "C"
