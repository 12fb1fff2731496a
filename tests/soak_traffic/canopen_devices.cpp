// The CANopen devices of the soak run: the USB converter emulator on a pseudo-terminal through
// libMarlow.so, the CANopen master module in a backplane slot through libQuorraW_API.so, and the
// CANopen master board in the simulated computer through libPellamU.so.
// Both get the same mixed traffic: SDO reads checked against the object's value, writes read
// back, NMT state, receive PDOs written and read back, EMCYs raised and taken in order, large
// uploads through the segment file, EDS loads; the slot and PCI builds also a
// ShutdownMaster/InitMaster cycle now and then, the slot build its fast PDO access.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "CanopenResults.h"
#include "Marlow.h"
#include "PellamU.h"
#include "QuorraW_API.h"
#include "canopen/core/shared_operations.h"
#include "platform/byte_order.h"
#include "sim/canopen/pty_converter.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "sim/sable/sable_control.h"
#include "tests/soak_traffic/device.h"

namespace soak {
namespace {

namespace sim = fieldbus::sim::canopen;

// The C functions of one CANopen build.
struct CanopenCalls {
// Each operation in the shared list becomes one function pointer of the same name, so the calls
// below read alike for all three libraries. The third macro parameter is unused here. A pointer
// stays null until SOAK_CALLS fills it.
#define SOAK_POINTER(name, params, args) uint16_t(FIELDBUS_CALL* name) params = nullptr;
    CANOPEN_SHARED_OPERATIONS(SOAK_POINTER)
#undef SOAK_POINTER
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t, uint8_t, uint8_t, uint8_t) = nullptr;
    // This pointer, like InitMaster and EDS_Load, is not filled through the shared list:
    // SOAK_CALLS assigns each by hand. A further pointer declared this way needs its own line
    // there or it stays null.
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t) = nullptr;
    uint16_t(FIELDBUS_CALL* EDS_Load)(uint8_t, uint8_t, const void*, uint16_t, uint16_t,
                                      uint8_t) = nullptr;
};

