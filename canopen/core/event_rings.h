// The seven event rings, shared by all interfaces of a library. Each holds 256 fixed-size
// records; appending to a full ring drops the oldest record, so a ring keeps the newest 255.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>

namespace fieldbus::canopen {

// In the order of their flag bits, 0x40 down to 0x01, which is also the order of the records
// in an event reply and of the event pass.
enum class EventKind : uint8_t {
    BootUp = 0,
    Emcy,
    NmtError,
    MasterReadSdo,
    MasterWriteSdo,
    MasterRemotePdo,
    MasterRxPdo,
};
inline constexpr unsigned kEventKinds = 7;
inline constexpr uint8_t EventFlag(EventKind k) {
    return static_cast<uint8_t>(0x40u >> static_cast<unsigned>(k));
}

// Record size of each ring, interface index byte included.
inline constexpr std::array<uint8_t, kEventKinds> kEventRecordSize = {2, 10, 3, 5, 10, 3, 12};
inline constexpr unsigned kMaxEventRecord = 12;

// The two records of variable size. A master write SDO record is a count c, then c bytes: the
// command specifier, index, sub-index (the header), and c - 4 data bytes, so c is 4 to 8. A
// master Rx PDO record is the COB-ID and a count c (the header), then c data bytes.
inline constexpr unsigned kWriteSdoHeader = 4;
inline constexpr unsigned kMaxWriteSdoCount = 8;
inline constexpr unsigned kRxPdoHeader = 3;

class EventRing {
  public:
    using Record = std::array<uint8_t, kMaxEventRecord>;

    // Appends a record: the interface index, then `bytes` as received (at most record size - 1).
    void Append(uint8_t interfaceIndex, std::span<const uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        Record& r = records_[write_];
        r.fill(0);
        r[0] = interfaceIndex;
        size_t n = bytes.size() < kMaxEventRecord - 1 ? bytes.size() : kMaxEventRecord - 1;
        if (n > 0) std::memcpy(r.data() + 1, bytes.data(), n);
        ++write_;
        if (write_ == read_) ++read_;
    }
    // Takes the oldest record; false when the ring is empty.
    bool Take(Record& out) {
        std::lock_guard<std::mutex> guard(lock_);
        if (read_ == write_) return false;
        out = records_[read_];
        ++read_;
        return true;
    }
    bool Empty() {
        std::lock_guard<std::mutex> guard(lock_);
        return read_ == write_;
    }
    unsigned Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<uint8_t>(write_ - read_);
    }
    void Discard() {
        std::lock_guard<std::mutex> guard(lock_);
        read_ = write_ = 0;
    }

  private:
    std::mutex lock_;
    std::array<Record, 256> records_{};
    uint8_t write_ = 0;  // uint8_t: the indices wrap modulo 256
    uint8_t read_ = 0;
};

}  // namespace fieldbus::canopen
