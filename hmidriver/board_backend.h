// What the driver does with a board of one kind: open, close, read one item, write one item.
// Results are 0 for success, else the code of the step that failed (a board library's code
// unchanged, or one of the driver's own codes below).
#pragma once

#include <cstdint>

#include "hmidriver/group_values.h"
#include "hmidriver/header_parser.h"
#include "hmidriver/value_text.h"

namespace fieldbus::calder {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kErrUnknownBoard = -1001;
inline constexpr int32_t kErrAddress = -1002;
inline constexpr int32_t kErrArgument = -1003;
inline constexpr int32_t kErrTooManyItems = -1004;
inline constexpr int32_t kErrTooManyBoards = -1005;
inline constexpr int32_t kErrNoValueKind = 33;
inline constexpr int32_t kMeterStatusBase = 500;

// The driver's side of one board, for its back-end.
class BoardHandle {
  public:
    virtual ~BoardHandle() = default;
    // The first open step succeeded: from now on UDrvClose closes the board.
    virtual void Listed() = 0;
    // The back-end closed the board itself: the next access opens it again.
    virtual void ClosedByBoard() = 0;
};

class BoardBackend {
  public:
    virtual ~BoardBackend() = default;
    // UDrvOpen: the driver starts afresh (state kept across boards is forgotten).
    virtual void Restart() {}
    virtual int32_t Open(uint8_t board, const ParameterList& parameters, BoardHandle& handle) = 0;
    virtual void Close(uint8_t board) = 0;
    // Reads the item at `address` into `value`; a back-end may store what it received into the
    // address (the runtime's next address keeps the fields it leaves out).
    virtual int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value,
                         BoardHandle& handle) = 0;
    virtual int32_t Write(uint8_t board, const ParsedAddress& address, ValueWords value) = 0;
};

}  // namespace fieldbus::calder