// A lambda called on the spot, so the whole macro is an expression that can be passed to a
// constructor. Pasting the prefix picks both the filler macro and the functions:
// SOAK_CALLS(Marlow) expands the list with SOAK_FILL_Marlow and takes &Marlow_InitMaster. A
// function whose signature differs from its pointer does not compile.
#define SOAK_CALLS(prefix)                            \
    [] {                                              \
        CanopenCalls c;                               \
        CANOPEN_SHARED_OPERATIONS(SOAK_FILL_##prefix) \
        c.InitMaster = &prefix##_InitMaster;          \
        c.ShutdownMaster = &prefix##_ShutdownMaster;  \
        c.EDS_Load = &prefix##_EDS_Load;              \
        return c;                                     \
    }()
#define SOAK_FILL_Marlow(name, params, args) c.name = &Marlow_##name;
#define SOAK_FILL_Quorra(name, params, args) c.name = &Quorra_##name;
#define SOAK_FILL_Pellam(name, params, args) c.name = &Pellam_##name;

constexpr uint8_t kMasterNode = 0x7F;
constexpr uint8_t kBitRate = 5;
// The roles are fixed by position: the first node carries both PDOs and the large upload, the
// second raises the EMCYs. Object reads and scratch writes alternate between the two.
constexpr uint8_t kNodes[] = {5, 6};
constexpr uint8_t kEdsNode = 20;
constexpr uint16_t kFirstObject = 0x2000;
constexpr unsigned kObjects = 8;
constexpr uint16_t kScratch = 0x2100;
constexpr uint32_t kLargeSize = 1500;
constexpr uint16_t kRxPdoObject = 0x2301;
constexpr uint16_t kTxPdoObject = 0x2302;
// Both COB-IDs contain the node number of kNodes[0]: 0x200 + 5 and 0x180 + 5. Changing that node
// means changing these as well.
constexpr uint16_t kRxPdo = 0x205;
constexpr uint16_t kTxPdo = 0x185;

// Node and object number are both part of the value, so an answer from the wrong node or object
// cannot pass. Node 5, object 3 holds 0x000503C3.
uint32_t ObjectValue(uint8_t node, unsigned k) {
    return (uint32_t{node} << 16) | (k << 8) | 0xC3;
}
// The pattern runs 3, 10, 17 and so on and wraps at a byte (index 36 gives 255, index 37 gives 6).
// It repeats only after 256 bytes, so a piece of the upload put at another offset shows up unless
// it moved by a multiple of 256.
uint8_t LargeByte(uint32_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

void DefineNode(sim::CanopenFirmware& fw, uint8_t node, uint16_t large) {
    sim::ObjectDictionary& od = fw.AttachNode(node).Dictionary();
    using sim::AccessType;
    namespace type = sim::datatype;
    for (unsigned k = 0; k < kObjects; ++k)
        od.DefineNumber(static_cast<uint16_t>(kFirstObject + k), 0, type::kUnsigned32,
                        AccessType::ReadWrite, ObjectValue(node, k));
    od.DefineNumber(kScratch, 0, type::kUnsigned32, AccessType::ReadWrite, 0);
    od.DefineNumber(kRxPdoObject, 0, type::kUnsigned32, AccessType::ReadWrite, 0, true);
    od.DefineNumber(kTxPdoObject, 0, type::kUnsigned32, AccessType::ReadWrite, 0, true);
    sim::Bytes bytes(kLargeSize);
    for (uint32_t i = 0; i < kLargeSize; ++i) bytes[i] = LargeByte(i);
    od.Define(large, 0, type::kDomain, AccessType::ReadOnly, bytes);
}

// The traffic both CANopen builds get; the world side comes from the subclass.
class CanopenDevice : public Device {
  public:
    // `largeObject`: the index of the device's large object. Segment files are named by
    // interface index, node and object only, and all libraries write them into the one current
    // directory: the devices' uploads must not share a name.
    CanopenDevice(CanopenCalls calls, uint8_t interfaceNo, uint16_t largeObject)
        : c_(calls), no_(interfaceNo), large_(largeObject) {}

    // The order matters: the world must exist before its firmware can be reached, and the nodes
    // must be attached before Configure addresses them through the library. On failure the reason
    // comes from StartWorld or from the result code of Configure.
    bool Start(std::string* error) override {
        if (!StartWorld(error)) return false;
        edsFile_ = std::string(FIELDBUS_EDS_DATA) + "/cia301_minimal.eds";
        WithFirmware([&](sim::CanopenFirmware& fw) {
            for (uint8_t node : kNodes) DefineNode(fw, node, large_);
            // This node is only attached to the simulated bus. Configure does not add it to the
            // master's list, and in the rounds only EDS_Load uses it.
            fw.AttachNodeFromEds(kEdsNode, edsFile_);
        });
        const uint16_t r = Configure();
        if (r != RES_OK) *error = "configuration failed with " + std::to_string(r);
        return r == RES_OK;
    }

    // The round number drives everything, so a run repeats the same sequence: round 3 reads object
    // 3 of node 6 and writes 3 to its scratch object. Large uploads come in rounds 0, 64, 128, EDS
    // loads in rounds 255, 511, and the journals are emptied in rounds 0, 128, 256.
    void Round(uint64_t round, Tally& t) override {
        const uint8_t node = kNodes[round % 2];
        const unsigned k = static_cast<unsigned>(round % kObjects);
        ReadObject(node, k, t);
        WriteAndReadBack(node, static_cast<uint32_t>(round), t);
        uint8_t state = 0;
        const uint16_t r = c_.NMTGetState(no_, node, &state, 1);
        t.Expect(r == RES_OK, "NMTGetState", r);
        WritePdo(static_cast<uint32_t>(round), t);
        Emergencies(t);
        // This comes after WritePdo has checked its value, because a subclass may write the same
        // receive PDO here or restart the master.
        BuildRound(round, t);
        if (round % 64 == 0) LargeUpload(t);
        if (round % 256 == 255) {
            const uint16_t r = c_.EDS_Load(no_, kEdsNode, edsFile_.c_str(), 0, 0, 1);
            t.Expect(r == RES_OK, "EDS_Load", r);
        }
        if (round % 128 == 0) DrainWorld();
    }

  protected:
    virtual bool StartWorld(std::string* error) = 0;
    // Implementations must run `f` before returning, since callers pass lambdas that capture local
    // variables by reference.
    virtual void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) = 0;
    virtual void DrainWorld() = 0;
    // Optional: a subclass that does not override this adds no operations of its own and never
    // restarts its master during the rounds.
    virtual void BuildRound(uint64_t, Tally&) {}

    // Master up, nodes listed and operational, the receive and transmit PDOs of node 5.
    uint16_t Configure() {
        // The first failure sticks in `r`: the remaining steps are skipped and the caller gets the
        // code of the step that failed. Restart runs this again, so each step must also work after
        // a ShutdownMaster.
        uint16_t r = c_.InitMaster(no_, kMasterNode, kBitRate, 1);
        for (uint8_t node : kNodes) {
            if (r == RES_OK) r = c_.AddNode(no_, node, 0, 0, 0, 1);
            if (r == RES_OK) r = c_.NMTChangeState(no_, node, 1, 1);
        }
        // A PDO mapping entry holds the index in the upper 16 bits, then the sub-index, then the
        // length in bits. Object 0x2301, sub-index 0, 32 bits gives 0x23010020.
        const uint32_t rxMap = (uint32_t{kRxPdoObject} << 16) | 0x20;
        const uint32_t txMap = (uint32_t{kTxPdoObject} << 16) | 0x20;
        if (r == RES_OK) r = c_.InstallPDO_List(no_, kNodes[0], kRxPdo, 0, 1, 255, 0, 1, &rxMap, 1);
        if (r == RES_OK) r = c_.InstallPDO_List(no_, kNodes[0], kTxPdo, 1, 1, 255, 0, 1, &txMap, 1);
        if (r == RES_OK) WithFirmware([](sim::CanopenFirmware& fw) { fw.AnimatePdo(kTxPdo, 20); });
        return r;
    }

    void ReadObject(uint8_t node, unsigned k, Tally& t) {
        uint32_t length = 0;
        uint8_t data[1024];
        const uint16_t r =
            c_.SDOReadData(no_, node, static_cast<uint16_t>(kFirstObject + k), 0, &length, data, 1);
        // The tests are evaluated left to right, so the buffer is looked at only after a
        // successful read of exactly four bytes.
        t.Expect(r == RES_OK && length == 4 && fieldbus::GetU32(data) == ObjectValue(node, k),
                 "SDOReadData (value of the object asked for)", r);
    }

    void WriteAndReadBack(uint8_t node, uint32_t value, Tally& t) {
        uint8_t bytes[4];
        fieldbus::PutU32(bytes, value);
        uint16_t respLen = 0;
        uint8_t resp[248];
        uint16_t r = c_.SDOWriteData(no_, node, kScratch, 0, 4, bytes, &respLen, resp, 1);
        // A failed write ends the step, so it counts as one failure and not as a second one for
        // the stale value. Each node gets every second round's number, so a write that was lost
        // would leave the value from two rounds before.
        if (!t.Expect(r == RES_OK, "SDOWriteData", r)) return;
        uint32_t length = 0;
        uint8_t data[1024];
        r = c_.SDOReadData(no_, node, kScratch, 0, &length, data, 1);
        t.Expect(r == RES_OK && length == 4 && fieldbus::GetU32(data) == value,
                 "SDOReadData (the value just written)", r);
    }

    void WritePdo(uint32_t value, Tally& t) {
        uint8_t bytes[4];
        // The XOR keeps the value apart from the plain round number used elsewhere. In round 0 it
        // gives 0xA5A5A5A5, so the object's initial zero cannot pass for a written PDO.
        fieldbus::PutU32(bytes, value ^ 0xA5A5A5A5u);
        uint16_t r = c_.PDOWrite(no_, kRxPdo, 0, 4, bytes, 1);
        if (!t.Expect(r == RES_OK, "PDOWrite", r)) return;
        uint32_t length = 0;
        uint8_t data[1024];
        // The read goes to the first node whichever node the round picked, because the receive PDO
        // is mapped to that node's object.
        r = c_.SDOReadData(no_, kNodes[0], kRxPdoObject, 0, &length, data, 1);
        t.Expect(r == RES_OK && length == 4 && std::memcmp(data, bytes, 4) == 0,
                 "SDOReadData (the object the receive PDO wrote)", r);
    }

    // Takes every EMCY waiting (they must come in the order raised), then raises the next.
    void Emergencies(Tally& t) {
        TakeEmergencies(t);
        // The difference is the number of EMCYs raised but not yet taken, and it never exceeds
        // eight. With 10 raised and 3 expected next, seven are waiting and one more is raised;
        // after that none is added until some are taken.
        if (raised_ - nextEmcy_ < 8) {
            const uint32_t sequence = raised_++;
            WithFirmware([&](sim::CanopenFirmware& fw) {
                // The sequence number fills the last four bytes, low byte first, where
                // TakeEmergencies reads it back: 0x0102 is sent as 02 01 00 00. The 'S' in byte 2
                // is checked there too.
                fw.RaiseEmcy(kNodes[1], {0x10, 0x00, 'S', 0, static_cast<uint8_t>(sequence),
                                         static_cast<uint8_t>(sequence >> 8),
                                         static_cast<uint8_t>(sequence >> 16),
                                         static_cast<uint8_t>(sequence >> 24)});
            });
        }
    }
    // ShutdownMaster empties the rings: before one, every EMCY raised is taken first (bounded).
    void TakeAllEmergencies(Tally& t) {
        // Up to 2000 tries with a sleep of 1 ms give late messages about two seconds or more to
        // arrive. If some are still waiting then, one failure is counted and the restart goes
        // ahead.
        for (int i = 0; i < 2000 && nextEmcy_ != raised_; ++i) {
            TakeEmergencies(t);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        t.Expect(nextEmcy_ == raised_, "every EMCY raised taken before ShutdownMaster", 0);
    }
    void TakeEmergencies(Tally& t) {
        for (;;) {
            uint8_t interfaceNo = 0, node = 0, data[8];
            const uint16_t r = c_.GetEMCYData(&interfaceNo, &node, data);
            if (r == RES_NO_DATA) break;
            const uint32_t sequence = fieldbus::GetU32(data + 4);
            t.Expect(r == RES_OK && interfaceNo == no_ && node == kNodes[1] && data[2] == 'S' &&
                         sequence == nextEmcy_,
                     "GetEMCYData (every EMCY once, in order)", r);
            // Counting goes on from the number received, not the number expected. If 5 was
            // expected and 7 comes, that is one failure and 8 is expected next, so a single gap
            // does not fail every later message.
            nextEmcy_ = sequence + 1;
        }
    }

    // ShutdownMaster and a new initialisation, with every EMCY raised taken first.
    void Restart(Tally& t) {
        // The sequence counters are not reset here, so the numbering runs on across the restart.
        // An EMCY lost in ShutdownMaster would therefore show as a gap in a later round.
        TakeAllEmergencies(t);
        uint16_t r = c_.ShutdownMaster(no_);
        t.Expect(r == RES_OK, "ShutdownMaster", r);
        r = Configure();
        t.Expect(r == RES_OK, "InitMaster and configuration after ShutdownMaster", r);
    }

    // A value of 1500 bytes goes through the segment file.
    void LargeUpload(Tally& t) {
        uint32_t length = 0;
        uint8_t data[1024];
        uint16_t r = c_.SDOReadData(no_, kNodes[0], large_, 0, &length, data, 1);
        // The reported length is that of the whole value, 1500, although the buffer holds only
        // 1024 bytes. The contents are therefore checked through SDOReadFile and not in `data`.
        if (!t.Expect(r == RES_OK && length == kLargeSize, "SDOReadData (large upload)", r)) return;
        std::vector<uint8_t> file(kLargeSize);
        uint32_t read = 0;
        r = c_.SDOReadFile(no_, kNodes[0], large_, 0, 0, kLargeSize, &read, file.data());
        bool same = r == RES_OK && read == kLargeSize;
        // The comparison is skipped if the file read failed or came up short, and stops at the
        // first wrong byte.
        for (uint32_t i = 0; same && i < kLargeSize; ++i) same = file[i] == LargeByte(i);
        t.Expect(same, "SDOReadFile (the uploaded value)", r);
    }

    CanopenCalls c_;
    uint8_t no_;
    uint16_t large_;
    std::string edsFile_;
    // The number expected next and the number to raise next. They are equal when nothing is
    // waiting. Only the rounds touch them, on the device's own thread, so they need no lock.
    uint32_t nextEmcy_ = 0;
    uint32_t raised_ = 0;
};

class MarlowDevice final : public CanopenDevice {
  public:
    MarlowDevice() : CanopenDevice(SOAK_CALLS(Marlow), kPort, 0x2200) {}
    const char* Name() const override { return "marlow"; }
    // The library is shut down first, while the converter can still answer it.
    void Stop() override {
        c_.ShutdownMaster(no_);
        converter_.Stop();
    }

  private:
    static constexpr uint8_t kPort = 3;
    bool StartWorld(std::string* error) override {
        if (!ComPortsReady()) {
            *error = "no COM-port folder";
            return false;
        }
        return converter_.Start(error);
    }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        // The object returned by Firmware() lives until the end of this statement, so the
        // converter's firmware stays locked while `f` runs. Library calls, which need the
        // converter's answers, do not belong in `f`.
        f(*converter_.Firmware());
    }
    void DrainWorld() override { converter_.TakeLog(); }

    sim::PtyConverter converter_{sim::ConverterOptions{.portNumber = kPort}};
};

class QuorraDevice final : public CanopenDevice {
  public:
    QuorraDevice() : CanopenDevice(SOAK_CALLS(Quorra), kSlot, 0x2201) {}
    const char* Name() const override { return "quorra"; }
    void Stop() override {
        c_.ShutdownMaster(no_);
        fieldbus::sim::sable::RemoveModule(kSlot);
    }

  private:
    static constexpr uint8_t kSlot = 2;
    bool StartWorld(std::string*) override {
        // The device keeps its own reference to the module, so it can still reach the firmware and
        // the request journal while the module sits in the slot.
        fieldbus::sim::sable::InsertModule(kSlot, module_);
        return true;
    }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*module_->Firmware());
    }
    void DrainWorld() override {
        // Two journals grow with the traffic, the module's own requests and the slot's calls, so
        // both are emptied.
        module_->TakeRequests();
        fieldbus::sim::sable::ClearJournal(kSlot);
    }
    void BuildRound(uint64_t round, Tally& t) override {
        uint8_t bytes[4];
        fieldbus::PutU32(bytes, static_cast<uint32_t>(round));
        uint16_t r = Quorra_PDOWrite_Fast(no_, kRxPdo, 0, 4, bytes);
        t.Expect(r == RES_OK, "PDOWrite_Fast", r);
        const uint16_t cobIds[] = {kTxPdo};
        // The preset 0xFF is neither 0 nor 4, so a call that reports success without setting the
        // length fails the check.
        uint8_t length = 0xFF, data[8];
        r = Quorra_GetMultiPDOData_Fast(no_, 1, cobIds, &length, data);
        t.Expect(r == RES_OK && (length == 0 || length == 4), "GetMultiPDOData_Fast", r);
        // Empties the boot-up notices until the call returns something other than RES_OK. Their
        // number is not predictable here, so they are not counted in the tally.
        for (;;) {
            uint8_t slot = 0, node = 0;
            if (Quorra_GetBootUpNodeAfterAdd(&slot, &node) != RES_OK) break;
        }
        // Restarts in rounds 499, 999 and so on, as the last step, after this round's other checks
        // on the running master are done.
        if (round % 500 == 499) Restart(t);
    }

    std::shared_ptr<sim::CanopenSlotModule> module_ = std::make_shared<sim::CanopenSlotModule>();
};

