#include "hmidriver/driver.h"

#include <cstring>

namespace fieldbus::calder {

class Driver::Handle final : public BoardHandle {
  public:
    Handle(OpenBoards& boards, BoardId id) : boards_(boards), id_(id) {}
    void Listed() override { boards_.Append(id_); }
    void ClosedByBoard() override { boards_.SetOpen(id_, false); }

  private:
    OpenBoards& boards_;
    BoardId id_;
};

Driver::Driver(const Libraries& libraries) : libraries_(libraries) {
    auto set = [&](BoardKind kind, std::unique_ptr<BoardBackend> backend) {
        backends_[static_cast<size_t>(kind)] = std::move(backend);
    };
    set(BoardKind::KestrelPM, MakePowerMeterBackend(libraries_.powerMeter));
    set(BoardKind::Tessel, MakeDevicenetBackend(libraries_.tessel));
    set(BoardKind::Orrin, MakeDevicenetBackend(libraries_.orrin));
    set(BoardKind::Marlow, MakeCanopenBackend(libraries_.marlow, canopenState_));
    set(BoardKind::Pellam, MakeCanopenBackend(libraries_.pellam, canopenState_));
    set(BoardKind::Lorca, MakeSerialCanBackend(libraries_.serial, SerialConverterKind::Lorca));
    set(BoardKind::BrevikD, MakeSerialCanBackend(libraries_.serial, SerialConverterKind::BrevikD));
    set(BoardKind::Tamsin, MakeSerialCanBackend(libraries_.serial, SerialConverterKind::Tamsin));
    set(BoardKind::TamsinH1, MakeBrisaCanBackend(libraries_.brisa, 1));
    set(BoardKind::TamsinH2, MakeBrisaCanBackend(libraries_.brisa, 2));
    set(BoardKind::Vantor2, MakePciCanBackend(libraries_.vantor, PciCanKind::Vantor2));
    set(BoardKind::Vantor4, MakePciCanBackend(libraries_.vantor, PciCanKind::Vantor4));
    set(BoardKind::Kestrel, MakePciCanBackend(libraries_.kestrel, PciCanKind::Kestrel));
}

Driver::~Driver() = default;

BoardBackend* Driver::BackendOf(BoardKind kind) const {
    return backends_[static_cast<size_t>(kind)].get();
}

void Driver::Open(char* version) {
    boards_.Clear();
    header_.parameters.Reset();
    for (auto& backend : backends_)
        if (backend != nullptr) backend->Restart();
    if (version != nullptr) std::memcpy(version, kVersionText, sizeof kVersionText);
}

void Driver::Close() {
    for (size_t i = 0; i < boards_.Count(); ++i) {
        const BoardId id = boards_.At(i);
        BackendOf(id.kind)->Close(id.board);
        boards_.SetOpen(id, false);
    }
}

ValueKind Driver::GetType(std::string_view header) const {
    const auto kind = FindBoardKind(BoardTypeName(header));
    return kind ? ValueKindOf(*kind) : ValueKind::Real;
}

bool Driver::IsValidHeaderName(std::string_view header) const {
    const std::string_view name = BoardTypeName(header);
    return FindBoardKind(name).has_value() || IsAcceptedName(name);
}

int32_t Driver::PrepareBoard(std::string_view header, BoardBackend*& backend) {
    if (!ParseHeader(header, boards_, header_)) return kErrUnknownBoard;
    backend = BackendOf(header_.kind);
    const BoardId id = header_.Id();
    if (boards_.IsOpen(id)) return kOk;
    if (!boards_.CanList(id)) return kErrTooManyBoards;
    Handle handle(boards_, id);
    const int32_t result = backend->Open(id.board, header_.parameters, handle);
    if (result == kOk) boards_.SetOpen(id, true);
    return result;
}

int32_t Driver::ReadGroupStart(std::string_view header, std::span<const char* const> addresses) {
    values_.Clear();
    BoardBackend* backend = nullptr;
    int32_t result = PrepareBoard(header, backend);
    if (result != kOk) return result;
    const ValueKind kind = header_.valueKind;
    const uint8_t board = header_.board;
    Handle handle(boards_, header_.Id());
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i >= GroupCapacity(kind)) return kErrTooManyItems;
        ParseAddress(BoundedText(addresses[i], kMaxAddressText), address_);
        result = backend->Read(board, address_, ItemAt(values_, kind, i), handle);
        if (result != kOk) return result;
    }
    return kOk;
}

int32_t Driver::ReadGroupFinish(std::span<uint8_t> records) {
    const ValueKind kind = header_.valueKind;
    if (kind == ValueKind::None) return kErrNoValueKind;
    const size_t filled = FillRecords(values_, kind, records);
    return filled < records.size() / kRecordSize ? kErrTooManyItems : kOk;
}

int32_t Driver::WriteItemStart(std::string_view header, std::string_view address,
                               const uint8_t* record) {
    BoardBackend* backend = nullptr;
    int32_t result = PrepareBoard(header, backend);
    if (result != kOk) return result;
    ParseAddress(address, address_);
    ValueWords value;
    const uint8_t* field = record + kRecordValueOffset;
    if (header_.valueKind == ValueKind::Integer) {
        int32_t integer = 0;
        std::memcpy(&integer, field, sizeof integer);
        value.low = static_cast<uint32_t>(integer);
    } else if (header_.valueKind == ValueKind::Text) {
        value = DecodeHexValue(
            BoundedText(reinterpret_cast<const char*>(field), kRecordSize - kRecordValueOffset),
            address_.f4);
    }
    return backend->Write(header_.board, address_, value);
}

}  // namespace fieldbus::calder
