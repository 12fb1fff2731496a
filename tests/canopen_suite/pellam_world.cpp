// The PCI-board build's world: libPellamU.so and the CANopen master board of the simulated
// computer as board 4.
#include "PellamU.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// One number serves as the board's slot, the InterfaceNo, the number in events and the index in
// segment file names.
constexpr uint8_t kBoard = 4;
namespace computer = fieldbus::sim::kestrel;

// Fills the table from the shared list under this library's prefix, for example api.PDOWrite =
// &Pellam_PDOWrite. The functions assigned by hand are not in that list.
CanopenApi PellamApi() {
    CanopenApi api;
#define CANOPEN_SUITE_FILL(name, params, args) api.name = &Pellam_##name;
    CANOPEN_SHARED_OPERATIONS(CANOPEN_SUITE_FILL)
#undef CANOPEN_SUITE_FILL
    api.GetVersion = &Pellam_GetVersion;
    api.SetFunctionTimeout = &Pellam_SetFunctionTimeout;
    api.InitMaster = &Pellam_InitMaster;
    api.ShutdownMaster = &Pellam_ShutdownMaster;
    api.EDS_Load = &Pellam_EDS_Load;
    return api;
}

class PellamWorld final : public CanopenWorld {
  public:
    bool Start(std::string*) override {
        // Clears the simulated computer first, so that the board goes into a known state.
        computer::ResetComputer();
        // The world keeps its own pointer to the inserted board, so WithFirmware and DropReplies
        // act on the same board that the library talks to.
        computer::InsertBoard(kBoard, board_);
        return true;
    }
    void Stop() override { computer::ResetComputer(); }
    const CanopenApi& Api() const override { return api_; }
    uint8_t InterfaceNo() const override { return kBoard; }
    uint8_t EventInterfaceNo() const override { return kBoard; }
    uint8_t SegmentFileIndex() const override { return kBoard; }
    uint16_t Version() const override { return 202; }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*board_->Firmware());
    }
    void DropReplies(uint8_t code, uint32_t count) override {
        // Fields not named here keep their defaults.
        board_->SetFaults({.dropCode = code, .dropReplies = count});
    }
    // Set on the computer by board number, whereas lost replies are set on the board object
    // itself.
    void SetSilent(bool silent) override { computer::SetFirmwareSilent(kBoard, silent); }
    // The board's messages without the event thread's polls.
    std::vector<Bytes> TakeRequests() override {
        std::vector<Bytes> out;
        // A non-const reference, so the bytes can be moved out instead of copied.
        for (computer::SentMessage& m : computer::TakeSentMessages(kBoard))
            if (!m.bytes.empty() && m.bytes[0] != 0x40) out.push_back(std::move(m.bytes));
        return out;
    }

  private:
    std::shared_ptr<computer::CanopenPciBoard> board_ =
        std::make_shared<computer::CanopenPciBoard>();
    CanopenApi api_ = PellamApi();
};

std::unique_ptr<CanopenWorld> MakePellamWorld() {
    return std::make_unique<PellamWorld>();
}

}  // namespace

// The first argument becomes part of the case names, as in
// Pellam/Pdo.WrittenPdoReachesTheBus/Pellam. An executable can hold only one such line, because a
// second would define ThisWorld again.
CANOPEN_SUITE_WORLD(Pellam, &MakePellamWorld)

}  // namespace canopen_suite
