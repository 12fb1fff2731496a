// The USB DeviceNet converter as the host sees it: a pseudo-terminal published at COM port n.
// Its normal firmware answers the identification command (22), the firmware reset (21, no
// answer, volatile state restarts), the debug window (50, 51) and the command into download
// mode (52); every other DeviceNet command goes to the DeviceNet master firmware of the slot
// module emulator (sim/devicenet_module), shared unchanged, with its simulated slaves. In
// download mode it speaks the loader frames: in-download-mode query, firmware information read
// and write, data blocks checked against the size and CRC-16/XMODEM of the written record; after
// the last good block it answers, installs the image and starts the new firmware.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/devicenet_module/devicenet_module.h"
#include "sim/pty/pty_line.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::usb {

using Bytes = std::vector<uint8_t>;

// The four characters the converter answers to the identification command.
inline constexpr std::array<uint8_t, 4> kIdentification = {'U', 'D', 'N', 'M'};

// Loader error codes (error replies of the loader frames).
inline constexpr uint16_t kLoaderErrUnknownCommand = 0x0101;
inline constexpr uint16_t kLoaderErrBadLength = 0x0102;
inline constexpr uint16_t kLoaderErrNoInfo = 0x0103;    // a data block before the record
inline constexpr uint16_t kLoaderErrSequence = 0x0104;  // block number not the next one
inline constexpr uint16_t kLoaderErrSize = 0x0105;      // more data than the record's size
inline constexpr uint16_t kLoaderErrCrc = 0x0106;       // whole image, wrong CRC: discarded
inline constexpr uint16_t kLoaderErrFrameTooLong = 0x0107;

inline constexpr uint32_t kMaxLoaderParams = 1490;   // the loader's receive buffer
inline constexpr uint32_t kMaxImageSize = 1u << 20;  // the converter's flash
inline constexpr size_t kDebugWords = 256;
// The host's frames the converter keeps for TakeRequests: the newest this many (a ring, so a
// converter that serves a long session stays at constant memory).
inline constexpr size_t kRequestLogFrames = 4096;

// The firmware information record (loader commands 2 and 3).
struct FirmwareInfo {
    std::array<char, 12> name{};
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint16_t crc = 0;
    uint32_t size = 0;
    bool operator==(const FirmwareInfo&) const = default;
};

// The CRC-16/XMODEM the loader checks an image with (bit by bit, as the firmware computes it).
uint16_t Crc16Xmodem(const uint8_t* data, size_t length);

// Faults on the line, touching the replies of the normal firmware and of the loader.
struct LineFaults {
    bool silent = false;           // takes in everything, answers nothing
    uint32_t dropReplies = 0;      // the next N replies are never sent
    uint32_t replyDelayMs = 0;     // replies leave this much later (real time)
    int truncateNextReplyTo = -1;  // the next reply is cut to this many bytes
    Bytes replaceNextReply;        // sent instead of the next reply (when not empty)
};

struct UsbConverterOptions {
    unsigned portNumber = 1;
    // Another identification makes a device that is not a converter.
    std::array<uint8_t, 4> identification = kIdentification;
    bool startInLoader = false;
    FirmwareInfo installed = {
        {'D', 'N', 'E', 'T', '-', 'U', 'S', 'B', ' ', '1', '.', '0'}, 24, 3, 18, 9, 30, 0, 0, 0};
    // A partial frame from the host is dropped after this much silence.
    uint32_t interByteTimeoutMs = 100;
};

class UsbConverter {
  public:
    explicit UsbConverter(UsbConverterOptions options = {});
    ~UsbConverter();
    UsbConverter(const UsbConverter&) = delete;
    UsbConverter& operator=(const UsbConverter&) = delete;

    // Publishes the line at os::ComPortPath(port) and starts serving it.
    bool Start(std::string* error = nullptr);
    void Stop();
    // Pulls the plug: the symlink goes, the line hangs up; reads and writes fail from then on.
    void Unplug();
    const std::string& PortPath() const { return line_.PortPath(); }

    // The DeviceNet master firmware and its bus (thread-safe on its own).
    fieldbus::sim::devicenet::DevicenetMasterModule& Module() { return *module_; }

    void SetFaults(LineFaults faults);
    bool InLoader() const;
    FirmwareInfo Installed() const;
    Bytes InstalledImage() const;
    unsigned Downloads() const;
    unsigned FirmwareStarts() const;
    void SetDebugWord(size_t index, uint16_t value);
    // The frames the host sent since the last call, oldest first: at most the newest
    // kRequestLogFrames.
    std::vector<Bytes> TakeRequests();

  private:
    class Host;
    struct Pending {
        uint64_t dueMs;
        Bytes bytes;
    };

    template <typename T>
    T Locked(const T& field) const {
        std::lock_guard guard(mutex_);
        return field;
    }
    void StopServing();
    void Serve();
    void Parse(uint64_t now);
    bool TakeCommandFrame(Bytes& frame);
    bool TakeLoaderFrame(Bytes& frame, uint64_t now);
    void OnCommand(const Bytes& frame, uint64_t now);
    void OnLoader(const Bytes& frame, uint64_t now);
    void StartFirmware();
    void Reply(Bytes reply, uint64_t now);
    void LoaderReply(uint8_t command, const Bytes& params, uint64_t now);
    void LoaderError(uint8_t command, uint16_t code, uint64_t now);
    void Flush(uint64_t now);

    UsbConverterOptions options_;
    std::shared_ptr<fieldbus::sim::devicenet::DevicenetMasterModule> module_;
    std::shared_ptr<Host> host_;
    sim::PtyLine line_;
    int wake_ = -1;

    mutable std::mutex mutex_;  // guards everything below
    LineFaults faults_;
    bool loader_ = false;
    FirmwareInfo installed_;
    Bytes image_;
    bool haveRecord_ = false;
    FirmwareInfo record_;
    Bytes received_;
    uint16_t nextBlock_ = 0;
    unsigned downloads_ = 0;
    unsigned starts_ = 0;
    std::array<uint16_t, kDebugWords> debug_{};
    uint16_t debugCount_ = 0;
    bool debugEnabled_ = false;
    Bytes input_;
    uint64_t lastInputMs_ = 0;
    std::deque<Pending> pending_;
    Bytes out_;
    BoundedLog<Bytes> requests_{kRequestLogFrames};

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace fieldbus::sim::usb
