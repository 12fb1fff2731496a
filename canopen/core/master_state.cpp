/*
 * Builds, resets and tears down the state that concurrent calls share, and maps a command code and
 * key to its response slot. Construction leaves each interface without a master node, so
 * ResolveInterface refuses calls until a node id is stored. Resets clear slots under the
 * interface's lock and then notify the waiter, so blocked calls look at their slots again.
 */
#include "canopen/core/master_state.h"

#include <cstdlib>

namespace fieldbus::canopen {

namespace {
// A decimal number of bytes in the environment variable; the default when unset or not a number.
uint32_t UploadLimitFromEnvironment() {
    const char* text = std::getenv(kUploadLimitVariable);
    // Requiring a leading digit turns away an empty value, and also the blanks and signs that
    // strtoull would accept.
    if (text == nullptr || *text < '0' || *text > '9') return kDefaultUploadLimit;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Trailing text or a value beyond 32 bits gives the default: "4096" yields 4096, "64k" does
    // not. On overflow strtoull returns its maximum, which this range check also catches.
    if (*end != '\0' || value > UINT32_MAX) return kDefaultUploadLimit;
    return static_cast<uint32_t>(value);
}
}  // namespace

SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

MasterState::MasterState(const BuildTraits& traits, Transport& transport, Clock& clock,
                         Waiter& waiter)
    : traits_(traits),
      transport_(&transport),
      clock_(&clock),
      waiter_(&waiter),
      uploadLimit_(UploadLimitFromEnvironment()) {
    for (unsigned i = 0; i < kMaxInterfaces; ++i) {
        masterNodeId_[i].store(kNoMasterNode);
        functionTimeout_[i].store(kDefaultFunctionTimeoutMs);
    }
    for (unsigned i = 0; i < traits_.interfaceCount && i < kMaxInterfaces; ++i) {
        InterfaceSlots& s = interfaces_[i];
        for (auto& row : s.node)
            for (auto& slot : row) slot.Initialise();
        for (auto& row : s.cobId)
            for (auto& slot : row) slot.Initialise();
        for (auto& slot : s.service) slot.Initialise();
    }
    for (auto& kind : callbacks_)
        for (auto& cb : kind) cb.store(nullptr);
}

MasterState::MasterState(const BuildTraits& traits, Transport& transport, Clock& clock)
    : MasterState(traits, transport, clock, MakeWaiter(WaitStrategyFromEnvironment(), clock)) {}

MasterState::MasterState(const BuildTraits& traits, Transport& transport, Clock& clock,
                         std::unique_ptr<Waiter> waiter)
    : MasterState(traits, transport, clock, *waiter) {
    // The base constructor took a reference to the waiter object; moving the unique_ptr leaves
    // that object in place, so waiter_ stays valid.
    ownedWaiter_ = std::move(waiter);
}

MasterState::~MasterState() {
    // Workers stop before the slots are cleared, as they may still be using this state.
    edsJobs_.StopAll(*this);
    for (unsigned i = 0; i < traits_.interfaceCount && i < kMaxInterfaces; ++i)
        ResetInterfaceSlots(i);
}

// Takes no lock itself: callers hold SlotLock while they use the slot's fields. The slots sit in
// fixed arrays, so the pointer stays valid across waits.
ResponseSlot* MasterState::Slot(const SlotKey& k) {
    if (k.interfaceIndex >= traits_.interfaceCount) return nullptr;
    InterfaceSlots& s = interfaces_[k.interfaceIndex];
    if (IsNodeCode(k.code)) {
        if (k.key > kMaxNodeId) return nullptr;
        return &s.node[k.code - kFirstNodeCode][k.key];
    }
    if (IsCobIdCode(k.code)) {
        if (k.key > kMaxCobId) return nullptr;
        return &s.cobId[k.code - kFirstCobIdCode][k.key];
    }
    int service = ServiceIndex(k.code);
    if (service >= 0) return &s.service[static_cast<unsigned>(service)];
    return nullptr;
}

// The caller must not hold SlotLock, since the mutex is not recursive. A waiting call then finds
// its slot no longer pending and WaitResult returns kTimeout.
void MasterState::ResetNodeSlots(uint8_t interfaceIndex, uint8_t nodeId) {
    if (interfaceIndex >= traits_.interfaceCount || nodeId > kMaxNodeId) return;
    InterfaceSlots& s = interfaces_[interfaceIndex];
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (auto& row : s.node) row[nodeId].Clear();
    }
    // Calls waiting for these slots see their requests forgotten at once.
    waiter_->Notify(interfaceIndex);
}

void MasterState::ResetInterfaceSlots(uint8_t interfaceIndex) {
    if (interfaceIndex >= traits_.interfaceCount) return;
    InterfaceSlots& s = interfaces_[interfaceIndex];
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (auto& row : s.node)
            for (auto& slot : row) slot.Clear();
        for (auto& row : s.cobId)
            for (auto& slot : row) slot.Clear();
        for (auto& slot : s.service) slot.Clear();
    }
    waiter_->Notify(interfaceIndex);
}

// Each ring is locked separately, so events appended meanwhile to a ring already emptied remain.
void MasterState::DiscardEventsExceptBootUp() {
    for (unsigned k = 0; k < kEventKinds; ++k)
        if (static_cast<EventKind>(k) != EventKind::BootUp) rings_[k].Discard();
}

}  // namespace fieldbus::canopen
