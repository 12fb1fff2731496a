// The boards opened since UDrvOpen: an opened flag per (board kind, board number) and the list of
// boards in the order in which they were opened, which UDrvClose walks.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "hmidriver/board_types.h"

namespace fieldbus::calder {

inline constexpr size_t kMaxListedBoards = 256;

struct BoardId {
    BoardKind kind = BoardKind::KestrelPM;
    uint8_t board = 0;
    bool operator==(const BoardId&) const = default;
};

class OpenBoards {
  public:
    void Clear();

    bool IsOpen(BoardId id) const { return opened_[Bit(id)]; }
    void SetOpen(BoardId id, bool open) { opened_[Bit(id)] = open; }

    // Appends the board unless it is listed already. False when the list is full.
    bool Append(BoardId id);
    bool IsListed(BoardId id) const;
    // Whether a board can still be opened: it is listed, or the list has room.
    bool CanList(BoardId id) const { return IsListed(id) || count_ < kMaxListedBoards; }

    size_t Count() const { return count_; }
    BoardId At(size_t i) const { return list_[i]; }

  private:
    static size_t Bit(BoardId id) { return static_cast<size_t>(id.kind) * 256 + id.board; }

    std::bitset<kBoardKinds * 256> opened_;
    std::array<BoardId, kMaxListedBoards> list_{};
    size_t count_ = 0;
};

}  // namespace fieldbus::calder
