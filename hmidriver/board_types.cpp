#include "hmidriver/board_types.h"

#include <cstring>

namespace fieldbus::calder {

namespace {

template <size_t N>
constexpr std::array<char, kBoardNameSize> Name(const char (&text)[N]) {
    static_assert(N <= kBoardNameSize, "a board name has at most 15 characters");
    std::array<char, kBoardNameSize> name{};
    for (size_t i = 0; i + 1 < N; ++i) name[i] = text[i];
    return name;
}

constexpr BoardNameTable MakeBoardTypeTable() {
    BoardNameTable table{};
    table[static_cast<size_t>(BoardKind::KestrelPM)] = Name("KestrelPM");
    table[static_cast<size_t>(BoardKind::Tessel)] = Name("Tessel");
    table[static_cast<size_t>(BoardKind::Orrin)] = Name("Orrin");
    table[static_cast<size_t>(BoardKind::Marlow)] = Name("Marlow");
    table[static_cast<size_t>(BoardKind::Pellam)] = Name("Pellam");
    table[static_cast<size_t>(BoardKind::Lorca)] = Name("Lorca");
    table[static_cast<size_t>(BoardKind::BrevikD)] = Name("BrevikD");
    table[static_cast<size_t>(BoardKind::Tamsin)] = Name("Tamsin");
    table[static_cast<size_t>(BoardKind::TamsinH1)] = Name("TamsinH1");
    table[static_cast<size_t>(BoardKind::TamsinH2)] = Name("TamsinH2");
    table[static_cast<size_t>(BoardKind::Vantor2)] = Name("Vantor2");
    table[static_cast<size_t>(BoardKind::Vantor4)] = Name("Vantor4");
    table[static_cast<size_t>(BoardKind::Kestrel)] = Name("Kestrel");
    return table;
}

constexpr BoardNameTable kBoardTypeTable = MakeBoardTypeTable();
constexpr std::array<std::array<char, kBoardNameSize>, 16> kAcceptedNameTable = {
    Name("SableWPM"), Name("DorvanW"), Name("QuorraW"), Name("SableW")};

// An entry matches a name of the same characters; an empty entry matches nothing.
bool Matches(const std::array<char, kBoardNameSize>& entry, std::string_view name) {
    const std::string_view text(entry.data(), strnlen(entry.data(), entry.size()));
    return !text.empty() && text == name;
}

}  // namespace

const BoardNameTable& BoardTypeTable() {
    return kBoardTypeTable;
}

const std::array<std::array<char, kBoardNameSize>, 16>& AcceptedNameTable() {
    return kAcceptedNameTable;
}

std::optional<BoardKind> FindBoardKind(std::string_view name) {
    for (size_t i = 0; i < kBoardTypeTable.size(); ++i)
        if (Matches(kBoardTypeTable[i], name)) return static_cast<BoardKind>(i);
    return std::nullopt;
}

bool IsAcceptedName(std::string_view name) {
    for (const auto& entry : kAcceptedNameTable)
        if (Matches(entry, name)) return true;
    return false;
}

ValueKind ValueKindOf(BoardKind kind) {
    const auto index = static_cast<size_t>(kind);
    if (index < 16) return ValueKind::Real;
    if (index < 32) return ValueKind::Integer;
    return ValueKind::Text;
}

}  // namespace fieldbus::calder
