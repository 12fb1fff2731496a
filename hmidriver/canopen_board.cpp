// "Marlow" (board number = COM port) and "Pellam" (PCI board): CANopen masters. F1 is the PDO
// byte offset or SDO sub-index, F2 the COB-ID or object index (the key of the node and PDO flags),
// F3 the node ID, F4 the byte count, F5 0 for PDO access, else SDO access; values are integers.
// Before every read and write the node is added and, for PDO access, the PDO installed, once per
// (board, key).
#include <array>

#include "hmidriver/backends.h"
#include "hmidriver/key_flags.h"

namespace fieldbus::calder {

namespace {

constexpr uint8_t kBlock = 1;
constexpr uint8_t kAddModeWithWord = 2;
constexpr uint16_t kAddNodeValue2 = 200;
constexpr uint16_t kNodeAlreadyAdded = 10;
constexpr uint8_t kNmtStart = 1;
constexpr uint8_t kPdoRead = 1;
constexpr uint8_t kPdoWrite = 0;
constexpr uint8_t kTxTypeEvent = 255;
// One mapping entry: 64 bits of object 0x6000 sub-index 0 (the whole PDO as one value).
constexpr uint32_t kWholePdoMapping = 0x60000040;
constexpr uint8_t kMaxReadBytes = 4;
constexpr uint8_t kMaxWriteBytes = 8;
constexpr size_t kPdoBytes = 8;
constexpr size_t kSdoReadBuffer = 1024;  // SDOReadData writes at most 1023 bytes
constexpr size_t kSdoReplyBuffer = 256;  // SDOWriteData's reply data, at most 248 bytes

class CanopenBoard final : public BoardBackend {
  public:
    CanopenBoard(const CanopenLibrary& library, SharedCanopenState& shared)
        : lib_(library), shared_(shared) {}

    void Restart() override {
        nodeAdded_.Clear();
        pdoInstalled_.Clear();
        pdoCounter_ = 0;
    }

    int32_t Open(uint8_t board, const ParameterList& parameters, BoardHandle& handle) override {
        if (lib_.InitMaster == nullptr) return kErrUnknownBoard;
        // Parameter 1 less one, as a byte (computed unsigned: a raw entry has its top bit set).
        const auto bitRateIndex =
            static_cast<uint8_t>(static_cast<uint32_t>(parameters.Parameter(1)) - 1u);
        if (const uint16_t r = lib_.InitMaster(board, 0, bitRateIndex, kBlock)) return r;
        // The AddNode word for the nodes of this bit rate; other indices leave it as it is.
        switch (bitRateIndex) {
            case 0:
                shared_.addNodeWord = 15;
                break;
            case 1:
                shared_.addNodeWord = 7;
                break;
            case 2:
                shared_.addNodeWord = 3;
                break;
            case 3:
            case 4:
                shared_.addNodeWord = 1;
                break;
            case 5:
            case 6:
            case 7:
                shared_.addNodeWord = 0;
                break;
            default:
                break;
        }
        handle.Listed();
        return kOk;
    }

    void Close(uint8_t board) override {
        if (lib_.ShutdownMaster != nullptr) lib_.ShutdownMaster(board);
    }

    int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value, BoardHandle&) override {
        const bool pdo = address.f5 == 0;
        if (address.f4 > kMaxReadBytes || (pdo && address.f1 + address.f4 > kPdoBytes))
            return kErrAddress;
        if (const int32_t r = SetUp(board, address, kPdoRead)) return r;
        const auto key = static_cast<uint16_t>(address.f2);
        uint32_t integer = 0;
        if (pdo) {
            std::array<uint8_t, kPdoBytes> data{};
            uint8_t length = 0;
            if (const uint16_t r = lib_.PDORemote(board, key, &length, data.data(), kBlock))
                return r;
            integer = LittleEndian(data.data() + address.f1, address.f4);
        } else {
            sdoData_.fill(0);
            uint32_t length = 0;
            if (const uint16_t r = lib_.SDOReadData(board, address.f3, key, address.f1, &length,
                                                    sdoData_.data(), kBlock))
                return r;
            integer = LittleEndian(sdoData_.data(), address.f4);
        }
        if (value.integer != nullptr) (*value.integer)[0] = integer;
        return kOk;
    }

    int32_t Write(uint8_t board, const ParsedAddress& address, ValueWords value) override {
        if (address.f4 > kMaxWriteBytes) return kErrAddress;
        if (const int32_t r = SetUp(board, address, kPdoWrite)) return r;
        const auto key = static_cast<uint16_t>(address.f2);
        const auto bytes = ValueBytes(value);
        if (address.f5 == 0)
            return lib_.PDOWrite(board, key, address.f1, address.f4, bytes.data(), kBlock);
        std::array<uint8_t, kSdoReplyBuffer> reply{};
        uint16_t replyLength = 0;
        return lib_.SDOWriteData(board, address.f3, key, address.f1, address.f4, bytes.data(),
                                 &replyLength, reply.data(), kBlock);
    }

  private:
    static uint32_t LittleEndian(const uint8_t* bytes, uint8_t count) {
        uint32_t v = 0;
        for (uint8_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        return v;
    }

    int32_t SetUp(uint8_t board, const ParsedAddress& address, uint8_t direction) {
        const auto key = static_cast<uint16_t>(address.f2);
        const uint8_t node = address.f3;
        if (!nodeAdded_.Test(board, key)) {
            const uint16_t r = lib_.AddNode(board, node, kAddModeWithWord, shared_.addNodeWord,
                                            kAddNodeValue2, kBlock);
            if (r != 0 && r != kNodeAlreadyAdded) return r;
            nodeAdded_.Set(board, key);
        }
        if (address.f5 != 0 || pdoInstalled_.Test(board, key)) return kOk;
        if (const uint16_t r = lib_.NMTChangeState(board, node, kNmtStart, kBlock)) return r;
        ++pdoCounter_;
        const uint32_t mapping[] = {kWholePdoMapping};
        if (const uint16_t r = lib_.InstallPDO_List(board, node, key, direction, pdoCounter_,
                                                    kTxTypeEvent, 0, 1, mapping, kBlock))
            return r;
        pdoInstalled_.Set(board, key);
        return kOk;
    }

    CanopenLibrary lib_;
    SharedCanopenState& shared_;
    KeyFlags nodeAdded_;
    KeyFlags pdoInstalled_;
    uint8_t pdoCounter_ = 0;
    std::array<uint8_t, kSdoReadBuffer> sdoData_{};
};

}  // namespace

std::unique_ptr<BoardBackend> MakeCanopenBackend(const CanopenLibrary& library,
                                                 SharedCanopenState& shared) {
    return std::make_unique<CanopenBoard>(library, shared);
}

}  // namespace fieldbus::calder
