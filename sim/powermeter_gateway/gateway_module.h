// A power-meter gateway module for the simulated backplane, with the CAN power meters on its bus.
// It answers the gateway's ten commands (meter-ID list, bit rate, auto-response time and start/
// stop, CAN status, firmware version), keeps the meter-ID list, bit rate and auto-response time
// across firmware restarts (its EEPROM), and keeps the 150-byte record of every listed meter up
// to date in its dual-port memory, never writing a record whose lock byte the host holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/powermeter_gateway/meter_values.h"
#include "sim/sable/slot_module.h"

namespace fieldbus::sim::powermeter {

// The gateway's commands (the DeviceNet command frame: "@", code, "!", length, parameters).
enum class GatewayCommand : uint8_t {
    GetFirmwareVersion = 1,
    SetMeterIds = 2,
    GetMeterIds = 3,
    SetBitRate = 4,
    GetBitRate = 5,
    SetAutoResponseTime = 6,
    GetAutoResponseTime = 7,
    GetCanStatus = 8,
    StartAutoResponse = 9,
    StopAutoResponse = 10,
};

// Firmware error codes (answered as error replies).
inline constexpr uint16_t kErrUnknownCommand = 0x0001;
inline constexpr uint16_t kErrBadLength = 0x0002;
inline constexpr uint16_t kErrBadFrame = 0x0003;
inline constexpr uint16_t kErrTooManyMeters = 0x0004;
inline constexpr uint16_t kErrDuplicateMeter = 0x0005;
inline constexpr uint16_t kErrBadBitRate = 0x0006;
inline constexpr uint16_t kErrBadTime = 0x0007;

// Bit-rate codes of the meter bus: 0 10 kbit/s, 1 20, 2 50, 3 125, 4 250, 5 500, 6 800, 7 1000.
inline constexpr uint8_t kBitRate125k = 3;
inline constexpr uint8_t kLastBitRate = 7;

// Meter status bytes.
inline constexpr uint8_t kMeterAnswers = 0;
inline constexpr uint8_t kMeterSilent = 1;  // listed, but it did not answer the last poll

// CAN status bits.
inline constexpr uint8_t kCanOk = 0;
inline constexpr uint8_t kCanErrorWarning = 0x01;
inline constexpr uint8_t kCanErrorPassive = 0x02;
inline constexpr uint8_t kCanBusOff = 0x04;

// Dual-port memory layout: meter record k at 150 k (36 values, status, 4 spare bytes, lock byte),
// then the list: its count and the meter ID of each record.
inline constexpr uint32_t kDpramSize = 8192;
inline constexpr uint32_t kRecordSize = 150;
inline constexpr uint32_t kMaxMeters = 45;
inline constexpr uint32_t kStatusOffset = 144;
inline constexpr uint32_t kLockOffset = 149;
inline constexpr uint32_t kCountOffset = 6750;
inline constexpr uint32_t kIdListOffset = 6751;
inline constexpr uint8_t kLockHostHolds = 0;
inline constexpr uint8_t kLockReleased = 255;

inline constexpr uint32_t kDefaultAutoResponseMs = 1000;

class PowerMeterGateway final : public sable::SlotModule {
  public:
    PowerMeterGateway();
    ~PowerMeterGateway() override;

    // --- the meter bus ---------------------------------------------------------------------
    // Puts a meter with `readings` on the bus (replacing one with the same ID).
    void AttachMeter(uint8_t meterId, const Readings& readings = BalancedLoad(230, 5, 0.9F));
    void DetachMeter(uint8_t meterId);
    // A meter off the bus does not answer; its record keeps its last values.
    void SetMeterOnline(uint8_t meterId, bool online);
    void SetValue(uint8_t meterId, uint16_t index, float value);
    void SetCanStatus(uint8_t status);

    // --- the firmware ----------------------------------------------------------------------
    // The list as the gateway's EEPROM holds it, as if configured earlier; a running firmware
    // takes it into its memory at once.
    void StoreMeterIds(const std::vector<uint8_t>& ids);
    std::vector<uint8_t> MeterIds() const;
    uint8_t BitRate() const;
    uint32_t AutoResponseTime() const;
    bool AutoResponding() const;
    // One polling cycle now: every listed meter is asked and its record written unless the
    // host holds its lock byte. While auto-response runs the gateway also polls by itself, once
    // an auto-response time has passed, when the host next looks at its memory.
    void RunCycle();
    // The four version digits, least significant first.
    void SetFirmwareDigits(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
    unsigned FirmwareStarts() const;
    unsigned LoaderRuns() const;

    // --- faults ----------------------------------------------------------------------------
    // A silent module takes command frames but never answers them (until cleared).
    void SetSilent(bool silent);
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
    void BeforeHostRead(uint32_t offset, uint32_t length, sable::ModuleHost& host) override;
    uint8_t CanStatus() const override;

    // The gateway as the tools and the backplane setting offer it: meters 1 to 4 (with readings
    // of their own) on its bus and in its list.
    void ConfigureExample();

    struct State;

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace fieldbus::sim::powermeter