class PellamDevice final : public CanopenDevice {
  public:
    PellamDevice() : CanopenDevice(SOAK_CALLS(Pellam), kBoard, 0x2202) {}
    const char* Name() const override { return "pellam"; }
    void Stop() override {
        c_.ShutdownMaster(no_);
        fieldbus::sim::kestrel::RemoveBoard(kBoard);
    }

  private:
    static constexpr uint8_t kBoard = 0;
    bool StartWorld(std::string*) override {
        fieldbus::sim::kestrel::InsertBoard(kBoard, board_);
        return true;
    }
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) override {
        f(*board_->Firmware());
    }
    void DrainWorld() override { fieldbus::sim::kestrel::ClearJournal(kBoard); }
    void BuildRound(uint64_t round, Tally& t) override {
        // Takes all waiting boot-up notices, uncounted, so that they do not pile up over the run.
        for (;;) {
            uint8_t board = 0, node = 0;
            if (Pellam_GetBootUpNodeAfterAdd(&board, &node) != RES_OK) break;
        }
        if (round % 500 == 499) Restart(t);
    }

    std::shared_ptr<fieldbus::sim::kestrel::CanopenPciBoard> board_ =
        std::make_shared<fieldbus::sim::kestrel::CanopenPciBoard>();
};

}  // namespace

// Each device has its own library, interface number and large object, so the three can run side by
// side in one process.
std::vector<std::unique_ptr<Device>> CanopenDevices() {
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(std::make_unique<MarlowDevice>());
    devices.push_back(std::make_unique<QuorraDevice>());
    devices.push_back(std::make_unique<PellamDevice>());
    return devices;
}

}  // namespace soak
