// The CANopen master module for the simulated backplane: the CANopen firmware model of
// sim/canopen in push mode behind the module's mailbox and dual-port memory.
//
// Mailbox: every request is acknowledged by a one-byte message, then the firmware's replies
// are pushed unasked as the commands finish (a slow command first answers busy, status 40).
// Network events are handed over in the event area, the last data of every received PDO in
// the PDO area, and the module announces which PDO record holds which COB-ID with a PDO record
// map message (code 0x28) whenever that assignment changes. A serving thread moves the
// firmware on in real time while the firmware runs.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/canopen/firmware.h"
#include "sim/sable/slot_module.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::canopen {

// The module's dual-port memory.
namespace module_dpram {
inline constexpr uint32_t kSize = 8192;
// PDO area: busy byte, request byte, then 11-byte records from offset 2.
inline constexpr uint32_t kPdoAreaBusy = 0;
inline constexpr uint32_t kPdoAreaRequest = 1;
inline constexpr uint32_t kFirstPdoRecord = 2;
inline constexpr uint32_t kPdoRecordSize = 11;
// At most this many records: one map message (512-byte mailbox buffer) names them all.
inline constexpr uint16_t kMaxPdoRecords = 254;
// Event area.
inline constexpr uint32_t kEventBusy = 6000;
inline constexpr uint32_t kEventRequest = 6001;
inline constexpr uint32_t kEventFlags = 6002;
inline constexpr uint32_t kEventLength = 6003;
inline constexpr uint32_t kEventRecords = 6004;
}  // namespace module_dpram

// The requests the module keeps for TakeRequests: the newest this many (a ring, so a module that
// serves a long session stays at constant memory).
inline constexpr size_t kRequestLogFrames = 4096;

// The one-byte acknowledgement of every request, and the code of the PDO record map message.
inline constexpr uint8_t kAcknowledgement = 0x06;
inline constexpr uint8_t kPdoRecordMapCode = 0x28;

// Misbehaviour of the module's mailbox.
struct MailboxFaults {
    bool acknowledge = true;  // false: requests are taken but never acknowledged
    uint32_t ackDelayMs = 0;  // the acknowledgement comes this much later
    bool answer = true;       // false: requests are acknowledged, but no reply ever comes
    int dropCode = -1;        // the next `dropReplies` replies of this command code are lost
    uint32_t dropReplies = 0;
};

class CanopenSlotModule final : public sim::sable::SlotModule {
  public:
    // The firmware runs in push mode whatever `config` says; busy answers are on by default.
    explicit CanopenSlotModule(FirmwareConfig config = DefaultConfig());
    ~CanopenSlotModule() override;
    static FirmwareConfig DefaultConfig();

    // Exclusive access to the firmware and its network while the handle lives. Do not call the
    // module's other methods while holding it.
    class World {
      public:
        CanopenFirmware* operator->() const { return firmware_; }
        CanopenFirmware& operator*() const { return *firmware_; }

      private:
        friend class CanopenSlotModule;
        World(std::mutex& m, CanopenFirmware* f) : lock_(m), firmware_(f) {}
        std::unique_lock<std::mutex> lock_;
        CanopenFirmware* firmware_;
    };
    World Firmware() { return World(mutex_, &firmware_); }

    void SetFaults(MailboxFaults faults);
    // The module keeps the event area's busy byte set (it never hands events over meanwhile).
    void HoldEventAreaBusy(bool busy);
    // The module keeps the busy byte of the record that holds `cobId` set.
    void HoldPdoRecordBusy(uint16_t cobId, bool busy);
    // No PDO record map message goes out any more (the records are still kept).
    void SuppressPdoRecordMaps(bool suppress);

    // Posts a message to the host as the firmware never would on its own (for tests of the
    // host's message handling); nothing while the firmware is stopped.
    void InjectMessage(const Bytes& message);
    // Raises an interrupt of another kind than the waiting-message one (ReadUserInttType reports
    // it once no message waits); nothing while the firmware is stopped.
    void RaiseInterrupt(uint8_t kind);
    // Requests that arrived while an earlier request's acknowledgement was still owed.
    uint32_t OverlappingRequests() const;

    // Requests taken from the mailbox since the last call, oldest first: at most the newest
    // kRequestLogFrames.
    std::vector<Bytes> TakeRequests();
    // The record number that holds `cobId`, if any.
    std::optional<uint16_t> RecordOf(uint16_t cobId);
    uint32_t FirmwareStarts() const { return starts_.load(); }

    // --- SlotModule ----------------------------------------------------------------------
    uint16_t Kind() const override;
    std::string Name() const override;
    uint32_t DpramSize() const override { return module_dpram::kSize; }
    void OnCommand(std::span<const uint8_t> frame, sim::sable::ModuleHost& host) override;
    void OnFirmwareStart(std::shared_ptr<sim::sable::ModuleHost> host) override;
    void OnFirmwareStop() override;
    uint8_t CanStatus() const override;

  private:
    struct DelayedAck {
        uint64_t dueMs;
    };
    void Serve();
    void StopServing();
    uint64_t NowMs() const;
    // These run under mutex_ with the session's host.
    void Post(sim::sable::ModuleHost& host, const std::vector<Bytes>& replies);
    void ServeEventArea(sim::sable::ModuleHost& host);
    void ServePdoArea(sim::sable::ModuleHost& host);

    mutable std::mutex mutex_;
    CanopenFirmware firmware_;
    MailboxFaults faults_;
    bool holdEventBusy_ = false;
    std::set<uint16_t> busyCobIds_;
    bool suppressMaps_ = false;
    BoundedLog<Bytes> requests_{kRequestLogFrames};
    std::vector<uint64_t> delayedAcks_;
    uint32_t unacknowledged_ = 0;  // requests whose acknowledgement has not been posted
    uint32_t overlapping_ = 0;
    std::vector<uint16_t> records_;         // COB-ID of each PDO record
    std::map<uint16_t, Bytes> recordData_;  // data last written into each record, by COB-ID
    std::shared_ptr<sim::sable::ModuleHost> host_;
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    std::atomic<uint32_t> starts_{0};

    std::mutex threadMutex_;  // guards the serving thread's start and stop
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace fieldbus::sim::canopen
