// One flag per (board number, 16-bit key): the CANopen nodes added and PDOs installed. The bits
// are allocated zeroed once (pages the system hands out untouched until a board uses them), and
// Clear resets only the boards that set a flag.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fieldbus::calder {

class KeyFlags {
  public:
    KeyFlags() : bits_(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t))), &std::free) {
        if (bits_ == nullptr) throw std::bad_alloc();
    }

    bool Test(uint8_t board, uint16_t key) const {
        return (bits_[Word(board, key)] >> (key % 64)) & 1u;
    }
    void Set(uint8_t board, uint16_t key) {
        bits_[Word(board, key)] |= uint64_t{1} << (key % 64);
        touched_.set(board);
    }
    void Clear() {
        for (size_t board = 0; board < kBoards; ++board) {
            if (!touched_.test(board)) continue;
            for (size_t w = 0; w < kWordsPerBoard; ++w) bits_[board * kWordsPerBoard + w] = 0;
        }
        touched_.reset();
    }

  private:
    static constexpr size_t kBoards = 256;
    static constexpr size_t kWordsPerBoard = 65536 / 64;
    static constexpr size_t kWords = kBoards * kWordsPerBoard;
    static size_t Word(uint8_t board, uint16_t key) { return board * kWordsPerBoard + key / 64; }

    std::unique_ptr<uint64_t[], decltype(&std::free)> bits_;
    std::bitset<kBoards> touched_;
};

}  // namespace fieldbus::calder
