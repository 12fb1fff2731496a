// The HMI driver's device of the soak run: libCalder.so as the HMI runtime calls it, with a
// CANopen board ("Marlow:4", a second converter emulator on COM 4) and a DeviceNet board
// ("Tessel:6", a second USB converter emulator on COM 6). Each round writes an SDO item and
// reads it back, reads a PDO item and a slave's inputs checked against their values, and writes
// a loopback slave's outputs and reads their loopback.
#include <cstring>
#include <string>
#include <vector>

#include "Calder.h"
#include "Tessel.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/soak_traffic/device.h"
#include "tests/support/calder_items.h"

namespace soak {
namespace {

namespace sim = fieldbus::sim::canopen;
namespace dnet = fieldbus::sim::devicenet;
namespace usb = fieldbus::sim::usb;

constexpr uint8_t kCanopenPort = 4;
constexpr uint8_t kDevicenetPort = 6;
constexpr uint8_t kNode = 1;
const std::string kCanopenHeader = "Marlow:4:6";
const std::string kDevicenetHeader = "Tessel:6";

class CalderDevice final : public Device {
  public:
    const char* Name() const override { return "calder"; }

    bool Start(std::string* error) override {
        if (!ComPortsReady()) {
            *error = "no COM-port folder";
            return false;
        }
        if (!canopen_.Start(error) || !devicenet_.Start(error)) return false;
        {
            // The converter's thread runs: its firmware is changed only while locked.
            auto firmware = canopen_.Firmware();
            sim::ObjectDictionary& od = firmware->AttachNode(kNode).Dictionary();
            od.DefineNumber(0x6000, 0, sim::datatype::kUnsigned64, sim::AccessType::ReadWrite,
                            0x8877665544332211ull, true);
            od.DefineNumber(0x2000, 1, sim::datatype::kUnsigned32, sim::AccessType::ReadWrite, 0);
        }
        dnet::SimulatedSlave producer;
        producer.macId = 10;
        producer.connections = {{dnet::kPolled, {4, 2}}};
        devicenet_.Module().AttachSlave(producer);
        dnet::SimulatedSlave loop;
        loop.macId = 11;
        loop.loopback = true;
        loop.connections = {{dnet::kPolled, {2, 2}}};
        devicenet_.Module().AttachSlave(loop);
        devicenet_.Module().SetInputData(10, dnet::kPolled, {0x11, 0x22, 0x33, 0x44});
        // The converter's scan list is its own configuration, made once with its library.
        if (Tessel_ActiveModule(kDevicenetPort) != 0 || Tessel_AddDevice(kDevicenetPort, 10, 0) ||
            Tessel_AddIOConnection(kDevicenetPort, 10, dnet::kPolled, 4, 2, 100) ||
            Tessel_AddDevice(kDevicenetPort, 11, 0) ||
            Tessel_AddIOConnection(kDevicenetPort, 11, dnet::kPolled, 2, 2, 100) ||
            Tessel_CloseModule(kDevicenetPort) != 0) {
            *error = "the converter's scan list";
            return false;
        }
        char version[CALDER_VERSION_SIZE];
        int32_t e = 0;
        return UDrvOpen(0, 0, version, &e) == 1;
    }

    void Round(uint64_t round, Tally& t) override {
        const int32_t value = static_cast<int32_t>(round * 2654435761u);
        int32_t e = 0;
        t.Expect(Write(kCanopenHeader, "1:2000:1:4:1", value, e) == 1, "SDO item write", e);
        int32_t read = 0;
        t.Expect(Read(kCanopenHeader, "1:2000:1:4:1", read, e) == 1 && read == value,
                 "SDO item read (the value just written)", e);
        t.Expect(Read(kCanopenHeader, "0:181:1:4:0", read, e) == 1 && read == 0x44332211,
                 "PDO item read (the node's process data)", e);
        t.Expect(Read(kDevicenetHeader, "0:A:1:4", read, e) == 1 && read == 0x44332211,
                 "DeviceNet item read (the slave's inputs)", e);
        const int32_t out = static_cast<int32_t>(round & 0x7F7F);
        t.Expect(Write(kDevicenetHeader, "0:B:1:2", out, e) == 1, "DeviceNet item write", e);
        // The loopback answers the new outputs in one of the next scans.
        bool looped = false;
        for (int i = 0; i < 50 && !looped; ++i)
            looped = Read(kDevicenetHeader, "0:B:1:2", read, e) == 1 && read == out + 0x0101;
        t.Expect(looped, "DeviceNet item read (the loopback of the outputs just written)", e);
        if (round % 128 == 0) {
            canopen_.TakeLog();
            devicenet_.TakeRequests();
        }
    }

    void Stop() override {
        UDrvClose();
        devicenet_.Stop();
        canopen_.Stop();
    }

  private:
    static int32_t Read(const std::string& header, const std::string& address, int32_t& value,
                        int32_t& error) {
        return fieldbus::test::CalderReadInteger(header, address, value, error);
    }
    static int32_t Write(const std::string& header, const std::string& address, int32_t value,
                         int32_t& error) {
        return fieldbus::test::CalderWriteInteger(header, address, value, error);
    }

    sim::PtyConverter canopen_{sim::ConverterOptions{.portNumber = kCanopenPort}};
    usb::UsbConverter devicenet_{usb::UsbConverterOptions{.portNumber = kDevicenetPort}};
};

}  // namespace

std::vector<std::unique_ptr<Device>> HmiDevices() {
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(std::make_unique<CalderDevice>());
    return devices;
}

}  // namespace soak
