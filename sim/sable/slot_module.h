// The interface between the Sable stand-in and a simulated slot module (the module's firmware).
// Every module kind (CANopen master, DeviceNet master, power-meter gateway) implements SlotModule
// and is plugged into a slot with InsertModule (sable_control.h); the stand-in supplies the
// mailbox, the interrupt thread, the dual-port memory and the firmware run state around it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#define SABLE_SIM_API __attribute__((visibility("default")))

namespace fieldbus::sim::sable {

// The slot as the module's firmware sees it, for one firmware session: after a stop, restart,
// reset or removal its calls are ignored, so a late answer of an old session never reaches the
// host. Thread-safe. The host handed to OnFirmwareStart may be kept for the session; the one
// handed to the other hooks is valid during the call.
class SABLE_SIM_API ModuleHost {
  public:
    virtual ~ModuleHost();
    // Queues one message for the host's ReceiveCmd (at most SABLE_MAILBOX_SIZE bytes; longer
    // messages are cut) and raises the mailbox interrupt (ReadUserInttType 209).
    virtual void PostMessage(std::span<const uint8_t> message) = 0;
    // Raises an interrupt of another kind; ReadUserInttType reports it once no message waits.
    virtual void RaiseInterrupt(uint8_t kind) = 0;
    // The module's side of the dual-port memory; accesses beyond its end are cut.
    virtual void ReadDpram(uint32_t offset, std::span<uint8_t> out) = 0;
    virtual void WriteDpram(uint32_t offset, std::span<const uint8_t> data) = 0;
};

// One simulated module. The stand-in calls these on the thread of the driver call that causes
// them, never while holding its own lock, so a module may call its ModuleHost from inside them.
// A module guards its own state (driver calls for one slot may come from several threads).
class SABLE_SIM_API SlotModule {
  public:
    virtual ~SlotModule();

    // SABLE_KIND_ code and name (the model code first, at most SABLE_MODULE_NAME_SIZE - 1
    // characters) reported by the platform SDK's module-name query.
    virtual uint16_t Kind() const = 0;
    virtual std::string Name() const = 0;
    // Size of the dual-port memory in bytes (at most 65536: offsets are 16-bit).
    virtual uint32_t DpramSize() const = 0;

    // A command frame from Sable_SendCmd while the firmware runs. The firmware answers through
    // host.PostMessage, at once or later; a frame it does not answer gets nothing.
    virtual void OnCommand(std::span<const uint8_t> frame, ModuleHost& host) = 0;

    // The firmware starts: insertion with running firmware, Sable_RunUserProgram,
    // Sable_HardwareReset. Volatile firmware state starts afresh here.
    virtual void OnFirmwareStart(std::shared_ptr<ModuleHost> /*host*/) {}
    // The firmware stops: control StopFirmware, Sable_Load_Init, a reset, removal.
    virtual void OnFirmwareStop() {}
    // The loader's program step (Sable_Load_RunProgram after Sable_Load_Init).
    virtual void OnLoaderProgram() {}

    // Direct host access to the dual-port memory while the firmware runs: called before the
    // host's read of [offset, offset + length) and after its write, so the firmware can
    // refresh the inputs the host is about to read and consume the outputs it wrote.
    virtual void BeforeHostRead(uint32_t /*offset*/, uint32_t /*length*/, ModuleHost& /*host*/) {}
    virtual void AfterHostWrite(uint32_t /*offset*/, uint32_t /*length*/, ModuleHost& /*host*/) {}

    // The CAN status byte of Sable_Status.
    virtual uint8_t CanStatus() const { return 0; }
};

}  // namespace fieldbus::sim::sable
