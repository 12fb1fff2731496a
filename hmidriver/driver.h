// The driver's whole state and its nine operations, as the runtime calls them: the parsed header
// and address, the opened boards, the group values and one back-end per board kind. One instance
// lives in the deliverable; tests make their own over fake libraries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "hmidriver/backends.h"
#include "hmidriver/board_backend.h"
#include "hmidriver/group_values.h"
#include "hmidriver/header_parser.h"
#include "hmidriver/libraries.h"
#include "hmidriver/open_boards.h"

namespace fieldbus::calder {

inline constexpr char kVersionText[] = "v1.02 (Varnholt CAN Series Driver)";
inline constexpr char kDefaultHeader[] = "KestrelPM:15";
inline constexpr char kDefaultAddress[] = "1:0:0";

class Driver {
  public:
    explicit Driver(const Libraries& libraries);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Each returns 0 or the failure code; the exports turn that into 1 / 0 and the error value.
    void Open(char* version);
    void Close();
    ValueKind GetType(std::string_view header) const;
    // Whether the header's board-type name is known or accepted.
    bool IsValidHeaderName(std::string_view header) const;
    int32_t ReadGroupStart(std::string_view header, std::span<const char* const> addresses);
    int32_t ReadGroupFinish(std::span<uint8_t> records);
    int32_t WriteItemStart(std::string_view header, std::string_view address,
                           const uint8_t* record);

    const ParsedHeader& Header() const { return header_; }
    const ParsedAddress& Address() const { return address_; }
    const OpenBoards& Boards() const { return boards_; }
    const GroupValues& Values() const { return values_; }

  private:
    class Handle;

    // Parses the header and opens its board when it is not open.
    int32_t PrepareBoard(std::string_view header, BoardBackend*& backend);
    BoardBackend* BackendOf(BoardKind kind) const;

    Libraries libraries_;
    SharedCanopenState canopenState_;
    std::array<std::unique_ptr<BoardBackend>, kBoardKinds> backends_;
    ParsedHeader header_;
    ParsedAddress address_;
    OpenBoards boards_;
    GroupValues values_;
};

}  // namespace fieldbus::calder
