// A journal of fixed capacity for the simulated world: once full, each new record replaces the
// oldest, so an emulator that runs for hours keeps the same memory as one that ran for seconds.
// Not thread-safe: its owner guards it with its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fieldbus::sim {

template <typename T>
class BoundedLog {
  public:
    explicit BoundedLog(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void Push(T record) {
        if (records_.size() < capacity_) {
            records_.push_back(std::move(record));
            return;
        }
        // Full: the oldest record's place is reused (a vector record keeps its buffer).
        records_[oldest_] = std::move(record);
        oldest_ = (oldest_ + 1) % capacity_;
        ++dropped_;
    }
    // The records held, oldest first.
    std::vector<T> Snapshot() const {
        std::vector<T> out;
        out.reserve(records_.size());
        for (size_t i = 0; i < records_.size(); ++i)
            out.push_back(records_[(oldest_ + i) % records_.size()]);
        return out;
    }
    // The records held, oldest first, and the log emptied.
    std::vector<T> Take() {
        std::vector<T> out = Snapshot();
        Clear();
        return out;
    }
    void Clear() {
        records_.clear();
        oldest_ = 0;
    }
    size_t Size() const { return records_.size(); }
    size_t Capacity() const { return capacity_; }
    // Records replaced by newer ones since the log was made.
    uint64_t Dropped() const { return dropped_; }

  private:
    size_t capacity_;
    std::vector<T> records_;
    size_t oldest_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace fieldbus::sim
