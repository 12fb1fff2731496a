// Control of the simulated controller backplane behind libSable.so, for tests and tools in the
// same process as the library under test. The driver API itself is platform/sable.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fieldbus_api.h"
#include "sim/sable/slot_module.h"

namespace fieldbus::sim::sable {

// The stand-in's own driver codes (the real driver's other codes are unknown).
inline constexpr uint16_t kDriverOk = 0;
inline constexpr uint16_t kInvalidSlot = 3;      // slot above 7
inline constexpr uint16_t kNoMessage = 25;       // ReceiveCmd: nothing waits
inline constexpr uint16_t kMailboxFull = 27;     // SendCmd: the module's outgoing queue is full
inline constexpr uint16_t kNotOpen = 41;         // the slot was not opened with Sable_Init
inline constexpr uint16_t kNoModule = 42;        // the slot is empty
inline constexpr uint16_t kBadLength = 43;       // frame length 0 or above SABLE_MAILBOX_SIZE
inline constexpr uint16_t kOutOfRange = 44;      // DPRAM access beyond the module's memory
inline constexpr uint16_t kLoaderSequence = 45;  // Load_RunProgram without Load_Init before

enum class FirmwareState { Running, Stopped, Loader };

enum class DriverCall {
    Init,
    HardwareReset,
    RunUserProgram,
    LoadInit,
    LoadRunProgram,
    RemoveIrq,
    RestoreSable,
    SendCmd,
    ReceiveCmd,
    DpramReadByte,
    DpramWriteByte,
    DpramReadMultiByte,
    DpramWriteMultiByte,
    InstallUserIsr,
    ReadUserInttType,
    Status,
    ModuleName,
    Count
};

// Puts a module into a slot (replacing any module there; the slot is closed). With
// FirmwareState::Running the firmware starts at once, as at power-up.
SABLE_SIM_API void InsertModule(uint8_t slot, std::shared_ptr<SlotModule> module,
                                FirmwareState firmware = FirmwareState::Running);
SABLE_SIM_API void RemoveModule(uint8_t slot);
// Empties every slot and clears failures, counters, journals and delays.
SABLE_SIM_API void ResetBackplane();

// Stops the firmware: frames are still taken by SendCmd, but nothing answers until the firmware
// is started again (Sable_RunUserProgram, Sable_HardwareReset).
SABLE_SIM_API void StopFirmware(uint8_t slot);
SABLE_SIM_API FirmwareState Firmware(uint8_t slot);
SABLE_SIM_API bool IsOpen(uint8_t slot);

// Makes the next `times` calls of `call` on `slot` fail with `code` (after the stand-in has
// counted them, before they have any effect).
SABLE_SIM_API void FailCalls(uint8_t slot, DriverCall call, uint16_t code,
                             uint32_t times = UINT32_MAX);
SABLE_SIM_API void ClearFailures(uint8_t slot);

// Messages the module posts become visible to ReceiveCmd only `ms` later.
SABLE_SIM_API void SetReplyDelay(uint8_t slot, uint32_t ms);

// The next `times` ReceiveCmd calls on `slot` that find a message in the mailbox (due or not)
// are held up for `ms` before they take it: a receive that returns only late, with the reply
// that came in meanwhile.
SABLE_SIM_API void StallReceives(uint8_t slot, uint32_t ms, uint32_t times = 1);

// How often `call` was made on `slot`, failed calls included; frames taken by SendCmd (the
// newest 4096 since the last ClearJournal: the journal is a ring, so long runs stay flat).
SABLE_SIM_API uint32_t CallCount(uint8_t slot, DriverCall call);
SABLE_SIM_API std::vector<std::vector<uint8_t>> SentFrames(uint8_t slot);
SABLE_SIM_API void ClearJournal(uint8_t slot);

// The slot's dual-port memory as the host sees it (empty for an empty slot), and a direct write
// that bypasses the firmware hooks.
SABLE_SIM_API std::vector<uint8_t> Dpram(uint8_t slot);
SABLE_SIM_API void PokeDpram(uint8_t slot, uint32_t offset, const std::vector<uint8_t>& bytes);

// The module-name query behind the SDK stand-ins (libHarrowSDK.so, libFellSDK.so).
SABLE_SIM_API uint16_t QueryModuleName(uint8_t slot, char* name);

}  // namespace fieldbus::sim::sable

// The same query as a C export of the driver stand-in, through which the SDK stand-ins reach
// the backplane (on Windows the driver DLL exports only C names).
extern "C" SABLE_SIM_API uint16_t FIELDBUS_CALL SableSim_QueryModuleName(uint8_t slot,
                                                                         char* name) noexcept;
