/*
 * Sends the converter one status request through the core and returns the reply's own status byte,
 * or the run's result when no reply was obtained.
 */
#include "canopen/serial/can_status.h"

#include "canopen/core/request.h"

namespace fieldbus::canopen {

Result SerialGetCANStatus(MasterState& state, uint8_t InterfaceNo, uint8_t* CanStatus) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    // Checked after the interface, so a bad InterfaceNo outranks a null CanStatus.
    if (CanStatus == nullptr) return kInvalidArgument;
    RequestBuffer request(cmd::GetCANStatus);
    request.Byte(kCanStatusParameter);
    Reply reply;
    r = Run(state, ifx, cmd::GetCANStatus, MasterKey(state, ifx), request, 1, reply,
            {.alwaysSend = true});
    if (r != kOk) return r;
    CopyReply(reply, 0, CanStatus, kMaxReplyData);
    return reply.status;
}

}  // namespace fieldbus::canopen
