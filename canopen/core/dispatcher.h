// The one way into the core: every payload an interface sends goes through Dispatch, which
// completes response slots, assembles large SDO uploads (in memory, or in a segment file) and
// files network events into the shared rings. EventPass fires the user callbacks.
//
// Both run on the receiving thread of the interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "canopen/core/master_state.h"

namespace fieldbus::canopen {

void Dispatch(MasterState& state, uint8_t interfaceIndex, std::span<const uint8_t> payload);

// Files the records of an event report (flags, then records in flag order 0x40 down to 0x01)
// into the rings. Stops at the first record that runs past the end or has a bad count.
void FileEventRecords(MasterState& state, uint8_t interfaceIndex, uint8_t flags,
                      std::span<const uint8_t> records);

// Calls, in ring order, the installed callback of every kind whose ring is not empty. With
// `stop`, no further callback is called once it is set (a callback that stopped its own reader).
void EventPass(MasterState& state, uint8_t interfaceIndex, const std::atomic<bool>* stop = nullptr);

// "%d_%d_%02X%02X_%02X.seg" in the current directory.
std::string SegmentFileName(uint8_t interfaceIndex, uint8_t nodeId, uint16_t index,
                            uint8_t subIndex);

}  // namespace fieldbus::canopen
