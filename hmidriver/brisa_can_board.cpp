// "TamsinH1" and "TamsinH2": one- and two-port CAN interfaces served by the CBrisa_CAN objects,
// one per board number. F1 is the port, F2 the CAN ID, F3 the ID format, F4 the data length, F5
// the remote flag; values are raw CAN texts whose last two fields are the words the interface adds
// to a received message.
#include <algorithm>
#include <cstring>

#include "hmidriver/backends.h"

namespace fieldbus::calder {

namespace {

class BrisaCanBoard final : public BoardBackend {
  public:
    BrisaCanBoard(const BrisaCanLibrary& library, uint8_t portCount)
        : lib_(library), portCount_(portCount) {}

    int32_t Open(uint8_t board, const ParameterList& parameters, BoardHandle& handle) override {
        if (lib_.InitDLL == nullptr) return kErrUnknownBoard;
        if (const uint16_t r = lib_.InitDLL(board)) return r;
        handle.Listed();
        BrisaCanConfigValues config;
        config.board = board;
        config.portCount = portCount_;
        config.bitRate1 = BitRateOf(parameters.Parameter(1));
        config.bitRate2 = BitRateOf(parameters.Parameter(2));
        return lib_.Open(board, config);
    }

    void Close(uint8_t board) override {
        if (lib_.Close != nullptr) lib_.Close(board);
    }

    int32_t Read(uint8_t board, ParsedAddress& address, ItemValue value, BoardHandle&) override {
        if (!value.text.empty()) value.text[0] = '\0';
        uint32_t waiting = 0;
        if (const uint16_t r = lib_.WaitingCount(board, address.f1, &waiting)) return r;
        if (waiting == 0) return kOk;
        BrisaMessageValues message;
        if (const uint16_t r = lib_.Receive(board, address.f1, message)) return r;
        CanFrame frame;
        frame.id = message.id;
        frame.idFormat = message.idFormat;
        frame.length = std::min(message.length, kMaxCanData);
        frame.remote = message.remote;
        std::copy_n(message.data, kMaxCanData, frame.data.begin());
        FormatCanText(frame, message.word1, message.word2, value.text);
        return kOk;
    }

    int32_t Write(uint8_t board, const ParsedAddress& address, ValueWords value) override {
        if (address.f4 > kMaxCanData || address.f3 > 1) return kErrAddress;
        BrisaMessageValues message;
        message.idFormat = address.f3;
        message.remote = address.f5;
        message.length = address.f4;
        message.id = address.f2;
        const auto bytes = ValueBytes(value);
        std::copy_n(bytes.begin(), address.f4, message.data);
        return lib_.Send(board, address.f1, message);
    }

  private:
    BrisaCanLibrary lib_;
    uint8_t portCount_;
};

}  // namespace

std::unique_ptr<BoardBackend> MakeBrisaCanBackend(const BrisaCanLibrary& library,
                                                  uint8_t portCount) {
    return std::make_unique<BrisaCanBoard>(library, portCount);
}

}  // namespace fieldbus::calder
