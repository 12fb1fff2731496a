// The serial build's transport: the USB converter's virtual COM port. Maps COM port numbers to
// interface indices (PortEntry table), opens and closes ports, writes request frames, and runs
// one reader thread per open port that reassembles frames, dispatches them, fires the event
// callbacks and polls the converter for events.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "canopen/core/master_state.h"
#include "canopen/core/transport.h"
#include "platform/os/os.h"
#include "platform/serial/serial_port.h"

namespace fieldbus::canopen {

// At most eight port openings per process; their interface indices are 0 to 7, and 8 marks a
// port that is not open.
inline constexpr uint8_t kMaxPortOpenings = 8;
inline constexpr uint8_t kPortNotOpen = kMaxPortOpenings;
inline constexpr uint32_t kConverterBaud = 921600;

class SerialTransport final : public Transport {
  public:
    SerialTransport();
    ~SerialTransport() override;

    // The state whose dispatcher the readers feed; set once before any port is opened.
    void Attach(MasterState& state) { state_ = &state; }

    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override;
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override;
    Result Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool block) override;

    // kOk, kInvalidPort (0), kTooManyInterfaces (eight openings used up) or kPortOpenFailed.
    Result OpenPort(uint8_t interfaceNo, uint32_t baud);
    void ClosePort(uint8_t interfaceNo);
    bool IsOpen(uint8_t interfaceNo);
    // One write call of one whole frame; kOk, kWriteFailed or kWriteIncomplete.
    Result WritePayload(uint8_t interfaceNo, std::span<const uint8_t> payload);

    void StartReader(uint8_t interfaceNo);
    // Returns once the reader has ended: no frame of that port is dispatched, and no callback
    // fired by it, afterwards.
    void StopReader(uint8_t interfaceNo);
    bool ReaderRunning(uint8_t interfaceNo);

    // Stops every reader and closes every port (library unload).
    void CloseAll();

  private:
    struct PortEntry {
        std::atomic<uint8_t> interfaceIndex{kPortNotOpen};
        std::mutex writeLock;  // serialises writes; guards `port`
        std::unique_ptr<serial::SerialPort> port;
        // The running reader and its own stop flag (guarded by readersLock_). Each reader has
        // a flag of its own, so starting a new reader never revives one that was told to stop.
        std::thread reader;
        std::shared_ptr<std::atomic<bool>> stopReader;
        std::shared_ptr<std::atomic<bool>> readerEnded;  // set when the reader leaves its loop
        os::ModulePin readerPin;  // keeps the library loaded while the reader runs
        uint8_t portNumber = 0;
    };
    // A reader that stopped itself from one of its callbacks; joined once it has ended.
    struct Orphan {
        std::thread thread;
        os::ModulePin pin;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    PortEntry* Entry(uint8_t interfaceNo) {
        return interfaceNo == 0 ? nullptr : &entries_[interfaceNo - 1];
    }
    void ReaderLoop(PortEntry& entry, uint8_t interfaceIndex, const std::atomic<bool>& stop);
    // Joins the readers that stopped themselves: those that have ended, or (`all`) every one.
    void JoinOrphans(bool all);

    MasterState* state_ = nullptr;
    std::array<PortEntry, 256> entries_;
    std::mutex openLock_;     // port openings and the counter
    std::mutex readersLock_;  // every entry's reader and stop flag, and orphans_
    std::vector<Orphan> orphans_;
    bool unloading_ = false;
    uint8_t openedCount_ = 0;  // never decremented: at most eight openings per process
};

}  // namespace fieldbus::canopen
