// The operations of the PCI-board build whose algorithm is its own: InitMaster and
// ShutdownMaster (opening and closing the board through the driver, starting and stopping the
// board's event thread), CheckNetworkEvent (the event poll on the board's 0x40 service slot)
// and one turn of a board's event thread. They are composed from the core's steps.
#pragma once

#include <atomic>
#include <cstdint>

#include "canopen/core/master_state.h"
#include "canopen/pci/event_threads.h"
#include "canopen/pci/pci_transport.h"

namespace fieldbus::canopen {

struct PciBuild {
    MasterState& state;
    PciTransport& transport;
    EventThreads& events;
};

Result PciInitMaster(PciBuild build, uint8_t InterfaceNo, uint8_t MasterNode, uint8_t BaudCode,
                     uint8_t Block);
Result PciShutdownMaster(PciBuild build, uint8_t InterfaceNo);
// The board's event-poll slot is shared by its event thread and the application under the
// core's slot rules (engine.h): a blocking call keeps it from its poll to the answer; a
// non-blocking call that meets it kept answers kPending without sending.
Result PciCheckNetworkEvent(MasterState& state, uint8_t InterfaceNo, uint8_t* EventFlags,
                            uint8_t Block);

// One turn of a board's event thread: with the board's master initialised, a non-blocking
// CheckNetworkEvent; when it reports events, the installed callbacks of the flagged kinds, in
// flag order (boot-up, EMCY, NMT error, read-SDO, write-SDO, remote-PDO, Rx-PDO); then 1 ms of
// sleep.
void EventThreadTurn(MasterState& state, uint8_t board, const std::atomic<bool>& stop);

}  // namespace fieldbus::canopen
