// The DeviceNet devices of the soak run: the DeviceNet master module in a backplane slot through
// libDorvan_CE.so, and the USB converter emulator on a pseudo-terminal through libTessel.so.
// Both get the same mixed traffic: polled I/O with a loopback slave (each input checked against
// the output just written), inputs of another slave checked against what it produces, statuses,
// the scan list, explicit messages and attribute reads checked against the slave's identity;
// the slot build also its process-data areas and a CloseModule/ActiveModule cycle now and then.
#include <cstring>
#include <string>

#include "DevicenetResults.h"
#include "Dorvan.h"
#include "Tessel.h"
#include "devicenet/core/operations.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "sim/sable/sable_control.h"
#include "tests/soak_traffic/device.h"

namespace soak {
namespace {

namespace dnet = fieldbus::sim::devicenet;

// The C functions of one DeviceNet build.
struct DevicenetCalls {
// Expands the shared operation list into one null pointer member per function, so an operation
// added to that list reaches this struct without an edit here. The args parameter is unused but
// must be there to fit the list's macro call.
#define SOAK_POINTER(name, params, args) uint16_t(FIELDBUS_CALL* name) params = nullptr;
    DEVICENET_SHARED_OPERATIONS(SOAK_POINTER)
#undef SOAK_POINTER
    uint16_t(FIELDBUS_CALL* ActiveModule)(uint8_t) = nullptr;
    uint16_t(FIELDBUS_CALL* CloseModule)(uint8_t) = nullptr;
};
// Taking the address by pasted name lets the compiler check the library's declaration against the
// pointer type: a missing function or a different signature stops the build instead of failing in
// the run.
#define SOAK_FILL_Dorvan(name, params, args) c.name = &Dorvan_##name;
#define SOAK_FILL_Tessel(name, params, args) c.name = &Tessel_##name;
// A lambda called on the spot, so that the filled table is an expression and can stand in a
// constructor's initialiser list. The prefix is pasted into names and must be the literal word
// Dorvan or Tessel, the two for which a SOAK_FILL macro exists.
#define SOAK_CALLS(prefix)                              \
    [] {                                                \
        DevicenetCalls c;                               \
        DEVICENET_SHARED_OPERATIONS(SOAK_FILL_##prefix) \
        c.ActiveModule = &prefix##_ActiveModule;        \
        c.CloseModule = &prefix##_CloseModule;          \
        return c;                                       \
    }()

constexpr uint8_t kProducer = 10;  // polled, 4 in, 2 out; produces kProduced
constexpr uint8_t kLoopback = 11;  // polled, 2 in, 2 out; answers each output byte + 1
// Its four bytes must match the producer's input size in AttachSlaves and Configure, and the
// length that Round compares.
const std::vector<uint8_t> kProduced = {0x11, 0x22, 0x33, 0x44};
const std::string kLoopName = "Sim Loop";
constexpr unsigned kRecords = 256;  // more than any listing delivers

// Connection sizes are inputs first, then outputs, and must agree with those that Configure passes
// to AddIOConnection. The producer answers with whatever SetInputData stored, the other slave with
// its own outputs.
void AttachSlaves(dnet::DevicenetMasterModule& module) {
    dnet::SimulatedSlave producer;
    producer.macId = kProducer;
    producer.connections = {{dnet::kPolled, {4, 2}}};
    module.AttachSlave(producer);
    dnet::SimulatedSlave loop;
    loop.macId = kLoopback;
    loop.loopback = true;
    loop.productName = kLoopName;
    loop.connections = {{dnet::kPolled, {2, 2}}};
    module.AttachSlave(loop);
}

// Runs the traffic common to both libraries through the function table, while the derived class
// supplies the simulated world, its cleaning and any extra checks. Start must succeed before Round
// is called, because the checks rely on the slaves and scan list set up there.
class DevicenetDevice : public Device {
  public:
    DevicenetDevice(DevicenetCalls calls, uint8_t module) : c_(calls), no_(module) {}

    bool Start(std::string* error) override {
        // StartWorld writes its own error text, so a failure is passed on as it is.
        if (!StartWorld(error)) return false;
        // Stored before the devices are started, so the first round can already expect kProduced.
        Module().SetInputData(kProducer, dnet::kPolled, kProduced);
        const uint16_t r = Configure();
        if (r != DNET_RES_OK) *error = "configuration failed with " + std::to_string(r);
        return r == DNET_RES_OK;
    }

    // Round 0 meets every modulus and so runs all the periodic checks at once; round 8 adds just
    // the scan list, round 16 also the explicit message. The counter is cut to a byte for
    // Loopback, so round 300 sends 44.
    void Round(uint64_t round, Tally& t) override {
        Loopback(static_cast<uint8_t>(round), t);
        uint16_t length = 0;
        uint8_t data[1024];
        uint16_t r = c_.ReadInputData(no_, kProducer, dnet::kPolled, &length, data);
        t.Expect(r == DNET_RES_OK && length == 4 && std::memcmp(data, kProduced.data(), 4) == 0,
                 "ReadInputData (the slave's inputs)", r);
        r = c_.GetSlaveStatus(no_, kProducer);
        t.Expect(r == dnet::kSlaveRunning, "GetSlaveStatus", r);
        r = c_.GetMasterStatus(no_);
        t.Expect(r == dnet::kMasterOk, "GetMasterStatus", r);
        if (round % 8 == 0) ScanList(t);
        if (round % 16 == 0) ExplicitMessage(t);
        if (round % 32 == 0) Attribute(t);
        BuildRound(round, t);
        // Throws away what the simulator has recorded of the traffic; nothing in this run reads
        // it.
        if (round % 128 == 0) DrainWorld();
    }

  protected:
    virtual bool StartWorld(std::string* error) = 0;
    virtual dnet::DevicenetMasterModule& Module() = 0;
    virtual void DrainWorld() = 0;
    virtual void BuildRound(uint64_t, Tally&) {}

    // MAC ID 5 at 500 kbit/s, both slaves with their connections, started.
    uint16_t Configure() {
        // The results of these two calls are ignored: they clear away earlier state, and the steps
        // below decide success. From there on the first failure skips the remaining steps and its
        // code is returned.
        c_.StopAllDevice(no_);
        c_.ClearAllConfig(no_);
        uint16_t r = c_.SetMasterMACID(no_, 5);
        if (r == DNET_RES_OK) r = c_.SetBaudRate(no_, 2);
        if (r == DNET_RES_OK) r = c_.AddDevice(no_, kProducer, 0);
        if (r == DNET_RES_OK) r = c_.AddIOConnection(no_, kProducer, dnet::kPolled, 4, 2, 10);
        if (r == DNET_RES_OK) r = c_.AddDevice(no_, kLoopback, 0);
        if (r == DNET_RES_OK) r = c_.AddIOConnection(no_, kLoopback, dnet::kPolled, 2, 2, 10);
        if (r == DNET_RES_OK) r = c_.StartAllDevice(no_);
        return r;
    }

    // The two bytes differ from each other, so swapped bytes are noticed: value 0x7F sends 7F 25
    // and expects 80 26. The read is not retried, so the first one after the write must already
    // show the answer.
    void Loopback(uint8_t value, Tally& t) {
        const uint8_t out[2] = {value, static_cast<uint8_t>(value ^ 0x5A)};
        uint16_t r = c_.WriteOutputData(no_, kLoopback, dnet::kPolled, 2, out);
        // Without a successful write the inputs would still answer an older output, and the read
        // would add a misleading second failure.
        if (!t.Expect(r == DNET_RES_OK, "WriteOutputData", r)) return;
        uint16_t length = 0;
        uint8_t in[1024];
        r = c_.ReadInputData(no_, kLoopback, dnet::kPolled, &length, in);
        // The sum is computed as int, so the cast is needed for the wrap: output 0xFF must come
        // back as 0x00, not 256.
        t.Expect(r == DNET_RES_OK && length == 2 && in[0] == static_cast<uint8_t>(out[0] + 1) &&
                     in[1] == static_cast<uint8_t>(out[1] + 1),
                 "ReadInputData (the loopback of the output just written)", r);
    }

    // Expects the producer first, which is both the order of adding and ascending MAC ID. Types
    // and connection rates are fetched but not compared.
    void ScanList(Tally& t) {
        uint16_t count = 0;
        // The call is given no capacity, so the arrays themselves must be large enough for the
        // longest list.
        uint8_t macs[kRecords], types[kRecords];
        uint16_t in[kRecords], out[kRecords], eprs[kRecords];
        const uint16_t r = c_.GetScanList(no_, &count, macs, types, in, out, eprs);
        t.Expect(r == DNET_RES_OK && count == 2 && macs[0] == kProducer && in[0] == 4 &&
                     macs[1] == kLoopback && out[1] == 2,
                 "GetScanList", r);
    }

    // The loopback slave's product name through an explicit message.
    void ExplicitMessage(Tally& t) {
        // In the Identity Object (class 1, instance 1) attribute 7 is the product name. The
        // attribute number travels as the single byte of service data.
        const uint8_t attribute = 7;
        uint16_t r =
            c_.SendExplicitMSG(no_, kLoopback, dnet::kGetAttributeSingle, 1, 1, 1, &attribute);
        if (!t.Expect(r == DNET_RES_OK, "SendExplicitMSG", r)) return;
        // Starting as pending gets the loop going. It is bounded by 100 calls, not by time, and a
        // reply still pending after them fails the next check.
        r = dnet::kServicePending;
        for (int i = 0; i < 100 && r == dnet::kServicePending; ++i)
            r = c_.IsExplicitMSGRespOK(no_, kLoopback);
        if (!t.Expect(r == dnet::kServiceDone, "IsExplicitMSGRespOK", r)) return;
        uint16_t length = 0;
        uint8_t data[1024];
        r = c_.GetExplicitMSGRespValue(no_, kLoopback, &length, data);
        // The name arrives as a length byte followed by its characters: "Sim Loop" gives 0x08 and
        // eight characters, nine bytes in all.
        const std::string expected =
            std::string(1, static_cast<char>(kLoopName.size())) + kLoopName;
        t.Expect(r == dnet::kStatusSuccess &&
                     std::string(reinterpret_cast<char*>(data), length) == expected,
                 "GetExplicitMSGRespValue (the slave's product name)", r);
    }

    // The producer's vendor ID through the attribute service.
    void Attribute(Tally& t) {
        // Class 1, instance 1, attribute 1 is the Identity Object's vendor ID.
        uint16_t r = c_.GetAttribute(no_, kProducer, 1, 1, 1);
        if (!t.Expect(r == DNET_RES_OK, "GetAttribute", r)) return;
        r = dnet::kServicePending;
        for (int i = 0; i < 100 && r == dnet::kServicePending; ++i)
            r = c_.IsGetAttributeOK(no_, kProducer);
        if (!t.Expect(r == dnet::kServiceDone, "IsGetAttributeOK", r)) return;
        uint16_t length = 0;
        uint8_t data[1024];
        r = c_.GetAttributeValue(no_, kProducer, &length, data);
        // The value is sent low byte first, so 21 03 is 0x0321. AttachSlaves sets no vendor ID, so
        // this is the simulated slave's default.
        t.Expect(r == DNET_RES_OK && length == 2 && data[0] == 0x21 && data[1] == 0x03,
                 "GetAttributeValue (the slave's vendor ID)", r);
    }

    DevicenetCalls c_;
    uint8_t no_;
};

class DorvanDevice final : public DevicenetDevice {
  public:
    // The base constructor runs before module_ exists; that works because it just stores the table
    // and the slot number.
    DorvanDevice() : DevicenetDevice(SOAK_CALLS(Dorvan), kSlot) {}
    const char* Name() const override { return "dorvan_ce"; }
    void Stop() override {
        // The library closes the module while it is still in its slot; removing it comes second.
        c_.CloseModule(no_);
        fieldbus::sim::sable::RemoveModule(kSlot);
    }

  private:
    static constexpr uint8_t kSlot = 1;
    bool StartWorld(std::string* error) override {
        // The slaves are in place before the library first sees the module.
        AttachSlaves(*module_);
        fieldbus::sim::sable::InsertModule(kSlot, module_);
        const uint16_t r = c_.ActiveModule(kSlot);
        if (r != DNET_RES_OK) *error = "ActiveModule: " + std::to_string(r);
        return r == DNET_RES_OK;
    }
    dnet::DevicenetMasterModule& Module() override { return *module_; }
    void DrainWorld() override { fieldbus::sim::sable::ClearJournal(kSlot); }

    // The process-data areas: the loopback's output bytes at 2, its inputs at 4.
    void BuildRound(uint64_t round, Tally& t) override {
        // Round 300 writes 96 2C and expects 97 2D. Offsets 2 and 4 follow the producer's two
        // output and four input bytes, so a change to its sizes moves them. These writes replace
        // the outputs that Loopback set earlier in the round.
        const uint8_t out[2] = {static_cast<uint8_t>(round >> 1), static_cast<uint8_t>(round)};
        uint16_t r = Dorvan_WriteOutputArea(no_, 2, 2, out);
        if (!t.Expect(r == DNET_RES_OK, "WriteOutputArea", r)) return;
        uint8_t back[2] = {}, in[2] = {};
        r = Dorvan_ReadbackOutputArea(no_, 2, 2, back);
        t.Expect(r == DNET_RES_OK && std::memcmp(back, out, 2) == 0, "ReadbackOutputArea", r);
        r = Dorvan_ReadInputArea(no_, 4, 2, in);
        t.Expect(r == DNET_RES_OK && in[0] == static_cast<uint8_t>(out[0] + 1) &&
                     in[1] == static_cast<uint8_t>(out[1] + 1),
                 "ReadInputArea (the loopback of the area just written)", r);
        // First happens in round 999. Configure is not called again, so the following rounds,
        // starting with the scan list check in round 1000, require the configuration to outlast
        // the cycle.
        if (round % 1000 == 999) {
            r = Dorvan_CloseModule(no_);
            t.Expect(r == DNET_RES_OK, "CloseModule", r);
            r = Dorvan_ActiveModule(no_);
            t.Expect(r == DNET_RES_OK, "ActiveModule after CloseModule", r);
        }
    }

    std::shared_ptr<dnet::DevicenetMasterModule> module_ =
        std::make_shared<dnet::DevicenetMasterModule>();
};

class TesselDevice final : public DevicenetDevice {
  public:
    TesselDevice() : DevicenetDevice(SOAK_CALLS(Tessel), kPort) {}
    const char* Name() const override { return "tessel"; }
    void Stop() override {
        c_.CloseModule(no_);
        converter_.Stop();
    }

  private:
    static constexpr uint8_t kPort = 5;
    bool StartWorld(std::string* error) override {
        // The first call creates the COM-port folder, which has to exist before the converter
        // starts.
        if (!ComPortsReady()) {
            *error = "no COM-port folder";
            return false;
        }
        AttachSlaves(converter_.Module());
        if (!converter_.Start(error)) return false;
        const uint16_t r = c_.ActiveModule(kPort);
        if (r != DNET_RES_OK) *error = "ActiveModule: " + std::to_string(r);
        return r == DNET_RES_OK;
    }
    dnet::DevicenetMasterModule& Module() override { return converter_.Module(); }
    // The returned requests are dropped; taking them is what empties the record.
    void DrainWorld() override { converter_.TakeRequests(); }
    void BuildRound(uint64_t round, Tally& t) override {
        // The window's contents are not compared, just the result of the call.
        if (round % 64 != 0) return;
        uint16_t count = 0, values[TESSEL_DEBUG_WINDOW_WORDS];
        const uint16_t r = Tessel_GetFirmDebugWnd(no_, &count, values);
        t.Expect(r == DNET_RES_OK, "GetFirmDebugWnd", r);
    }

    // The emulator and the library calls must use the same port number, hence the shared kPort.
    fieldbus::sim::usb::UsbConverter converter_{
        fieldbus::sim::usb::UsbConverterOptions{.portNumber = kPort}};
};

}  // namespace

// Constructs the devices without starting them; the caller runs Start, Round and Stop.
std::vector<std::unique_ptr<Device>> DevicenetDevices() {
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(std::make_unique<DorvanDevice>());
    devices.push_back(std::make_unique<TesselDevice>());
    return devices;
}

}  // namespace soak
