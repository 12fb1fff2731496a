// libFuzzer target: arbitrary runtime texts for the HMI driver. The input's lines are a header, an
// address, a written value text and a line a serial converter answers; the driver parses them,
// opens the board and reads and writes the item over board libraries that always succeed and
// fill every output buffer to its documented size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hmidriver/ascii_can_frame.h"
#include "hmidriver/driver.h"
#include "hmidriver/header_parser.h"
#include "hmidriver/value_text.h"

namespace {

using namespace fieldbus::calder;

// Global because SpLine has no context parameter through which the text could reach it; each input
// sets it before the driver is called.
std::string g_line;  // what the serial converter answers

// Stands in for calls whose one argument is a byte; the same function fills such entries in
// several library tables.
uint16_t FIELDBUS_CALL Ok1(uint8_t) {
    return 0;
}
// Writes the full 513 bytes whatever the item asked for, so a caller's buffer that is smaller gets
// overrun where a sanitizer can see it.
uint16_t FIELDBUS_CALL DnRead(uint8_t, uint8_t, uint8_t, uint16_t* n, uint8_t* d) {
    std::memset(d, 0x5A, 513);
    *n = 513;
    return 0;
}
// Reads each of the n announced bytes; the volatile sink keeps the compiler from dropping the
// loads, so a length beyond the caller's buffer becomes a real out-of-bounds read.
uint16_t FIELDBUS_CALL DnWrite(uint8_t, uint8_t, uint8_t, uint16_t n, const uint8_t* d) {
    volatile uint8_t sink = 0;
    for (uint16_t i = 0; i < n; ++i) sink = sink + d[i];
    return 0;
}
uint16_t FIELDBUS_CALL CoInit(uint8_t, uint8_t, uint8_t, uint8_t) {
    return 0;
}
uint16_t FIELDBUS_CALL CoAdd(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t) {
    return 0;
}
uint16_t FIELDBUS_CALL CoNmt(uint8_t, uint8_t, uint8_t, uint8_t) {
    return 0;
}
uint16_t FIELDBUS_CALL CoSdoRead(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t* n, uint8_t* d,
                                 uint8_t) {
    std::memset(d, 0xA5, 1023);
    *n = 1023;
    return 0;
}
uint16_t FIELDBUS_CALL CoSdoWrite(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t n, const uint8_t* d,
                                  uint16_t* rn, uint8_t* r, uint8_t) {
    // Longer data is refused before d is touched. An accepted write reports a 248-byte reply even
    // when n is smaller, so the reply buffer can't be sized from the data sent.
    if (n > 248) return 1;
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < n; ++i) sink = sink + d[i];
    std::memset(r, 0, 248);
    *rn = 248;
    return 0;
}
uint16_t FIELDBUS_CALL CoPdoWrite(uint8_t, uint16_t, uint8_t, uint8_t n, const uint8_t* d,
                                  uint8_t) {
    if (n > 8) return 1;
    volatile uint8_t sink = 0;
    for (uint8_t i = 0; i < n; ++i) sink = sink + d[i];
    return 0;
}
uint16_t FIELDBUS_CALL CoPdoRemote(uint8_t, uint16_t, uint8_t* n, uint8_t* d, uint8_t) {
    std::memset(d, 0x33, 8);
    *n = 8;
    return 0;
}
uint16_t FIELDBUS_CALL CoInstall(uint8_t, uint8_t, uint16_t, uint8_t, uint16_t, uint8_t, uint16_t,
                                 uint8_t count, const uint32_t* e, uint8_t) {
    // Accepts exactly one non-zero mapping entry; the count is tested first, so e[0] isn't read
    // when the list is empty.
    return count == 1 && e[0] != 0 ? 0 : 1;
}
uint16_t FIELDBUS_CALL SpOpen(uint8_t, uint32_t, uint8_t, uint8_t, uint8_t) {
    return 0;
}
uint16_t FIELDBUS_CALL SpSend(uint8_t, const uint8_t* d, uint32_t n) {
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < n; ++i) sink = sink + d[i];
    return 0;
}
uint16_t FIELDBUS_CALL SpLine(uint8_t, char* buffer, uint32_t, uint32_t capacity, uint32_t* n) {
    // A capacity of 0 counts as 256, and one byte is kept for the terminator: with capacity 0 and
    // a 300-character line, 255 characters are copied, the NUL goes to index 255 and the reported
    // length is 255.
    const uint32_t room = (capacity == 0 ? 256 : capacity) - 1;
    const uint32_t length = std::min<uint32_t>(room, static_cast<uint32_t>(g_line.size()));
    std::memcpy(buffer, g_line.data(), length);
    buffer[length] = '\0';
    *n = length;
    return 0;
}
uint32_t FIELDBUS_CALL SpWaiting(uint8_t) {
    return 1;
}
uint16_t FIELDBUS_CALL PmCan(uint8_t, uint8_t* s) {
    *s = 0;
    return 0;
}
uint16_t FIELDBUS_CALL PmMeter(uint8_t, uint8_t, uint8_t* s) {
    *s = 0;
    return 0;
}
uint16_t FIELDBUS_CALL PmRead(uint8_t, uint8_t, uint16_t, float* v) {
    *v = 1.5f;
    return 0;
}
uint16_t FIELDBUS_CALL Ok2(uint8_t, uint8_t) {
    return 0;
}
// The record comes without a length, so all 11 bytes are read and the caller must supply that
// many.
uint16_t FIELDBUS_CALL PciConfigure(uint8_t, uint8_t, const uint8_t* record) {
    volatile uint8_t sink = 0;
    for (int i = 0; i < 11; ++i) sink = sink + record[i];
    return 0;
}
uint32_t FIELDBUS_CALL PciWaiting(uint8_t, uint8_t) {
    return 1;
}
uint16_t FIELDBUS_CALL PciReceive(uint8_t, uint8_t, uint8_t* f, uint32_t* id, uint8_t* r,
                                  uint8_t* n, uint8_t* d, uint32_t* w1, uint32_t* w2) {
    *f = 1;
    *id = 0xFFFFFFFF;
    *r = 0xFF;
    *n = 0xFF;  // a length beyond 8 from a library
    // Only 8 bytes are written although the reported length is 255: a caller that trusts the
    // length reads past the data.
    std::memset(d, 0xEE, 8);
    *w1 = 0xFFFFFFFF;
    *w2 = 0xFFFFFFFF;
    return 0;
}
uint16_t FIELDBUS_CALL PciSend(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t n,
                               const uint8_t* d) {
    if (n > 8) return 1;
    volatile uint8_t sink = 0;
    for (uint8_t i = 0; i < n; ++i) sink = sink + d[i];
    return 0;
}
uint16_t BrInit(uint8_t) {
    return 0;
}
uint16_t BrOpen(uint8_t, const BrisaCanConfigValues&) {
    return 0;
}
uint16_t BrClose(uint8_t) {
    return 0;
}
uint16_t BrSend(uint8_t, uint8_t, const BrisaMessageValues& m) {
    return m.length > 8 ? 1 : 0;
}
// Sets a length of 200 and an identifier with all 32 bits set, so the caller has to bound both
// itself.
uint16_t BrReceive(uint8_t, uint8_t, BrisaMessageValues& m) {
    m.length = 200;
    m.id = 0xFFFFFFFF;
    return 0;
}
uint16_t BrWaiting(uint8_t, uint8_t, uint32_t* c) {
    *c = 1;
    return 0;
}
// Takes the place of the real pause, so waits in the driver cost no fuzzing time.
void NoSleep(uint32_t) {}

