// PellamU's second interface for the stress cases: another CANopen master board, as board 5 of
// the world's simulated computer.
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "tests/stress/canopen_stress.h"

namespace canopen_stress {
namespace {

constexpr uint8_t kSecondBoard = 5;

class SecondBoard final : public SecondInterface {
  public:
    SecondBoard() { fieldbus::sim::kestrel::InsertBoard(kSecondBoard, board_); }
    uint8_t InterfaceNo() const override { return kSecondBoard; }
    uint8_t EventInterfaceNo() const override { return kSecondBoard; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*board_->Firmware());
    }

  private:
    std::shared_ptr<fieldbus::sim::kestrel::CanopenPciBoard> board_ =
        std::make_shared<fieldbus::sim::kestrel::CanopenPciBoard>();
};

}  // namespace

std::unique_ptr<SecondInterface> StartSecondInterface() {
    return std::make_unique<SecondBoard>();
}

}  // namespace canopen_stress
