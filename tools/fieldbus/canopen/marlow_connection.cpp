// The serial build: libMarlow.so on a COM port, either a real converter or the simulated one
// served on a pseudo-terminal by this process.
#include <cstdio>
#include <cstdlib>

#include "Marlow.h"
#include "platform/os/os.h"
#include "sim/canopen/pty_converter.h"
#include "tools/fieldbus/canopen/connection.h"
#include "tools/fieldbus/support/devices.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

// The port the simulated converter is published at (any number works: it has its own folder).
constexpr unsigned kSimulatedPort = 7;

// The table is built on the first call and shared afterwards; connections keep only a pointer to
// it. The boot-up operations that the PCI and slot builds add are not filled in here, which is why
// the events command tests those pointers for null before it uses them.
const CanopenApi& MarlowApi() {
    static const CanopenApi api = [] {
        CanopenApi a;
        a.prefix = "Marlow";
        a.library = "libMarlow.so";
#define FIELDBUS_TOOL_MARLOW(name, params, args) a.name = &Marlow_##name;
        CANOPEN_SHARED_OPERATIONS(FIELDBUS_TOOL_MARLOW)
#undef FIELDBUS_TOOL_MARLOW
        FIELDBUS_TOOL_FILL_CANOPEN_API(a, Marlow);
        return a;
    }();
    return api;
}

// A null converter_ stands for a real port: Simulated and WithSimulation both decide by that
// pointer alone.
class SerialConnection final : public CanopenConnection {
  public:
    // The master is shut down while the converter still answers on its pseudo-terminal, so this
    // cannot be left to the base class, whose destructor runs after converter_ is gone. The
    // members then go in reverse order of declaration, the converter before the folder.
    ~SerialConnection() override {
        Shutdown();
        if (converter_) converter_->Stop();
    }

    bool Open(const CanopenTarget& target) {
        api_ = &MarlowApi();
        Output& out = Output::Get();
        if (target.Simulated()) {
            if (!StartSimulation(target)) return false;
        } else {
            const UsbDevice device = ParseUsbDevice(target.usb);
            interface_ = static_cast<uint8_t>(device.port);
            // A device path replaces a pattern already in the environment (the last argument 1
            // overwrites). It is set before the variable is read back below, so the note does not
            // call it unset.
            if (!device.devicePath.empty())
                setenv("FIELDBUS_COM_PATTERN", device.devicePath.c_str(), 1);
            const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
            devicePath_ = os::ComPortPath(device.port);
            if (pattern == nullptr || *pattern == '\0')
                out.Note("COM" + std::to_string(device.port) + " is " + devicePath_ +
                         " (FIELDBUS_COM_PATTERN is not set; set it to e.g. /dev/ttyUSB%d)");
            else
                out.Note("COM" + std::to_string(device.port) + " is " + devicePath_);
        }
        interfaceText_ = "COM" + std::to_string(interface_);
        return Initialise(target);
    }

    // Silent for the simulated port, because StartSimulation leaves devicePath_ empty.
    void ExplainInitFailure(uint16_t result) override {
        if (result != RES_PORT_OPEN_FAILED || devicePath_.empty()) return;
        const std::string problem = DeviceOpenProblem(devicePath_);
        std::fprintf(
            stderr, "cannot open %s: %s\n", devicePath_.c_str(),
            problem.empty() ? "it opens now, but the library could not open it" : problem.c_str());
    }

    // The firmware handle stays in a local so that it lives until change has returned. On a real
    // port change is not run and the result is false.
    bool WithSimulation(
        const std::function<void(sim::canopen::CanopenFirmware&)>& change) override {
        if (!converter_) return false;
        auto firmware = converter_->Firmware();
        change(*firmware);
        return true;
    }
    bool Simulated() const override { return converter_ != nullptr; }

  private:
    // The nodes are attached before Start, so the bus is complete when the converter begins to
    // serve. After a failure the destructor cleans up whatever was already built.
    bool StartSimulation(const CanopenTarget& target) {
        folder_ = std::make_unique<sim::canopen::ComPatternFolder>();
        if (!folder_->Ok()) {
            std::fprintf(stderr, "cannot create a folder for the simulated COM port\n");
            return false;
        }
        interface_ = kSimulatedPort;
        converter_ = std::make_unique<sim::canopen::PtyConverter>(
            sim::canopen::ConverterOptions{.portNumber = kSimulatedPort});
        std::string nodes;
        if (!AttachSimulatedNodes(*converter_->Firmware(), target.simNodes, nodes)) return false;
        std::string error;
        if (!converter_->Start(&error)) {
            std::fprintf(stderr, "simulated converter: %s\n", error.c_str());
            return false;
        }
        Output::Get().Note("simulated USB converter on COM" + std::to_string(kSimulatedPort) +
                           " (" + converter_->PortPath() + "), " + nodes);
        return true;
    }

    std::string devicePath_;
    std::unique_ptr<sim::canopen::ComPatternFolder> folder_;
    std::unique_ptr<sim::canopen::PtyConverter> converter_;
};

}  // namespace

std::unique_ptr<CanopenConnection> OpenSerialCanopen(const CanopenTarget& target) {
    auto connection = std::make_unique<SerialConnection>();
    if (!connection->Open(target)) return nullptr;
    return connection;
}

}  // namespace fieldbus::tools
