// A DeviceNet master module (scanner firmware) for the simulated backplane, with the simulated
// DeviceNet slaves on its bus. It answers the command frames of the DeviceNet command set the way
// the module's firmware does, mirrors polled I/O into its dual-port memory and keeps its
// configuration (MAC ID, baud rate, scan list) across firmware restarts, as in its EEPROM.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sable/slot_module.h"

namespace fieldbus::sim::devicenet {

// The parameter length of an error reply; the firmware's error code follows it.
inline constexpr uint16_t kErrorReplyMark = 0xFFFF;

// Firmware error codes (answered as error replies).
inline constexpr uint16_t kErrUnknownCommand = 0x0001;
inline constexpr uint16_t kErrBadLength = 0x0002;
inline constexpr uint16_t kErrBadMacId = 0x0003;
inline constexpr uint16_t kErrBadBaudRate = 0x0004;
inline constexpr uint16_t kErrBadConnectionType = 0x0005;
inline constexpr uint16_t kErrDeviceExists = 0x0006;
inline constexpr uint16_t kErrDeviceUnknown = 0x0007;
inline constexpr uint16_t kErrConnectionExists = 0x0008;
inline constexpr uint16_t kErrConnectionUnknown = 0x0009;
inline constexpr uint16_t kErrDataLength = 0x000A;
inline constexpr uint16_t kErrDeviceRunning = 0x000B;
inline constexpr uint16_t kErrNoService = 0x000C;
inline constexpr uint16_t kErrServicePending = 0x000D;
inline constexpr uint16_t kErrBadFrame = 0x000E;
inline constexpr uint16_t kErrScanListFull = 0x000F;
inline constexpr uint16_t kErrServiceFailed = 0x0010;

// Status words.
inline constexpr uint16_t kMasterOk = 0;
inline constexpr uint16_t kMasterDeviceFault = 0x0001;  // a started device does not exchange I/O
inline constexpr uint16_t kSlaveRunning = 0;
inline constexpr uint16_t kSlaveStopped = 1;
inline constexpr uint16_t kSlaveNoAnswer = 2;
inline constexpr uint16_t kSlaveSizeMismatch = 3;
inline constexpr uint16_t kServiceDone = 0;
inline constexpr uint16_t kServicePending = 1;
inline constexpr uint16_t kServiceFailed = 2;

// Connection types.
inline constexpr uint8_t kPolled = 0x01;
inline constexpr uint8_t kBitStrobe = 0x02;
inline constexpr uint8_t kChangeOfState = 0x04;
inline constexpr uint8_t kCyclic = 0x08;

// Explicit-message services and general status codes of the slaves.
inline constexpr uint8_t kGetAttributeSingle = 0x0E;
inline constexpr uint8_t kSetAttributeSingle = 0x10;
inline constexpr uint8_t kStatusSuccess = 0x00;
inline constexpr uint8_t kStatusServiceNotSupported = 0x08;
inline constexpr uint8_t kStatusAttributeNotSettable = 0x0E;
inline constexpr uint8_t kStatusNotEnoughData = 0x13;
inline constexpr uint8_t kStatusAttributeNotSupported = 0x14;
inline constexpr uint8_t kStatusObjectDoesNotExist = 0x16;

// Dual-port memory layout: input area, output area, each with its host flag as last byte.
inline constexpr uint32_t kDpramSize = 8192;
inline constexpr uint32_t kAreaSize = 3500;
inline constexpr uint32_t kOutputAreaStart = 3500;
inline constexpr uint32_t kInputFlag = kAreaSize - 1;
inline constexpr uint32_t kOutputFlag = kOutputAreaStart + kAreaSize - 1;
inline constexpr uint8_t kFlagHostHolds = 0;
inline constexpr uint8_t kFlagReleased = 255;

// One slave device on the simulated bus.
struct SimulatedSlave {
    SimulatedSlave() { connections[kPolled] = {1, 1}; }
    uint8_t macId = 1;
    uint16_t vendorId = 0x0321;
    uint16_t deviceType = 0x0007;
    uint16_t productCode = 0x0102;
    uint8_t revisionMajor = 1;
    uint8_t revisionMinor = 3;
    uint32_t serialNumber = 0x12345678;
    std::string productName = "Sim IO 8DI/8DO";
    // The I/O connections the slave offers: type -> (input length, output length).
    std::map<uint8_t, std::pair<uint16_t, uint16_t>> connections;
    // When set, the slave answers the master's I/O with its output data plus one per byte as
    // input data; otherwise it produces what SetInputData gave it.
    bool loopback = false;
    bool online = true;
};

class DevicenetMasterModule final : public sable::SlotModule {
  public:
    DevicenetMasterModule();
    ~DevicenetMasterModule() override;

    // --- the bus -------------------------------------------------------------------------
    void AttachSlave(const SimulatedSlave& slave);
    void DetachSlave(uint8_t macId);
    void SetSlaveOnline(uint8_t macId, bool online);
    // The input data a slave produces on one connection (cut or padded to the connection).
    void SetInputData(uint8_t macId, uint8_t type, const std::vector<uint8_t>& data);
    // The output data a slave last consumed on one connection.
    std::vector<uint8_t> ConsumedOutput(uint8_t macId, uint8_t type) const;
    // A slave's attribute (class, instance, attribute) as its objects hold it.
    std::vector<uint8_t> SlaveAttribute(uint8_t macId, uint8_t classId, uint8_t instance,
                                        uint8_t attribute) const;

    // --- the firmware --------------------------------------------------------------------
    // Offsets the module assigned to a scan-list connection within the input and output
    // areas, or nullopt (connections are packed in MAC ID, then type order).
    std::optional<uint32_t> InputOffset(uint8_t macId, uint8_t type) const;
    std::optional<uint32_t> OutputOffset(uint8_t macId, uint8_t type) const;
    // Completion queries report "pending" this many times before a service completes.
    void SetCompletionPolls(unsigned polls);
    // The four version digits, least significant first.
    void SetFirmwareDigits(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
    // Firmware starts and loader runs seen so far.
    unsigned FirmwareStarts() const;
    unsigned LoaderRuns() const;

    // --- faults ----------------------------------------------------------------------------
    // A faulty firmware: the next reply that is not an error reply carries only its first
    // `paramBytes` parameter bytes, and its length field says so.
    void CutNextReply(uint16_t paramBytes);

    // --- SlotModule ------------------------------------------------------------------------
    uint16_t Kind() const override;
    std::string Name() const override;
    uint32_t DpramSize() const override { return kDpramSize; }
    void OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) override;
    void OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) override;
    void OnFirmwareStop() override;
    void OnLoaderProgram() override;
    void AfterHostWrite(uint32_t offset, uint32_t length, sable::ModuleHost& host) override;
    uint8_t CanStatus() const override;

    struct State;

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace fieldbus::sim::devicenet
