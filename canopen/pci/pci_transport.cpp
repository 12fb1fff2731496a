#include "canopen/pci/pci_transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canopen/core/dispatcher.h"

namespace fieldbus::canopen {

namespace {

// The one transport that receives the driver's callbacks: the callback carries no context.
std::atomic<PciTransport*> interruptTarget{nullptr};

void FIELDBUS_CALL OnBoardInterrupt(uint8_t board, uint8_t kind) {
    if (PciTransport* target = interruptTarget.load(std::memory_order_acquire))
        target->OnInterrupt(board, kind);
}

// An address inside this library, for pinning it.
void LibraryAnchor() {}

// Counts of the high-resolution counter in `us` microseconds.
uint64_t CountsOf(uint32_t us) {
    return os::HighResFrequency() * us / 1000000u;
}

}  // namespace

Result MapDriverResult(uint16_t driverCode) {
    switch (driverCode) {
        case KESTREL_OK:
            return kOk;
        case KESTREL_NO_BOARD:
            return kNoBoard;
        case KESTREL_NOT_OPEN:
            return kNotInitialised;
        case KESTREL_INVALID_BOARD:
            return kInvalidPort;
        case KESTREL_PORT_NOT_READY:
            return kNotInitialised;
        case KESTREL_SEND_TIMEOUT:
            return kTimeout;
        case KESTREL_NO_MESSAGE:
            return kReadFailed;
        case KESTREL_INVALID_ARGUMENT:
            return kMailboxFull;  // 6, the result of driver code 27 in every driver-bound build
        default:
            return kTimeout;
    }
}

PciTransport::~PciTransport() {
    PciTransport* self = this;
    interruptTarget.compare_exchange_strong(self, nullptr);
}

void PciTransport::Attach(MasterState& state) {
    state_ = &state;
    interruptTarget.store(this, std::memory_order_release);
}

Result PciTransport::Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) {
    if (interfaceNo >= KESTREL_BOARD_COUNT) return kInvalidPort;
    interfaceIndex = interfaceNo;
    return kOk;
}

bool PciTransport::InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) {
    if (interfaceIndex >= KESTREL_BOARD_COUNT) return false;
    interfaceNo = interfaceIndex;
    return true;
}

Result PciTransport::Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool block) {
    return MapDriverResult(SendPayload(interfaceIndex, payload, block));
}

Result PciTransport::SendSegmentRequest(uint8_t interfaceIndex, std::span<const uint8_t> payload) {
    const uint16_t code = SendPayload(interfaceIndex, payload, false);
    // The slot's status is one byte: a code that does not fit is reported as its mapped result
    // rather than cut into some other status (a low byte of 0 would read as a finished upload).
    return code <= 0xFF ? code : MapDriverResult(code);
}

uint16_t PciTransport::SendPayload(uint8_t board, std::span<const uint8_t> payload, bool block) {
    if (board >= KESTREL_BOARD_COUNT) return KESTREL_INVALID_BOARD;
    if (payload.empty() || payload.size() > KESTREL_MESSAGE_SIZE) return KESTREL_INVALID_ARGUMENT;
    Board& b = boards_[board];
    std::lock_guard<std::mutex> guard(b.sendLock);
    std::memcpy(b.sendBuffer.data(), payload.data(), payload.size());

    // The board's gap since its previous send, on the high-resolution counter.
    os::PauseUntilHighResCounter(b.lastSendTime +
                                 CountsOf(block ? kBlockingSendGapUs : kNonBlockingSendGapUs));

    const uint16_t code = Kestrel_SendMessage(board, KESTREL_FIRMWARE_PORT, b.sendBuffer.data(),
                                              static_cast<uint32_t>(payload.size()));
    if (code != KESTREL_OK) {
        char line[48];
        std::snprintf(line, sizeof line, "SendCmd Err = %d, %02X\n", code,
                      static_cast<unsigned>(payload[0]));
        os::DebugOutput(line);
    }
    b.lastSendTime = os::HighResCounter();
    return code;
}

uint16_t PciTransport::OpenBoard(uint8_t board) {
    if (board >= KESTREL_BOARD_COUNT) return KESTREL_INVALID_BOARD;
    Board& b = boards_[board];
    std::lock_guard<std::mutex> guard(b.sendLock);
    uint16_t code = Kestrel_OpenBoard(board);
    if (code == KESTREL_OK) code = Kestrel_ResetPort(board, KESTREL_FIRMWARE_PORT);
    if (code == KESTREL_OK) code = Kestrel_StartPort(board, KESTREL_FIRMWARE_PORT);
    if (code == KESTREL_OK) code = Kestrel_InstallCallback(board, &OnBoardInterrupt);
    if (code == KESTREL_OK) {
        std::lock_guard<std::mutex> open(b.openLock);
        if (!b.opened) b.pin = os::ModulePin(reinterpret_cast<const void*>(&LibraryAnchor));
        b.opened = true;
    }
    return code;
}

uint16_t PciTransport::CloseBoard(uint8_t board) {
    if (board >= KESTREL_BOARD_COUNT) return KESTREL_INVALID_BOARD;
    Board& b = boards_[board];
    const uint16_t code = Kestrel_CloseBoard(board);
    os::ModulePin pin;
    {
        std::lock_guard<std::mutex> open(b.openLock);
        b.opened = false;
        pin = std::move(b.pin);
    }
    return code;
}

bool PciTransport::CloseAll() {
    bool left = false;
    for (uint8_t board = 0; board < KESTREL_BOARD_COUNT; ++board) {
        Board& b = boards_[board];
        std::lock_guard<std::mutex> open(b.openLock);
        if (!b.opened) continue;
        b.opened = false;
        // An open board pins the library, so where pinning holds (Windows) this runs only at
        // process exit, when the driver's thread has already been ended: nothing to close then.
        if (os::ModulePin::ThreadsEndBeforeUnload()) {
            b.pin.Forget();
            left = true;
            continue;
        }
        Kestrel_CloseBoard(board);
        b.pin.Forget();
    }
    PciTransport* self = this;
    interruptTarget.compare_exchange_strong(self, nullptr);
    return left;
}

void PciTransport::OnInterrupt(uint8_t board, uint8_t kind) {
    if (kind != KESTREL_INT_MESSAGE || board >= KESTREL_BOARD_COUNT || state_ == nullptr) return;
    std::array<uint8_t, KESTREL_MESSAGE_SIZE> buffer{};
    uint32_t length = 0;
    if (Kestrel_ReceiveMessage(board, KESTREL_FIRMWARE_PORT, buffer.data(), &length) != KESTREL_OK)
        return;
    // A driver that announces more than the buffer holds is not believed beyond it.
    const size_t n = std::min<size_t>(length, buffer.size());
    Dispatch(*state_, board, std::span<const uint8_t>(buffer.data(), n));
}

}  // namespace fieldbus::canopen
