#include "tools/fieldbus/devicenet/connection.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sable.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/example_slaves.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "sim/sable/sable_control.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/devices.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace dnet = sim::devicenet;

namespace {

constexpr uint8_t kSimulatedSlot = 0;
constexpr unsigned kSimulatedUsbPort = 1;

constexpr uint16_t kExpectedPacketRate = 10;

}  // namespace

uint16_t AwaitService(const std::function<uint16_t()>& query) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint16_t status = query();
    while (status == kServicePending && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = query();
    }
    return status;
}

DevicenetConnection::~DevicenetConnection() {
    if (active_) Show("CloseModule", "", api_->CloseModule(module_));
    if (converter_) converter_->Stop();
    if (insertedModule_) sim::sable::RemoveModule(module_);
}

uint16_t DevicenetConnection::Show(const std::string& operation, const std::string& arguments,
                                   uint16_t code) {
    Output::Get().Call(MakeCall(ResultFamily::Devicenet,
                                api_->prefix + "_" + operation + "(" + moduleText_ +
                                    (arguments.empty() ? "" : ", " + arguments) + ")",
                                code));
    return code;
}

bool DevicenetConnection::Simulated() const {
    return simulatedBus_;
}

bool DevicenetConnection::WithSimulation(
    const std::function<void(dnet::DevicenetMasterModule&)>& change) {
    if (converter_) {
        change(converter_->Module());
        return true;
    }
    if (simulatedModule_) {
        change(*simulatedModule_);
        return true;
    }
    return false;
}

bool DevicenetConnection::ConfigureSimulatedScanList() {
    if (!Simulated()) return true;
    uint16_t count = 0;
    uint8_t macs[kMaxListRecords], types[kMaxListRecords];
    uint16_t ins[kMaxListRecords], outs[kMaxListRecords], eprs[kMaxListRecords];
    if (api_->GetScanList(module_, &count, macs, types, ins, outs, eprs) == DNET_RES_OK &&
        count > 0)
        return true;
    Output::Get().Note("simulated world: the simulated slaves go into the scan list first");
    for (const dnet::ExampleSlave& s : dnet::kExampleSlaves) {
        if (Show("AddDevice", "MAC " + std::to_string(s.macId),
                 api_->AddDevice(module_, s.macId, 0)) != DNET_RES_OK)
            return false;
        if (Show("AddIOConnection",
                 "MAC " + std::to_string(s.macId) + ", polled, " + std::to_string(s.inputLength) +
                     " in, " + std::to_string(s.outputLength) + " out",
                 api_->AddIOConnection(module_, s.macId, DNET_CONNECTION_POLLED, s.inputLength,
                                       s.outputLength, kExpectedPacketRate)) != DNET_RES_OK)
            return false;
    }
    return true;
}

bool DevicenetConnection::OpenSlot(const DevicenetTarget& target) {
    // The backplane holds what FIELDBUS_SIM_SLOTS put there, if anything.
    uint8_t count = 0, slots[8] = {};
    api_->TotalDorvanModule(&count, slots);
    int slot = target.slot;
    if (slot < 0 && count > 0) slot = slots[0];
    if (slot < 0) slot = kSimulatedSlot;
    module_ = static_cast<uint8_t>(slot);
    moduleText_ = "slot " + std::to_string(slot);
    char name[SABLE_MODULE_NAME_SIZE] = {};
    const uint16_t kind = sim::sable::QueryModuleName(module_, name);
    if (kind == SABLE_KIND_NONE) {
        simulatedModule_ = std::make_shared<dnet::DevicenetMasterModule>();
        dnet::AttachExampleSlaves(*simulatedModule_);
        sim::sable::InsertModule(module_, simulatedModule_);
        insertedModule_ = true;
        simulatedBus_ = true;
        Output::Get().Note("simulated controller: DeviceNet master module in slot " +
                           std::to_string(slot) + ", slaves MAC 10 (loopback) and 11");
    } else if (kind != SABLE_KIND_DEVICENET_MASTER) {
        std::fprintf(stderr, "slot %d holds \"%s\", not a DeviceNet master module\n", slot, name);
        return false;
    } else {
        // A module that FIELDBUS_SIM_SLOTS put there: the example slaves are on its bus.
        simulatedBus_ = true;
    }
    return true;
}

bool DevicenetConnection::OpenUsb(const DevicenetTarget& target) {
    if (target.usb == "sim") {
        folder_ = std::make_unique<sim::canopen::ComPatternFolder>();
        if (!folder_->Ok()) {
            std::fprintf(stderr, "cannot create a folder for the simulated COM port\n");
            return false;
        }
        converter_ = std::make_unique<sim::usb::UsbConverter>(
            sim::usb::UsbConverterOptions{.portNumber = kSimulatedUsbPort});
        dnet::AttachExampleSlaves(converter_->Module());
        std::string error;
        if (!converter_->Start(&error)) {
            std::fprintf(stderr, "simulated USB converter: %s\n", error.c_str());
            return false;
        }
        module_ = kSimulatedUsbPort;
        simulatedBus_ = true;
        Output::Get().Note("simulated USB DeviceNet converter on COM1 (" + converter_->PortPath() +
                           "), slaves MAC 10 (loopback) and 11");
    } else {
        const UsbDevice device = ParseUsbDevice(target.usb);
        if (!device.devicePath.empty())
            setenv("FIELDBUS_COM_PATTERN", device.devicePath.c_str(), 1);
        module_ = static_cast<uint8_t>(device.port);
        const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
        const std::string path = os::ComPortPath(device.port);
        Output::Get().Note("COM" + std::to_string(device.port) + " is " + path +
                           (pattern == nullptr || *pattern == '\0'
                                ? " (FIELDBUS_COM_PATTERN is not set; set it to e.g. /dev/ttyUSB%d)"
                                : ""));
    }
    moduleText_ = "COM" + std::to_string(module_);
    return true;
}

bool DevicenetConnection::Open(const DevicenetTarget& target, bool activate) {
    const DevicenetBuild build = target.UsbBuild()       ? DevicenetBuild::Tessel
                                 : target.build == "xpe" ? DevicenetBuild::DorvanXpe
                                                         : DevicenetBuild::DorvanCe;
    std::string error;
    api_ = LoadDevicenetApi(build, error);
    if (!api_) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (!(target.UsbBuild() ? OpenUsb(target) : OpenSlot(target))) return false;
    if (!activate) return true;
    const uint16_t r = Show("ActiveModule", "", api_->ActiveModule(module_));
    if (r != DNET_RES_OK && target.UsbBuild() && !converter_) {
        const std::string path = os::ComPortPath(module_);
        const std::string problem = DeviceOpenProblem(path);
        std::fprintf(
            stderr, "cannot open %s: %s\n", path.c_str(),
            problem.empty() ? "it opens now, but the library could not open it" : problem.c_str());
    }
    active_ = r == DNET_RES_OK;
    return active_;
}

std::unique_ptr<DevicenetConnection> OpenDevicenet(const DevicenetTarget& target, bool activate) {
    auto connection = std::make_unique<DevicenetConnection>();
    if (!connection->Open(target, activate)) return nullptr;
    return connection;
}

}  // namespace fieldbus::tools