// The initialisers are positional: their order must follow the members of each table. Entries with
// the same signature, such as the Ok1 ones, can be swapped without a compile error.
Libraries AlwaysSucceeding() {
    Libraries l;
    l.tessel = {Ok1, Ok1, Ok1, Ok1, DnRead, DnWrite, DnRead, NoSleep};
    l.orrin = l.tessel;
    l.marlow = {CoInit,     Ok1,        CoAdd,       CoNmt,    CoSdoRead,
                CoSdoWrite, CoPdoWrite, CoPdoRemote, CoInstall};
    l.pellam = l.marlow;
    l.serial = {SpOpen, Ok1, SpSend, SpLine, SpWaiting, NoSleep};
    l.powerMeter = {Ok1, Ok1, Ok1, PmCan, PmMeter, PmRead};
    l.vantor = {Ok1, Ok1, Ok2, Ok2, PciConfigure, Ok2, Ok1, PciWaiting, PciReceive, PciSend};
    l.kestrel = l.vantor;
    l.brisa = {BrInit, BrOpen, BrClose, BrSend, BrReceive, BrWaiting};
    return l;
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(4);
    size_t line = 0;
    for (size_t i = 0; i < size; ++i) {
        // Only the first three newlines separate; later ones stay in the fourth text.
        // "a\nb\nc\nd\ne" gives "a", "b", "c" and "d\ne", and a short input leaves the remaining
        // texts empty.
        if (data[i] == '\n' && line + 1 < lines.size()) {
            ++line;
            continue;
        }
        lines[line].push_back(static_cast<char>(data[i]));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept for the whole process, so state left by one input is still there for the
    // next.
    static Driver driver(AlwaysSucceeding());
    const std::vector<std::string> lines = Lines(data, size);
    g_line = lines[3];

    // The runtime's buffers: a header of at most 99 characters, an address of at most 51, a
    // value record of 96 bytes (its text not necessarily terminated).
    std::array<char, 100> header{};
    std::array<char, 52> address{};
    // At most 99 of the 100 zeroed bytes are overwritten, which leaves a terminator; the address
    // below keeps one the same way with 51 of 52.
    std::memcpy(header.data(), lines[0].data(), std::min<size_t>(lines[0].size(), 99));
    std::memcpy(address.data(), lines[1].data(), std::min<size_t>(lines[1].size(), 51));
    std::array<uint8_t, kRecordSize> record{};
    // The text may fill the record to its last byte, leaving no NUL; the bytes before the value
    // offset stay zero.
    std::memcpy(record.data() + kRecordValueOffset, lines[2].data(),
                std::min<size_t>(lines[2].size(), kRecordSize - kRecordValueOffset));

    // The parsers alone.
    OpenBoards none;
    ParsedHeader parsed;
    ParseHeader(BoundedText(header.data(), kMaxHeaderText), none, parsed);
    ParsedAddress parsedAddress;
    ParseAddress(BoundedText(address.data(), kMaxAddressText), parsedAddress);
    // The address parser's result isn't checked, so the decoder also runs with the f4 left by an
    // address that was refused.
    const ValueWords value = DecodeHexValue(lines[2], parsedAddress.f4);
    CanFrame frame = DecodeAsciiFrame(lines[3]);
    std::array<char, kTextValueSize> text{};
    FormatCanText(frame, value.low, value.high, text);
    // Format and length now come from the address text instead of the decoded line, so the encoder
    // meets combinations the decoder need not produce.
    frame.idFormat = parsedAddress.f3;
    frame.length = parsedAddress.f4;
    AsciiFrameLine line;
    EncodeAsciiFrame(frame, line);

    // The driver: the item read as the only one of a group and as the last of a full one, then
    // written.
    const char* one[] = {address.data()};
    driver.ReadGroupStart(BoundedText(header.data(), kMaxHeaderText), one);
    // One pointer more than kMaxGroupItems, all to the same address text.
    std::vector<const char*> many(kMaxGroupItems + 1, address.data());
    driver.ReadGroupStart(BoundedText(header.data(), kMaxHeaderText), many);
    // Room for four records, chosen independently of the number of items started, so the finish
    // has to keep to the span it is given.
    std::vector<uint8_t> records(kRecordSize * 4);
    driver.ReadGroupFinish(records);
    driver.WriteItemStart(BoundedText(header.data(), kMaxHeaderText),
                          BoundedText(address.data(), kMaxAddressText), record.data());
    // The first byte doubles as the first header character. Only inputs starting with '!' close
    // and reopen the driver; the others leave it as it is, so later inputs also exercise what
    // earlier ones left behind.
    if (size > 0 && data[0] == '!') {
        driver.Close();
        driver.Open(nullptr);
    }
    return 0;
}
