#include "sim/can_bus/can_bus.h"

#include <algorithm>
#include <utility>

namespace fieldbus::sim::can {

void CanBus::SetEcho(bool echo) {
    std::lock_guard guard(mutex_);
    echo_ = echo;
}

void CanBus::Answer(uint32_t requestId, uint8_t idFormat, const Frame& reply) {
    std::lock_guard guard(mutex_);
    answers_.emplace(std::make_pair(requestId, idFormat), reply);
}

void CanBus::Produce(const Frame& frame) {
    std::lock_guard guard(mutex_);
    for (CanPort* port : ports_) DeliverLocked(port, frame);
}

std::vector<Frame> CanBus::TakeTransmitted() {
    std::lock_guard guard(mutex_);
    return transmitted_.Take();
}

void CanBus::SetTimeMs(uint32_t ms) {
    std::lock_guard guard(mutex_);
    timeMs_ = ms;
}

void CanBus::Transmit(CanPort* from, const Frame& frame) {
    std::lock_guard guard(mutex_);
    transmitted_.Push(frame);
    for (CanPort* port : ports_)
        if (port != from || echo_) DeliverLocked(port, frame);
    auto [first, last] = answers_.equal_range({frame.id, frame.idFormat});
    for (auto it = first; it != last; ++it)
        for (CanPort* port : ports_) DeliverLocked(port, it->second);
}

void CanBus::DeliverLocked(CanPort* to, const Frame& frame) {
    if (((frame.id ^ to->code_) & ~to->mask_) != 0) return;
    if (to->queue_.size() >= CanPort::kQueueLimit) return;
    to->queue_.push_back({frame, timeMs_, ++to->sequence_});
}

CanPort::CanPort(std::shared_ptr<CanBus> bus) {
    Attach(std::move(bus));
}

CanPort::~CanPort() {
    std::lock_guard guard(bus_->mutex_);
    auto& ports = bus_->ports_;
    ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
}

void CanPort::Attach(std::shared_ptr<CanBus> bus) {
    if (bus_ != nullptr) {
        std::lock_guard guard(bus_->mutex_);
        auto& ports = bus_->ports_;
        ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
        queue_.clear();
    }
    bus_ = std::move(bus);
    std::lock_guard guard(bus_->mutex_);
    bus_->ports_.push_back(this);
}

void CanPort::SetFilter(uint32_t code, uint32_t mask) {
    std::lock_guard guard(bus_->mutex_);
    code_ = code;
    mask_ = mask;
}

void CanPort::Transmit(const Frame& frame) {
    bus_->Transmit(this, frame);
}

size_t CanPort::Waiting() const {
    std::lock_guard guard(bus_->mutex_);
    return queue_.size();
}

std::optional<Received> CanPort::Take() {
    std::lock_guard guard(bus_->mutex_);
    if (queue_.empty()) return std::nullopt;
    Received r = queue_.front();
    queue_.pop_front();
    return r;
}

void CanPort::Clear() {
    std::lock_guard guard(bus_->mutex_);
    queue_.clear();
}

}  // namespace fieldbus::sim::can
