#include "sim/canopen/node.h"

namespace fieldbus::sim::canopen {

namespace {
constexpr uint32_t kCobIdMask = 0x7FF;
}  // namespace

using namespace object_index;

uint16_t SimNode::HeartbeatProducerMs() const {
    if (auto v = od_.Number(kHeartbeatProducer, 0)) return static_cast<uint16_t>(*v);
    return heartbeatMs_;
}

void SimNode::SetHeartbeatProducerMs(uint16_t ms) {
    // Without object 0x1017 the time goes to heartbeatMs_, which Reset leaves as it is.
    if (!od_.SetNumber(kHeartbeatProducer, 0, ms)) heartbeatMs_ = ms;
}

void SimNode::Reset(bool communicationOnly) {
    if (communicationOnly)
        od_.RestoreDefaults(0x1000, 0x1FFF);
    else
        od_.RestoreDefaults(0x0000, 0xFFFF);
    state_ = NmtState::PreOperational;
}

uint16_t SimNode::SyncCobId() const {
    if (auto v = od_.Number(kSyncCobId, 0)) return static_cast<uint16_t>(*v & kCobIdMask);
    return 0x80;
}

uint16_t SimNode::EmcyCobId() const {
    if (auto v = od_.Number(kEmcyCobId, 0)) return static_cast<uint16_t>(*v & kCobIdMask);
    return static_cast<uint16_t>(0x80 + id_);
}

}  // namespace fieldbus::sim::canopen
