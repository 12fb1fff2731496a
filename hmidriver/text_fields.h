// Bounded readers for the texts the runtime passes: splitting at a separator and reading
// decimal, hexadecimal and fractional numbers. They never read past the view they are given and
// never fail: a piece without digits reads as 0, a number too large for its type saturates.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fieldbus::calder {

// Calls visit(piece) for each piece of `text` between separators, skipping empty pieces.
template <typename Visit>
void ForEachPiece(std::string_view text, char separator, Visit&& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// Splits `text` at `separator` into `out`, skipping empty pieces (two separators in a row count
// as one). Pieces beyond out.size() are not stored. Returns the number stored.
size_t SplitText(std::string_view text, char separator, std::span<std::string_view> out);

// Leading blanks, an optional sign, decimal digits up to the first other character; saturates
// at the int32_t range.
int32_t ReadDecimal(std::string_view text);

// Leading blanks, then hex digits (either case) up to the first other character; saturates at
// 0xFFFFFFFF.
uint32_t ReadHex(std::string_view text);

// A decimal number with an optional fraction ("62.5"), times 1000, truncated toward zero and
// clamped to 0 .. 0x7FFFFFFF: a bit rate given in kbit/s, in bit/s.
uint32_t ReadThousandths(std::string_view text);

}  // namespace fieldbus::calder
