// "Vantor2", "Vantor4" (two- and four-port PCI CAN boards) and "Kestrel" (the PCI CAN board of the
// board driver): each port used is configured from its parameter and its acceptance filter. F1 is
// the port, F2 the CAN ID, F3 the ID format, F4 the data length, F5 the remote flag; values are
// raw CAN texts whose last two fields are the board's words 2 and 1.
#include <algorithm>
#include <array>

#include "hmidriver/backends.h"
#include "platform/byte_order.h"

namespace fieldbus::calder {

namespace {

constexpr size_t kConfigRecordSize = 11;

class PciCanBoard final : public BoardBackend {
  public:
    PciCanBoard(const PciCanLibrary& library, PciCanKind kind) : lib_(library), kind_(kind) {}

    int32_t Open(uint8_t board, const ParameterList& parameters, BoardHandle& handle) override {
        if (lib_.OpenBoard == nullptr) return kErrUnknownBoard;
        if (const uint16_t r = lib_.OpenBoard(board)) return r;
        handle.Listed();
        const size_t ports = std::min<size_t>(parameters.count, MaxPorts());
        if (kind_ == PciCanKind::Kestrel) {
            if (ports == 0) return kOk;
            if (const uint16_t r = lib_.ResetPort(board, 1)) return r;
            const auto record = ConfigRecord(parameters, 1);
            return lib_.ConfigurePort(board, 1, record.data());
        }
        for (size_t p = 1; p <= ports; ++p) {
            if (parameters.Parameter(p) == 0) continue;
            const auto port = static_cast<uint8_t>(p);
            if (const uint16_t r = lib_.ResetPort(board, port)) return r;
            if (const uint16_t r = lib_.ClearPort(board, port)) return r;
            const auto record = ConfigRecord(parameters, p);
            if (record[8] != 0 || record[9] != 0 || record[10] != 0)
                if (const uint16_t r = lib_.ConfigurePort(board, port, record.data())) return r;
            if (const uint16_t r = lib_.StartPort(board, port)) return r;
        }
        return lib_.EnableBoard(board);
    }

    void Close(uint8_t board) override {
        if (lib_.CloseBoard != nullptr) lib_.CloseBoard(board);
    }

    int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value, BoardHandle&) override {
        if (!value.text.empty()) value.text[0] = '\0';
        if (lib_.WaitingFrames(board, address.f1) == 0) return kOk;
        CanFrame frame;
        uint32_t word1 = 0;
        uint32_t word2 = 0;
        if (const uint16_t r =
                lib_.ReceiveFrame(board, address.f1, &frame.idFormat, &frame.id, &frame.remote,
                                  &frame.length, frame.data.data(), &word1, &word2))
            return r;
        frame.length = std::min(frame.length, kMaxCanData);
        address.f2 = frame.id;
        address.f3 = frame.idFormat;
        address.f4 = frame.length;
        address.f5 = frame.remote;
        FormatCanText(frame, word2, word1, value.text);
        return kOk;
    }

    int32_t Write(uint8_t board, const ParsedAddress& address, ValueWords value) override {
        if (address.f4 > kMaxCanData || address.f3 > 1) return kErrAddress;
        const auto bytes = ValueBytes(value);
        return lib_.SendFrame(board, address.f1, address.f3, address.f2, address.f5, address.f4,
                              bytes.data());
    }

  private:
    size_t MaxPorts() const {
        switch (kind_) {
            case PciCanKind::Vantor2:
                return 2;
            case PciCanKind::Vantor4:
                return 4;
            case PciCanKind::Kestrel:
                return 1;
        }
        return 0;
    }

    // Port p's acceptance code and mask, then its bit-rate index and bit-timing registers: a raw
    // parameter v gives index 0 and registers (v >> 8) & 0xFF, v & 0xFF.
    static std::array<uint8_t, kConfigRecordSize> ConfigRecord(const ParameterList& parameters,
                                                               size_t p) {
        std::array<uint8_t, kConfigRecordSize> record{};
        PutU32(record.data(), parameters.acceptanceCodes[p - 1]);
        PutU32(record.data() + 4, parameters.acceptanceMasks[p - 1]);
        const int32_t entry = parameters.Parameter(p);
        if (IsRaw(entry)) {
            const uint32_t v = RawValue(entry);
            record[9] = static_cast<uint8_t>(v >> 8);
            record[10] = static_cast<uint8_t>(v);
        } else {
            record[8] = static_cast<uint8_t>(entry);
        }
        return record;
    }

    PciCanLibrary lib_;
    PciCanKind kind_;
};

}  // namespace

std::unique_ptr<BoardBackend> MakePciCanBackend(const PciCanLibrary& library, PciCanKind kind) {
    return std::make_unique<PciCanBoard>(library, kind);
}

}  // namespace fieldbus::calder
