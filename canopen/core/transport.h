// The one way from the CANopen core to the wire. A build provides one implementation; the core
// calls nothing else that touches hardware. Replies come back through Dispatch (dispatcher.h).
//
// Threading: Send may be called from application threads and from the receive thread (the
// dispatcher's next-segment request); an implementation serialises its own writes.
#pragma once

#include <cstdint>
#include <span>

#include "canopen/core/result_codes.h"

namespace fieldbus::canopen {

// Points of the operations at which a build may write diagnostics (the slot build's console
// trace around PDORemote).
enum class TracePoint : uint8_t {
    RemoteSendIn,      // before the request is sent
    RemoteSendFailed,  // the send failed; value: the result
    RemoteSendOut,     // after a successful send
    RemoteWaitFailed,  // the blocking wait ended without a reply; value: the result
    RemoteReply,       // the reply is complete; value: its status
};

class Transport {
  public:
    virtual ~Transport() = default;

    // Maps the caller's InterfaceNo onto an InterfaceIndex. Returns kOk, kInvalidPort when the
    // number is rejected, or kNotInitialised when the interface is not open.
    virtual Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) = 0;

    // The InterfaceNo under which an InterfaceIndex is known to the caller (event getters);
    // false when no open interface has that index any more.
    virtual bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) = 0;

    // Sends one bare request payload (the transport adds its own framing). `block` is the
    // operation's Block argument where a build paces by it. Returns kOk or a core result
    // (kWriteFailed, kWriteIncomplete, or a mapped driver result).
    virtual Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool block) = 0;

    // Sends the next-segment request of a running SDO upload (the dispatcher's, never paced as
    // blocking). Returns kOk, or the status that the failure leaves in the upload's slot: the
    // result of Send, unless a build reports its driver's own code there.
    virtual Result SendSegmentRequest(uint8_t interfaceIndex, std::span<const uint8_t> payload) {
        return Send(interfaceIndex, payload, false);
    }

    // Diagnostics at a trace point; nothing by default.
    virtual void Trace(TracePoint point, Result value) {
        (void)point;
        (void)value;
    }
};

}  // namespace fieldbus::canopen
