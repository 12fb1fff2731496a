/*
 * Brings a port's master up and down around the core's slot steps. Initialisation claims the
 * command slot, transmits while no reader runs, then starts a reader to collect the reply; the
 * node id is stored only after a good reply. Shutdown undoes this in reverse, closing the port
 * last.
 */
#include "canopen/serial/master_lifecycle.h"

#include "canopen/core/engine.h"
#include "canopen/core/request.h"

namespace fieldbus::canopen {

namespace {
// The master is initialised once the interface confirms it.
Result CompleteInit(MasterState& state, uint8_t ifx, uint8_t masterNode, Result run,
                    const Reply& reply) {
    // Without a completed run the reply holds nothing to judge; a refusing status leaves the
    // stored node id untouched.
    if (run != kOk) return run;
    if (reply.status == kOk) state.MasterNodeId(ifx).store(masterNode, std::memory_order_release);
    return reply.status;
}
}  // namespace

Result SerialInitMaster(MasterState& state, SerialTransport& transport, uint8_t InterfaceNo,
                        uint8_t MasterNode, uint8_t BaudCode, uint8_t Block) {
    if (InterfaceNo == 0) return kInvalidPort;
    if (MasterNode > kMaxNodeId) return kOutOfRange;
    RequestBuffer request(cmd::InitMaster);
    request.Byte(MasterNode).Byte(BaudCode);
    uint8_t ifx = 0;
    uint32_t number = 0;
    if (transport.Resolve(InterfaceNo, ifx) == kOk) {
        // An initialised master answers kOk with nothing sent, even if MasterNode or BaudCode
        // differ from the first call.
        if (state.MasterInitialised(ifx)) return kOk;
        // The slot is shared as every command's: an initialisation outstanding from an earlier
        // non-blocking call is resumed, one that another thread waits for is waited for.
        const SlotKey slot{ifx, cmd::InitMaster, MasterNode};
        const SlotClaim claim = ClaimSlot(state, slot, request.View(), Block);
        if (claim.kind == SlotClaim::Kind::Done) return claim.result;
        if (claim.kind == SlotClaim::Kind::Resume) {
            Reply reply;
            return CompleteInit(
                state, ifx, MasterNode,
                ResumePath(state, slot, Block, ResumeRule::Standard, reply, &claim.request), reply);
        }
        number = claim.request;
    } else {
        Result r = transport.OpenPort(InterfaceNo, kConverterBaud);
        if (r != kOk) return r;
        // OpenPort numbers ports in order of opening (first 0, next 1), not by COM number, so the
        // index must be looked up before the slot key is built.
        transport.Resolve(InterfaceNo, ifx);
        const SlotKey slot{ifx, cmd::InitMaster, MasterNode};
        const SlotClaim claim = ClaimSlot(state, slot, request.View(), Block);
        if (claim.kind != SlotClaim::Kind::Send) return claim.result;
        number = claim.request;
    }
    // StartReader does nothing while a reader exists; stopping the old one gives the new reader an
    // empty frame assembler.
    if (transport.ReaderRunning(InterfaceNo)) transport.StopReader(InterfaceNo);

    const SlotKey slot{ifx, cmd::InitMaster, MasterNode};
    Result r = TransmitRequest(state, slot, number, request.View(), Block != 0);
    if (r != kOk) return r;
    transport.StartReader(InterfaceNo);
    r = ResultPoll(state, slot);
    if (r != kOk) return r;
    // The node id is not stored yet: a later call with the same MasterNode resumes this slot and
    // completes it.
    if (Block == 0) return kSent;
    Reply reply;
    return CompleteInit(state, ifx, MasterNode, BlockingWait(state, slot, reply, &number), reply);
}

Result SerialShutdownMaster(MasterState& state, SerialTransport& transport, uint8_t InterfaceNo) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    static constexpr uint8_t kShutdown[] = {cmd::ShutdownMaster};
    // No reply is awaited, and a failed write leaves reader, node id and port as they were.
    r = transport.WritePayload(InterfaceNo, kShutdown);
    if (r != kOk) return r;
    // The reader uses the port outside the write lock, so it is stopped before ClosePort releases
    // the port.
    transport.StopReader(InterfaceNo);
    state.MasterNodeId(ifx).store(kNoMasterNode, std::memory_order_release);
    state.ResetInterfaceSlots(ifx);
    state.DiscardEventsExceptBootUp();
    transport.ClosePort(InterfaceNo);
    return kOk;
}

}  // namespace fieldbus::canopen
