#include "canopen/pci/master_lifecycle.h"

#include "canopen/core/engine.h"
#include "canopen/core/request.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {

constexpr uint32_t kEventThreadSleepMs = 1;

// The kinds whose callbacks ShutdownMaster removes: all but boot-up, which survives it.
constexpr EventKind kRemovedAtShutdown[] = {EventKind::Emcy,          EventKind::NmtError,
                                            EventKind::MasterReadSdo, EventKind::MasterWriteSdo,
                                            EventKind::MasterRxPdo,   EventKind::MasterRemotePdo};

// The waits of the event thread and the operations rely on a 1 ms timer; raised once.
void RaiseTimerResolution() {
    static std::atomic<bool> raised{false};
    if (!raised.exchange(true)) os::RequestTimerResolution(1);
}

// The master is initialised once the board confirms it.
Result CompleteInit(MasterState& state, uint8_t board, uint8_t masterNode, Result run,
                    const Reply& reply, bool raiseTimer) {
    if (run != kOk) return run;
    if (reply.status == kOk) {
        if (raiseTimer) RaiseTimerResolution();
        state.MasterNodeId(board).store(masterNode, std::memory_order_release);
    }
    return reply.status;
}

// A request reserved by ClaimSlot that is never sent (the board did not open) leaves the slot
// clear again, so that no later call waits for it.
void AbandonRequest(MasterState& state, const SlotKey& key, uint32_t request) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        if (slot->request == request) slot->Clear();
    }
    state.waiter().NotifySlot(key.interfaceIndex, slot);
}

}  // namespace

Result PciInitMaster(PciBuild build, uint8_t InterfaceNo, uint8_t MasterNode, uint8_t BaudCode,
                     uint8_t Block) {
    MasterState& state = build.state;
    uint8_t board = 0;
    if (Result r = build.transport.Resolve(InterfaceNo, board); r != kOk) return r;
    if (state.MasterInitialised(board)) return kOk;
    if (MasterNode > kMaxNodeId) return kOutOfRange;

    RequestBuffer request(cmd::InitMaster);
    request.Byte(MasterNode).Byte(BaudCode);
    // The slot is shared as every command's: an initialisation outstanding from an earlier
    // non-blocking call is resumed, one that another thread waits for is waited for.
    const SlotKey slot{board, cmd::InitMaster, MasterNode};
    const SlotClaim claim = ClaimSlot(state, slot, request.View(), Block);
    if (claim.kind == SlotClaim::Kind::Done) return claim.result;
    if (claim.kind == SlotClaim::Kind::Resume) {
        Reply reply;
        return CompleteInit(
            state, board, MasterNode,
            ResumePath(state, slot, Block, ResumeRule::Standard, reply, &claim.request), reply,
            false);
    }
    if (const uint16_t code = build.transport.OpenBoard(board); code != KESTREL_OK) {
        AbandonRequest(state, slot, claim.request);
        return MapDriverResult(code);
    }
    if (build.events.Running(board)) build.events.Stop(board);

    if (Result r = TransmitRequest(state, slot, claim.request, request.View(), Block != 0);
        r != kOk)
        return r;
    // The event thread runs from now on; it stays idle until the master is initialised.
    build.events.Start(board);
    if (Block == 0) return kSent;
    Reply reply;
    return CompleteInit(state, board, MasterNode, BlockingWait(state, slot, reply, &claim.request),
                        reply, true);
}

Result PciShutdownMaster(PciBuild build, uint8_t InterfaceNo) {
    MasterState& state = build.state;
    uint8_t board = 0;
    if (Result r = ResolveInterface(state, InterfaceNo, board); r != kOk) return r;
    static constexpr uint8_t kShutdown[] = {cmd::ShutdownMaster};
    if (const uint16_t code = build.transport.SendPayload(board, kShutdown, true);
        code != KESTREL_OK)
        return MapDriverResult(code);
    build.events.Stop(board);
    state.MasterNodeId(board).store(kNoMasterNode, std::memory_order_release);
    for (EventKind kind : kRemovedAtShutdown)
        state.Callback(kind, board).store(nullptr, std::memory_order_release);
    state.ResetInterfaceSlots(board);
    state.DiscardEventsExceptBootUp();
    return MapDriverResult(build.transport.CloseBoard(board));
}

Result PciCheckNetworkEvent(MasterState& state, uint8_t InterfaceNo, uint8_t* EventFlags,
                            uint8_t Block) {
    uint8_t board = 0;
    if (Result r = ResolveInterface(state, InterfaceNo, board); r != kOk) return r;
    if (EventFlags == nullptr) return kInvalidArgument;
    static constexpr uint8_t kEventPoll[] = {cmd::EventPoll};
    const SlotKey slot{board, cmd::EventPoll, 0};
    const SlotClaim claim = ClaimSlot(state, slot, kEventPoll, Block);
    if (claim.kind == SlotClaim::Kind::Done) return claim.result;
    Reply reply;
    Result r = kOk;
    if (claim.kind == SlotClaim::Kind::Resume) {
        r = ResumePath(state, slot, Block, ResumeRule::Standard, reply, &claim.request);
    } else {
        // The event poll is always paced as a blocking send, whatever the caller's Block.
        r = TransmitRequest(state, slot, claim.request, kEventPoll, true);
        if (r != kOk) return r;
        if (Block == 0) return kSent;
        r = BlockingWait(state, slot, reply, &claim.request);
    }
    if (r != kOk) return r;
    if (reply.status == kOk) *EventFlags = reply.At(0);
    return reply.status;
}

void EventThreadTurn(MasterState& state, uint8_t board, const std::atomic<bool>& stop) {
    if (state.MasterInitialised(board)) {
        uint8_t flags = 0;
        if (PciCheckNetworkEvent(state, board, &flags, 0) == kOk && flags != 0) {
            for (unsigned k = 0; k < kEventKinds; ++k) {
                if (stop.load(std::memory_order_acquire)) return;
                const auto kind = static_cast<EventKind>(k);
                if ((flags & EventFlag(kind)) == 0) continue;
                FieldbusCallback callback =
                    state.Callback(kind, board).load(std::memory_order_acquire);
                if (callback != nullptr) callback();
            }
        }
    }
    os::SleepMs(kEventThreadSleepMs);
}

}  // namespace fieldbus::canopen
