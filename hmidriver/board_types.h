// The board kinds the driver knows: BoardTypeTable (the index of a name is its board kind, the
// index range its value kind) and AcceptedNameTable (slot-module kinds that pass header
// validation but are not served).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fieldbus::calder {

inline constexpr size_t kBoardKinds = 48;
inline constexpr size_t kBoardNameSize = 16;

enum class ValueKind : int32_t { None = 0, Integer = 1, Real = 2, Text = 3 };

// Board kinds by their index in BoardTypeTable.
enum class BoardKind : uint8_t {
    KestrelPM = 0,
    Tessel = 16,
    Orrin = 17,
    Marlow = 18,
    Pellam = 19,
    Lorca = 32,
    BrevikD = 33,
    Tamsin = 34,
    TamsinH1 = 35,
    TamsinH2 = 36,
    Vantor2 = 37,
    Vantor4 = 38,
    Kestrel = 39,
};

using BoardNameTable = std::array<std::array<char, kBoardNameSize>, kBoardKinds>;

// 48 names of 16 characters, NUL-padded; entries not listed are empty and never match.
const BoardNameTable& BoardTypeTable();
// 16 names of 16 characters: "SableWPM", "DorvanW", "QuorraW", "SableW".
const std::array<std::array<char, kBoardNameSize>, 16>& AcceptedNameTable();

// The board kind of a name (exact, case-sensitive), or nothing.
std::optional<BoardKind> FindBoardKind(std::string_view name);
bool IsAcceptedName(std::string_view name);
// 0 to 15 real, 16 to 31 integer, 32 to 47 text.
ValueKind ValueKindOf(BoardKind kind);

}  // namespace fieldbus::calder
