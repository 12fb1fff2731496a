/*
 * Puts the driver's port calls on top of one CAN port object per board port. The configure, send,
 * count and receive calls first check the 1-based port number with KindOf, then use it as port -
 * 1. Frames are converted between the driver's layout and the bus's on the way out through
 * Transmit and on the way back from Take. The mutex guards the stored records, not the ports.
 */
#include "sim/kestrel/can_board.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace fieldbus::sim::kestrel {

namespace {
constexpr uint8_t kMaxBitRateIndex = 8;
}

// ports_ has four places, so the count is clamped: 0 gives one port, 9 gives four.
CanPciBoard::CanPciBoard(uint8_t ports, uint8_t switchNo)
    : portCount_(std::clamp<uint8_t>(ports, 1, 4)), switchNo_(switchNo) {
    for (uint8_t p = 0; p < portCount_; ++p) ports_[p] = std::make_unique<can::CanPort>();
}

std::array<uint8_t, KESTREL_PORT_RECORD_SIZE> CanPciBoard::Record(uint8_t port) const {
    std::lock_guard guard(mutex_);
    // Port 0 turns into a huge index, so at() throws for it just as it does for 5 and above.
    return records_.at(port - 1);
}

BoardIdentity CanPciBoard::Identity() const {
    BoardIdentity identity;
    identity.switchNo = switchNo_;
    identity.info = {0x4B43414E, portCount_, 0, 0, 0, 0};
    return identity;
}

PortKind CanPciBoard::KindOf(uint8_t port) const {
    return port >= 1 && port <= portCount_ ? PortKind::CanFrames : PortKind::None;
}

uint16_t CanPciBoard::ConfigurePort(uint8_t port,
                                    std::span<const uint8_t, KESTREL_PORT_RECORD_SIZE> record) {
    if (KindOf(port) != PortKind::CanFrames) return KESTREL_INVALID_ARGUMENT;
    // Checked before anything is stored, so a refused record leaves the previous record and filter
    // in force.
    if (record[8] > kMaxBitRateIndex) return KESTREL_INVALID_ARGUMENT;
    {
        std::lock_guard guard(mutex_);
        std::copy(record.begin(), record.end(), records_[port - 1].begin());
    }
    Port(port).SetFilter(GetU32(record.data()), GetU32(record.data() + 4));
    Port(port).Clear();
    return KESTREL_OK;
}

uint16_t CanPciBoard::SendFrame(uint8_t port, const CanFrame& frame) {
    if (KindOf(port) != PortKind::CanFrames) return KESTREL_INVALID_ARGUMENT;
    if (frame.idFormat > 1 || frame.length > KESTREL_FRAME_DATA_SIZE)
        return KESTREL_INVALID_ARGUMENT;
    can::Frame f;
    // Cuts the id to 29 or 11 bits: 0x801 in format 0 goes out as 0x001.
    f.id = frame.id & (frame.idFormat ? 0x1FFFFFFF : 0x7FF);
    f.idFormat = frame.idFormat;
    f.remote = frame.remote ? 1 : 0;
    f.length = frame.length;
    // A remote frame keeps its length but takes no data bytes from the caller.
    if (!f.remote) std::copy_n(frame.data.begin(), frame.length, f.data.begin());
    Port(port).Transmit(f);
    return KESTREL_OK;
}

uint32_t CanPciBoard::WaitingFrames(uint8_t port) {
    if (KindOf(port) != PortKind::CanFrames) return 0;
    return static_cast<uint32_t>(Port(port).Waiting());
}

uint16_t CanPciBoard::ReceiveFrame(uint8_t port, CanFrame& frame) {
    if (KindOf(port) != PortKind::CanFrames) return KESTREL_INVALID_ARGUMENT;
    auto received = Port(port).Take();
    if (!received) return KESTREL_NO_MESSAGE;
    frame.idFormat = received->frame.idFormat;
    frame.id = received->frame.id;
    frame.remote = received->frame.remote;
    frame.length = received->frame.length;
    frame.data = received->frame.data;
    frame.word1 = received->timeMs;
    frame.word2 = received->sequence;
    return KESTREL_OK;
}

}  // namespace fieldbus::sim::kestrel
