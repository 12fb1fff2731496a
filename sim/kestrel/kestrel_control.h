// Control of the simulated computer behind libKestrel.so, for tests and tools in the same process
// as the library under test. The driver API itself is platform/kestrel.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/kestrel/pci_board.h"

namespace fieldbus::sim::kestrel {

enum class DriverCall {
    OpenBoard,
    CloseBoard,
    GetBoardInfo,
    ResetPort,
    StartPort,
    ConfigurePort,
    InstallCallback,
    SendMessage,
    ReceiveMessage,
    GetCANStatus,
    GetSwitchNo,
    WaitingFrames,
    ReceiveFrame,
    SendFrame,
    Count
};

// Puts a board into the computer as board number `board` (0 to 15), replacing any board there
// (which is taken out first); its firmware starts at once, as at power-up. The board is closed.
KESTREL_SIM_API void InsertBoard(uint8_t board, std::shared_ptr<PciBoard> pciBoard);
// Takes the board out: every later driver call for it answers KESTREL_NO_BOARD, and once this
// returns its callback is not running and is not called again.
KESTREL_SIM_API void RemoveBoard(uint8_t board);
// Takes every board out and clears failures, silences and journals.
KESTREL_SIM_API void ResetComputer();
// The board inserted as `board`, or null.
KESTREL_SIM_API std::shared_ptr<PciBoard> Board(uint8_t board);

KESTREL_SIM_API bool IsOpen(uint8_t board);
KESTREL_SIM_API bool PortStarted(uint8_t board, uint8_t port);
KESTREL_SIM_API bool CallbackInstalled(uint8_t board);

// Makes the next `times` calls of `call` for `board` fail with `code` (after the stand-in has
// journalled them, before they have any effect).
KESTREL_SIM_API void FailCalls(uint8_t board, DriverCall call, uint16_t code,
                               uint32_t times = UINT32_MAX);
// Makes the next `times` SendMessage calls for `board` whose message begins with `firstByte`
// (a command code) fail with `code`; the message is journalled, the firmware never sees it.
KESTREL_SIM_API void FailMessages(uint8_t board, uint8_t firstByte, uint16_t code,
                                  uint32_t times = UINT32_MAX);
KESTREL_SIM_API void ClearFailures(uint8_t board);

// A silent firmware takes every message SendMessage hands it and answers nothing, pushes
// nothing: the board's firmware has hung. The driver calls themselves still succeed.
KESTREL_SIM_API void SetFirmwareSilent(uint8_t board, bool silent);

// Raises an interrupt of `kind` on an open board with a callback, as the board's hardware would.
KESTREL_SIM_API void RaiseInterrupt(uint8_t board, uint8_t kind);

// The journal of a board: every driver call made for it, in order, failed ones included, and
// the messages SendMessage took, each with the time of its call (steady clock, nanoseconds).
// Each keeps the newest kJournalRecords (a ring), so a long session stays at constant memory.
inline constexpr size_t kJournalRecords = 100000;
struct SentMessage {
    std::vector<uint8_t> bytes;
    uint64_t timeNs = 0;
};
KESTREL_SIM_API std::vector<DriverCall> Calls(uint8_t board);
KESTREL_SIM_API std::vector<SentMessage> SentMessages(uint8_t board);
// Driver calls refused for a board number above 15 (they have no board's journal).
KESTREL_SIM_API uint32_t InvalidBoardCalls();
// Interrupt callbacks for the board that have run and returned so far.
KESTREL_SIM_API uint32_t CallbacksDelivered(uint8_t board);
KESTREL_SIM_API void ClearJournal(uint8_t board);
// The messages SendMessage took since the journal was last cleared, and the journal cleared in
// the same step (as ClearJournal does): a message sent meanwhile is in this take or the next.
KESTREL_SIM_API std::vector<SentMessage> TakeSentMessages(uint8_t board);

}  // namespace fieldbus::sim::kestrel
