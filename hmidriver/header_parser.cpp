#include "hmidriver/header_parser.h"

#include "hmidriver/text_fields.h"

namespace fieldbus::calder {

namespace {

constexpr size_t kHeaderTokens = 4;
constexpr size_t kAddressTokens = 5;
constexpr size_t kRawHexCharacters = 4;

int32_t ParameterEntry(std::string_view piece) {
    const size_t h = piece.find('h');
    if (h != std::string_view::npos) {
        const uint32_t value =
            ReadHex(piece.substr(0, h < kRawHexCharacters ? h : kRawHexCharacters));
        return static_cast<int32_t>(kRawFlag | value);
    }
    if (piece.find('f') != std::string_view::npos)
        return static_cast<int32_t>(kRawFlag | ReadThousandths(piece));
    const int32_t index = ReadDecimal(piece);
    return index < 0 || index > kMaxBitRateIndex ? kMaxBitRateIndex : index;
}

}  // namespace

uint32_t BitRateOf(int32_t entry) {
    if (IsRaw(entry)) return RawValue(entry);
    return entry >= 0 && entry <= kMaxBitRateIndex ? kBitRateTable[static_cast<size_t>(entry)] : 0;
}

void ParameterList::Reset() {
    entries.fill(0);
    count = 0;
    acceptanceCodes.fill(0);
    acceptanceMasks.fill(0xFFFFFFFFu);
}

std::string_view BoundedText(const char* text, size_t limit) {
    if (text == nullptr) return {};
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return {text, length};
}

std::string_view BoardTypeName(std::string_view header) {
    return header.substr(0, header.find(':'));
}

void ParseParameters(std::string_view token, ParameterList& parameters) {
    parameters.Reset();
    size_t count = 0;
    ForEachPiece(token, '_', [&](std::string_view piece) {
        if (count < kMaxParameters) parameters.entries[count++] = ParameterEntry(piece);
    });
    parameters.count = static_cast<uint8_t>(count);
}

void ParseFilters(std::string_view token, ParameterList& parameters) {
    size_t port = 0;
    ForEachPiece(token, '_', [&](std::string_view group) {
        if (port >= kMaxParameters) return;
        bool first = true;
        ForEachPiece(group, 'h', [&](std::string_view piece) {
            if (first)
                parameters.acceptanceCodes[port] = ReadHex(piece);
            else
                parameters.acceptanceMasks[port] = ReadHex(piece);
            first = false;
        });
        ++port;
    });
}

bool ParseHeader(std::string_view header, const OpenBoards& open, ParsedHeader& parsed) {
    std::array<std::string_view, kHeaderTokens> tokens;
    const size_t count = SplitText(header, ':', tokens);
    const auto kind = count > 0 ? FindBoardKind(tokens[0]) : std::nullopt;
    if (!kind) {
        parsed.kind = BoardKind::KestrelPM;
        parsed.valueKind = ValueKind::Real;
        return false;
    }
    parsed.kind = *kind;
    parsed.valueKind = ValueKindOf(*kind);
    if (count > 1) parsed.board = static_cast<uint8_t>(ReadDecimal(tokens[1]));
    if (open.IsOpen(parsed.Id())) return true;
    if (count > 2) ParseParameters(tokens[2], parsed.parameters);
    if (count > 3) ParseFilters(tokens[3], parsed.parameters);
    return true;
}

void ParseAddress(std::string_view address, ParsedAddress& parsed) {
    std::array<std::string_view, kAddressTokens> tokens;
    const size_t count = SplitText(address, ':', tokens);
    if (count > 0) parsed.f1 = static_cast<uint8_t>(ReadDecimal(tokens[0]));
    if (count > 1) parsed.f2 = ReadHex(tokens[1]);
    if (count > 2) parsed.f3 = static_cast<uint8_t>(ReadDecimal(tokens[2]));
    if (count > 3) parsed.f4 = static_cast<uint8_t>(ReadDecimal(tokens[3]));
    parsed.f5 = count > 4 ? static_cast<uint8_t>(ReadDecimal(tokens[4])) : 0;
}

}  // namespace fieldbus::calder
