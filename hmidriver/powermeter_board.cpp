// "KestrelPM": a PCI power-meter board. F2 is the meter ID (low byte), F3 the value index; values
// are reals. A CAN status call that gets no reply closes the board, which opens again at the next
// access. Writes do nothing.
#include "hmidriver/backends.h"

namespace fieldbus::calder {

namespace {

constexpr uint16_t kNoReply = 10023;

class PowerMeterBoard final : public BoardBackend {
  public:
    explicit PowerMeterBoard(const PowerMeterLibrary& library) : lib_(library) {}

    int32_t Open(uint8_t board, const ParameterList&, BoardHandle& handle) override {
        if (lib_.ActiveBoard == nullptr) return kErrUnknownBoard;
        if (const uint16_t r = lib_.ActiveBoard(board)) return r;
        handle.Listed();
        return lib_.StartAutoResp(board);
    }

    void Close(uint8_t board) override {
        if (lib_.CloseBoard != nullptr) lib_.CloseBoard(board);
    }

    int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value,
                 BoardHandle& handle) override {
        uint8_t canStatus = 0;
        if (const uint16_t r = lib_.GetCANStatus(board, &canStatus)) {
            if (r == kNoReply) {
                Close(board);
                handle.ClosedByBoard();
            }
            return r;
        }
        if (canStatus != 0) return canStatus;
        const auto meter = static_cast<uint8_t>(address.f2);
        uint8_t meterStatus = 0;
        if (const uint16_t r = lib_.GetPowerMeterStatus(board, meter, &meterStatus)) return r;
        if (meterStatus != 0) return kMeterStatusBase + meterStatus;
        float real = 0.0f;
        if (const uint16_t r = lib_.ReadData(board, meter, address.f3, &real)) return r;
        if (value.real != nullptr) *value.real = real;
        return kOk;
    }

    int32_t Write(uint8_t, const ParsedAddress&, ValueWords) override { return kOk; }

  private:
    PowerMeterLibrary lib_;
};

}  // namespace

std::unique_ptr<BoardBackend> MakePowerMeterBackend(const PowerMeterLibrary& library) {
    return std::make_unique<PowerMeterBoard>(library);
}

}  // namespace fieldbus::calder
