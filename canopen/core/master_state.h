// The whole host-side state of one CANopen master library: per-interface master node ids and
// function time-outs, the three response slot tables, the seven event rings and the callback
// tables. A deliverable owns exactly one instance; tests construct their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "canopen/core/build_traits.h"
#include "canopen/core/eds/eds_job.h"
#include "canopen/core/event_rings.h"
#include "canopen/core/protocol.h"
#include "canopen/core/response_slot.h"
#include "canopen/core/slot_queue.h"
#include "canopen/core/transport.h"
#include "canopen/core/waiter.h"
#include "fieldbus_api.h"

namespace fieldbus::canopen {

inline constexpr uint8_t kNoMasterNode = 0xFF;
inline constexpr uint32_t kDefaultFunctionTimeoutMs = 1000;
// The largest SDO upload the dispatcher takes (the size its first segment announces), unless
// the environment variable below sets another number of bytes when the state is created.
inline constexpr uint32_t kDefaultUploadLimit = 64u * 1024 * 1024;
inline constexpr const char* kUploadLimitVariable = "FIELDBUS_SDO_UPLOAD_LIMIT";

// Identifies one response slot: the table follows from the command code.
struct SlotKey {
    uint8_t interfaceIndex;
    uint8_t code;
    uint16_t key;  // node id, COB-ID, or 0; ignored for service codes
};

class MasterState {
  public:
    MasterState(const BuildTraits& traits, Transport& transport, Clock& clock, Waiter& waiter);
    // A library's state: it owns its waiter, of the strategy the environment selects when it is
    // created (WaitStrategyFromEnvironment: wake-up unless FIELDBUS_WAIT_STRATEGY=polling).
    MasterState(const BuildTraits& traits, Transport& transport, Clock& clock);
    ~MasterState();
    MasterState(const MasterState&) = delete;
    MasterState& operator=(const MasterState&) = delete;

    const BuildTraits& traits() const { return traits_; }
    Transport& transport() { return *transport_; }
    Clock& clock() { return *clock_; }
    Waiter& waiter() { return *waiter_; }

    // The response slot of a key, or null when no slot exists for it (code outside every table,
    // node id above 127, COB-ID above 2046, interface index beyond the build's count).
    // Slots are read and written only under SlotLock of their interface.
    ResponseSlot* Slot(const SlotKey& k);
    std::mutex& SlotLock(uint8_t interfaceIndex) { return interfaces_[interfaceIndex].lock; }
    // The blocking calls waiting for a taken slot of the interface (under SlotLock).
    SlotQueue& SlotWaiters(uint8_t interfaceIndex) { return interfaces_[interfaceIndex].waiters; }

    // Resets every NodeSlots slot of `nodeId` (all command codes) of one interface.
    void ResetNodeSlots(uint8_t interfaceIndex, uint8_t nodeId);
    // Resets every slot of one interface in all tables.
    void ResetInterfaceSlots(uint8_t interfaceIndex);

    std::atomic<uint8_t>& MasterNodeId(uint8_t interfaceIndex) {
        return masterNodeId_[interfaceIndex];
    }
    std::atomic<uint32_t>& FunctionTimeout(uint8_t interfaceIndex) {
        return functionTimeout_[interfaceIndex];
    }
    bool MasterInitialised(uint8_t interfaceIndex) {
        return masterNodeId_[interfaceIndex].load(std::memory_order_acquire) != kNoMasterNode;
    }

    EventRing& Ring(EventKind k) { return rings_[static_cast<unsigned>(k)]; }
    // Empties every ring except BootUpRing, which is never emptied.
    void DiscardEventsExceptBootUp();

    std::atomic<FieldbusCallback>& Callback(EventKind k, uint8_t interfaceIndex) {
        return callbacks_[static_cast<unsigned>(k)][interfaceIndex];
    }

    EdsJobTable& EdsJobs() { return edsJobs_; }

    // Uploads announcing more bytes than this are refused before anything is written.
    uint32_t UploadLimit() const { return uploadLimit_.load(std::memory_order_relaxed); }
    void SetUploadLimit(uint32_t bytes) { uploadLimit_.store(bytes, std::memory_order_relaxed); }

  private:
    MasterState(const BuildTraits& traits, Transport& transport, Clock& clock,
                std::unique_ptr<Waiter> waiter);

    struct InterfaceSlots {
        std::mutex lock;
        std::array<std::array<ResponseSlot, kNodeKeys>, kNodeCodes> node;
        std::array<std::array<ResponseSlot, kCobIdKeys>, kCobIdCodes> cobId;
        std::array<ResponseSlot, kServiceSlotCount> service;
        SlotQueue waiters;
    };

    const BuildTraits& traits_;
    Transport* transport_;
    Clock* clock_;
    std::unique_ptr<Waiter> ownedWaiter_;
    Waiter* waiter_;
    std::array<std::atomic<uint8_t>, kMaxInterfaces> masterNodeId_;
    std::array<std::atomic<uint32_t>, kMaxInterfaces> functionTimeout_;
    // Only the build's interfaces are initialised; the others are never reached.
    std::array<InterfaceSlots, kMaxInterfaces> interfaces_;
    std::array<EventRing, kEventKinds> rings_;
    std::array<std::array<std::atomic<FieldbusCallback>, kMaxInterfaces>, kEventKinds> callbacks_;
    std::atomic<uint32_t> uploadLimit_;
    // Last, so that running EDS workers are stopped while everything they use still exists.
    EdsJobTable edsJobs_;
};

}  // namespace fieldbus::canopen
