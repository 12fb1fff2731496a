// "Tessel" (board number = COM port) and "Orrin" (PCI board): DeviceNet masters. F1 is the byte
// offset in the slave's I/O data, F2 the MAC ID (low byte), F3 the connection type, F4 the byte
// count (at most 4); values are integers.
#include <algorithm>
#include <array>

#include "hmidriver/backends.h"
#include "platform/byte_order.h"

namespace fieldbus::calder {

namespace {

constexpr int kStatusRereads = 31;
constexpr uint32_t kStatusPauseMs = 200;
constexpr uint32_t kStartSettleMs = 2000;
constexpr uint8_t kMaxBytes = 4;
constexpr uint8_t kPolledConnection = 1;
// The largest block either library hands back (Tessel's 513 bytes), with room to spare: a read
// never writes past the buffer, whatever the library's limit.
constexpr size_t kDataBuffer = 1024;

class DevicenetBoard final : public BoardBackend {
  public:
    explicit DevicenetBoard(const DevicenetLibrary& library) : lib_(library) {}

    int32_t Open(uint8_t board, const ParameterList&, BoardHandle& handle) override {
        if (lib_.ActiveModule == nullptr) return kErrUnknownBoard;
        if (const uint16_t r = lib_.ActiveModule(board)) return r;
        handle.Listed();
        uint16_t status = lib_.GetMasterStatus(board);
        for (int i = 0; status != 0 && i < kStatusRereads; ++i) {
            status = lib_.GetMasterStatus(board);
            if (status != 0 && i + 1 < kStatusRereads) Pause(kStatusPauseMs);
        }
        if (status != 0) return status;
        if (const uint16_t r = lib_.StartAllDevice(board)) {
            lib_.CloseModule(board);
            return r;
        }
        Pause(kStartSettleMs);
        return kOk;
    }

    void Close(uint8_t board) override {
        if (lib_.CloseModule != nullptr) lib_.CloseModule(board);
    }

    int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value, BoardHandle&) override {
        address.f3 = kPolledConnection;
        if (address.f4 > kMaxBytes) return kErrAddress;
        buffer_.fill(0);
        uint16_t length = 0;
        const uint16_t r = lib_.ReadInputData(board, static_cast<uint8_t>(address.f2), address.f3,
                                              &length, buffer_.data());
        if (r != 0) return r;
        uint32_t integer = 0;
        for (uint8_t i = 0; i < address.f4; ++i)
            integer |= static_cast<uint32_t>(buffer_[address.f1 + i]) << (8 * i);
        if (value.integer != nullptr) (*value.integer)[0] = integer;
        return kOk;
    }

    int32_t Write(uint8_t board, const ParsedAddress& address, ValueWords value) override {
        if (address.f4 > kMaxBytes) return kErrAddress;
        buffer_.fill(0);
        uint16_t length = 0;
        const auto macId = static_cast<uint8_t>(address.f2);
        // Its result is not looked at: the block read back (or none) is written with the item.
        lib_.ReadbackOutputData(board, macId, address.f3, &length, buffer_.data());
        const auto bytes = ValueBytes(value);
        std::copy_n(bytes.begin(), address.f4, buffer_.begin() + address.f1);
        length = static_cast<uint16_t>(std::min<size_t>(length, buffer_.size()));
        return lib_.WriteOutputData(board, macId, address.f3, length, buffer_.data());
    }

  private:
    void Pause(uint32_t ms) const {
        if (lib_.SleepMs != nullptr) lib_.SleepMs(ms);
    }

    DevicenetLibrary lib_;
    std::array<uint8_t, kDataBuffer> buffer_{};
};

}  // namespace

std::unique_ptr<BoardBackend> MakeDevicenetBackend(const DevicenetLibrary& library) {
    return std::make_unique<DevicenetBoard>(library);
}

}  // namespace fieldbus::calder
