// The operations of the PCI-board build whose algorithm is its own: InitMaster and
// ShutdownMaster (opening and closing the board through the driver, starting and stopping the
// board's event thread), CheckNetworkEvent (the event poll on the board's 0x40 service slot)
// and one turn of a board's event thread. They are composed from the core's steps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "canopen/core/master_state.h"
#include "canopen/pci/event_threads.h"
#include "canopen/pci/pci_transport.h"

namespace fieldbus::canopen {

// One lock per board around the use of its event-poll slot, which the board's event thread and
// the application share: a blocking CheckNetworkEvent holds it from its poll to its answer, so
// the event thread cannot collect that answer meanwhile; a call that finds it held does not
// touch the slot (non-blocking: RES_PENDING; blocking: it waits for the lock).
using EventPollLocks = std::array<std::mutex, KESTREL_BOARD_COUNT>;

struct PciBuild {
    MasterState& state;
    PciTransport& transport;
    EventThreads& events;
    EventPollLocks& polls;
};

Result PciInitMaster(PciBuild build, uint8_t InterfaceNo, uint8_t MasterNode, uint8_t BaudCode,
                     uint8_t Block);
Result PciShutdownMaster(PciBuild build, uint8_t InterfaceNo);
Result PciCheckNetworkEvent(PciBuild build, uint8_t InterfaceNo, uint8_t* EventFlags,
                            uint8_t Block);

// One turn of a board's event thread: with the board's master initialised, a non-blocking
// CheckNetworkEvent; when it reports events, the installed callbacks of the flagged kinds, in
// flag order (boot-up, EMCY, NMT error, read-SDO, write-SDO, remote-PDO, Rx-PDO); then 1 ms of
// sleep.
void EventThreadTurn(PciBuild build, uint8_t board, const std::atomic<bool>& stop);

}  // namespace fieldbus::canopen
