// The USB-to-CAN converter as the host sees it: a pseudo-terminal published at the path of COM
// port n (os::ComPortPath(n), a symlink to the pty's slave side), speaking the serial framing
// (0x3A, length, payload) both ways, with the CANopen firmware model behind it in answer-on-poll
// mode. One thread serves the pty; the test or tool drives the world through World() and
// injects line faults through SetFaults(), Unplug() and Inject*().
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/canopen/firmware.h"
#include "sim/canopen/framing.h"
#include "sim/pty/pty_line.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::canopen {

// Virtual time for a converter: it stands still until the test moves it.
class ManualClock {
  public:
    uint64_t Now() const { return now_.load(); }
    void Advance(uint64_t ms) { now_.fetch_add(ms); }

  private:
    std::atomic<uint64_t> now_{0};
};

// Faults on the line. They touch the replies selected by `onlyCode` (the command code in byte
// 0 without bit 7; -1: every reply except event replies, which a host polls for all the time).
struct FaultPlan {
    int onlyCode = -1;
    uint32_t dropReplies = 0;     // the next N selected replies are never sent
    uint32_t delayMs = 0;         // selected replies leave this much later (firmware clock)
    std::vector<size_t> splitAt;  // selected frames are written in pieces cut at these offsets
    uint32_t splitPauseMs = 5;    // real time between the pieces, so the host reads them apart
    Bytes garbageBefore;          // bytes written in front of every selected frame
    bool silent = false;          // the converter takes in everything and answers nothing
    int unplugOnRequest = -1;     // when a request with this command code arrives, the pty is
                                  // closed (unplugged) before anything is answered
};

inline constexpr size_t kWireLogRecords = 16384;

struct WireRecord {
    bool fromHost = false;
    uint64_t timeMs = 0;  // firmware clock
    Bytes payload;
};

struct ConverterOptions {
    unsigned portNumber = 1;
    FirmwareConfig firmware;
    // Virtual time for the firmware and for reply delays; nullptr: real time since Start().
    ManualClock* clock = nullptr;
    // Also log event polls and event replies without events (hundreds per second otherwise).
    bool logEventTraffic = false;
    // A partly received frame is dropped after this much silence on the line (real time).
    uint32_t interByteTimeoutMs = 100;
};

class PtyConverter {
  public:
    explicit PtyConverter(ConverterOptions options = {});
    ~PtyConverter();
    PtyConverter(const PtyConverter&) = delete;
    PtyConverter& operator=(const PtyConverter&) = delete;

    // Opens the pty, publishes it at os::ComPortPath(port) and starts serving. Refuses (false,
    // with the reason) when FIELDBUS_COM_PATTERN is unset, so nothing is ever created in /dev,
    // and when something other than a symlink stands at the path.
    bool Start(std::string* error = nullptr);
    // Stops the thread, closes the pty and removes the symlink. Safe to call twice.
    void Stop();

    unsigned PortNumber() const { return options_.portNumber; }
    const std::string& PortPath() const { return portPath_; }
    const std::string& DevicePath() const { return devicePath_; }

    // Exclusive access to the firmware and its network while the handle lives.
    class World {
      public:
        CanopenFirmware* operator->() const { return firmware_; }
        CanopenFirmware& operator*() const { return *firmware_; }

      private:
        friend class PtyConverter;
        World(std::mutex& m, CanopenFirmware* f) : lock_(m), firmware_(f) {}
        std::unique_lock<std::mutex> lock_;
        CanopenFirmware* firmware_;
    };
    World Firmware() { return World(mutex_, &firmware_); }

    void SetFaults(FaultPlan plan);
    // Pulls the plug now: the pty is closed and the symlink removed; the host's reads and
    // writes fail from then on.
    void Unplug();
    bool Unplugged() const { return unplugged_.load(); }
    // Writes these payloads' frames (or raw bytes) to the host in one write, as the firmware
    // never would on its own: for tests of the host's frame handling.
    void InjectFrames(const std::vector<Bytes>& payloads);
    void InjectBytes(ByteView bytes);

    // Requests received and replies sent since the last call, oldest first: at most the newest
    // kWireLogRecords (the log is a ring, so long sessions stay at constant memory).
    std::vector<WireRecord> TakeLog();
    // The line speed (bit/s) the host set on its COM port; 0 while the line is down.
    uint32_t HostLineSpeed();

  private:
    struct Unit {
        std::vector<Bytes> pieces;
        size_t next = 0;
        uint32_t pauseMs = 0;
        uint64_t dueMs = 0;        // firmware clock: when the first piece may go
        uint64_t nextPieceAt = 0;  // real time: when the next piece may go
    };

    void Serve();
    uint64_t FirmwareNow() const;
    void OnPayload(ByteView payload, uint64_t now);
    void QueueReply(Bytes reply, uint64_t now);
    void Log(bool fromHost, ByteView payload, uint64_t now);
    void Flush(uint64_t now);
    void CloseLine();
    void Wake();

    ConverterOptions options_;
    CanopenFirmware firmware_;
    std::string portPath_;
    std::string devicePath_;

    std::mutex mutex_;  // guards everything below and the firmware
    PtyLine line_;      // the pty (its slave side held open) and its published symlink
    int master_ = -1;   // line_'s master side while the line is up, else -1
    int wake_ = -1;
    FrameAssembler assembler_;
    uint64_t lastInputRealMs_ = 0;
    FaultPlan faults_;
    std::deque<Unit> delayed_;
    std::deque<Unit> queue_;
    Bytes out_;
    BoundedLog<WireRecord> log_{kWireLogRecords};
    uint64_t startRealMs_ = 0;

    std::atomic<bool> stop_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<uint64_t> turns_{0};  // loop turns of the serving thread
    std::thread thread_;
};

// A private folder for COM-port symlinks, named in FIELDBUS_COM_PATTERN ("<dir>/COM%d") while
// the object lives: tests and the stand-alone program use it so that the host library finds the
// converter without touching /dev. The previous value of the variable comes back afterwards and
// the folder is removed with everything in it.
class ComPatternFolder {
  public:
    ComPatternFolder();
    ~ComPatternFolder();
    ComPatternFolder(const ComPatternFolder&) = delete;
    ComPatternFolder& operator=(const ComPatternFolder&) = delete;
    bool Ok() const { return !folder_.empty(); }
    const std::string& Folder() const { return folder_; }
    std::string Pattern() const { return folder_ + "/COM%d"; }

  private:
    std::string folder_;
    std::optional<std::string> previous_;
};

}  // namespace fieldbus::sim::canopen
