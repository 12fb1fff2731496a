// fieldbus-sim: the simulated devices that sit behind a COM port, each on a pseudo-terminal
// published as COM port n, served until interrupted, so that any application can be tried
// against them: the CANopen USB converter with its nodes (--port), the USB DeviceNet converter
// with its slaves (--devicenet-usb), the serial CAN converter on an echoing bus (--serial-can).
// Each kind of device is one row of kDevices.
#include <signal.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/example_slaves.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "sim/serial_can/serial_can_converter.h"

namespace {

namespace co = fieldbus::sim::canopen;
namespace usb = fieldbus::sim::usb;

// Usage covers a refused command line as well as two devices asked for on one port; failed covers
// a missing port folder and a device that does not start.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Sets the length of one wait in main and the firing window in CanopenConverterDevice::Tick. It
// has to stay below 1000, since main puts the whole tick into the nanoseconds of a timespec, and
// not above the smallest --emcy period (100), or one period could pass within a tick.
constexpr uint32_t kTickMs = 100;

// What the options asked for.
struct Settings {
    int canopenPort = -1;  // -1: no CANopen converter (1 when no device is asked for)
    // These three lists hold the texts as typed. The option checks in main have already accepted
    // them, and CanopenConverterDevice::Start parses them again.
    std::vector<std::string> nodes;
    std::vector<std::string> busy;
    std::vector<std::string> emcy;
    bool trace = false;
    int devicenetUsbPort = -1;
    // Matters only together with devicenetUsbPort: the flag alone does not ask for a device.
    bool devicenetLoader = false;
    int serialCanPort = -1;
};

// One device served on a pseudo-terminal.
class ServedDevice {
  public:
    virtual ~ServedDevice() = default;
    // Builds the device and publishes it; false with the reason.
    virtual bool Start(std::string& error) = 0;
    // "serving COMn at <path> (...)".
    virtual std::string Serving() const = 0;
    // Called every tick with the time since the start.
    virtual void Tick(uint64_t /*elapsedMs*/) {}
    // main also calls this on a device whose Start has just returned false, so it has to cope with
    // a device that is not running.
    virtual void Stop() = 0;
};

// Base 0 lets strtoul take decimal, hexadecimal and octal: "16", "0x10" and "020" all give 16.
// Trailing characters fail the *end test. A negative or overflowing number comes back as a huge
// value and fails the limit, as long as `max` is well below ULONG_MAX. `out` may be written even
// when the answer is false.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0' && out <= max;
}

// "A=B" with both parts numbers up to the limits.
bool ParsePair(const std::string& text, unsigned long maxA, unsigned long maxB, unsigned long& a,
               unsigned long& b) {
    // Splits at the first '=': "0x10=500" gives 16 and 500. An empty half is refused by
    // ParseNumber, and a second '=' stays in the B part, where it stops the number.
    const size_t eq = text.find('=');
    return eq != std::string::npos && ParseNumber(text.substr(0, eq), maxA, a) &&
           ParseNumber(text.substr(eq + 1), maxB, b);
}

void PrintRecord(const co::WireRecord& r) {
    // The time is padded to eight columns and both direction marks are equally wide, so the
    // payload bytes of all records line up.
    std::printf("%8llu %s", static_cast<unsigned long long>(r.timeMs),
                r.fromHost ? "host ->" : "    <-");
    for (uint8_t b : r.payload) std::printf(" %02X", b);
    std::printf("\n");
}

// Serves the CANopen converter. The constructor only makes it; Start sets up busy times and nodes
// before the converter begins to serve, and Tick then sends the periodic EMCYs and prints the
// trace. The settings are held by reference, so they must outlive the device.
class CanopenConverterDevice final : public ServedDevice {
  public:
    explicit CanopenConverterDevice(const Settings& s) : settings_(s) {
        co::ConverterOptions options;
        options.portNumber = static_cast<unsigned>(s.canopenPort);
        converter_ = std::make_unique<co::PtyConverter>(options);
    }
    bool Start(std::string& error) override {
        {
            // The inner block ends the life of `world` before converter_->Start runs below. Keep
            // the set-up of the simulated network inside it.
            auto world = converter_->Firmware();
            for (const std::string& b : settings_.busy) {
                unsigned long code = 0, ms = 0;
                // The result can be ignored because PairCheck accepted the same text with the same
                // limits. Change the limits here and in main together, or a refused pair would
                // leave the zeros or half-parsed values in use.
                ParsePair(b, 255, 600000, code, ms);
                world->SetCommandDuration(static_cast<uint8_t>(code), static_cast<uint32_t>(ms));
            }
            for (const std::string& n : settings_.nodes) {
                const size_t eq = n.find('=');
                unsigned long id = 0;
                // Without an '=', eq is npos and substr(0, npos) is the whole text, so one line
                // handles both "5" and "5=FILE.eds".
                ParseNumber(n.substr(0, eq), 127, id);
                if (eq == std::string::npos) {
                    world->AttachNode(static_cast<uint8_t>(id));
                    std::printf("node %lu: minimal object dictionary\n", id);
                    continue;
                }
                const std::string file = n.substr(eq + 1);
                co::SimNode* node =
                    world->AttachNodeFromEds(static_cast<uint8_t>(id), file, &error);
                // The reason is already in `error`; main prints it, stops the devices and exits.
                // Nodes attached before this one are left as they are.
                if (node == nullptr) return false;
                std::printf("node %lu: %s (%zu objects, %zu entries)\n", id, file.c_str(),
                            node->Dictionary().ObjectCount(), node->Dictionary().EntryCount());
            }
        }
        for (const std::string& e : settings_.emcy) {
            unsigned long id = 0, ms = 0;
            // The check in main requires at least 100 ms, which keeps a zero period out of the
            // divisions in Tick.
            ParsePair(e, 127, 600000, id, ms);
            emcyPeriods_.emplace_back(static_cast<uint8_t>(id), static_cast<uint32_t>(ms));
        }
        return converter_->Start(&error);
    }
    std::string Serving() const override {
        return "serving COM" + std::to_string(settings_.canopenPort) + " at " +
               converter_->PortPath() + " (pty " + converter_->DevicePath() +
               "): CANopen USB converter";
    }
    void Tick(uint64_t elapsedMs) override {
        for (auto [id, periodMs] : emcyPeriods_) {
            // Generic error (0x1000), error register bit 0, a running count in the last bytes.
            const uint32_t count = static_cast<uint32_t>(elapsedMs / periodMs);
            // True at the first tick on or after each multiple of the period. With 250 ms, the
            // ticks at 300, 500, 800 and 1000 leave 50, 0, 50 and 0, so they fire with counts 1 to
            // 4, while 100 and 200 do not. It fires once per period because elapsedMs grows by
            // exactly kTickMs per call. The count goes low byte first: 300 is sent as 2C 01.
            if (elapsedMs % periodMs < kTickMs)
                converter_->Firmware()->RaiseEmcy(id,
                                                  {0x00, 0x10, 0x01, static_cast<uint8_t>(count),
                                                   static_cast<uint8_t>(count >> 8), 0, 0, 0});
        }
        // The log is taken on every tick, whether or not it is traced; only the printing depends
        // on --trace.
        const std::vector<co::WireRecord> log = converter_->TakeLog();
        if (settings_.trace) {
            for (const co::WireRecord& r : log) PrintRecord(r);
            // Output to a pipe or file is block-buffered, so without this a reader would see the
            // trace late and in lumps.
            std::fflush(stdout);
        }
    }
    void Stop() override { converter_->Stop(); }

  private:
    const Settings& settings_;
    std::unique_ptr<co::PtyConverter> converter_;
    std::vector<std::pair<uint8_t, uint32_t>> emcyPeriods_;
};

// Serves the DeviceNet converter. The example slaves are attached in the constructor, so they are
// on the module before Start publishes the port. As with the other devices, the settings are only
// referenced.
class DevicenetConverterDevice final : public ServedDevice {
  public:
    explicit DevicenetConverterDevice(const Settings& s) : settings_(s) {
        usb::UsbConverterOptions options;
        options.portNumber = static_cast<unsigned>(s.devicenetUsbPort);
        options.startInLoader = s.devicenetLoader;
        converter_ = std::make_unique<usb::UsbConverter>(options);
        fieldbus::sim::devicenet::AttachExampleSlaves(converter_->Module());
    }
    bool Start(std::string& error) override { return converter_->Start(&error); }
    std::string Serving() const override {
        // The slave list in this text is fixed, not read from the module; keep it in step with
        // AttachExampleSlaves.
        return "serving COM" + std::to_string(settings_.devicenetUsbPort) + " at " +
               converter_->PortPath() + ": USB DeviceNet converter" +
               (settings_.devicenetLoader ? " in download mode" : "") +
               ", slaves MAC 10 (loopback, polled 4/4) and 11 (polled 2/2)";
    }
    void Tick(uint64_t) override {
        // Taken before the trace test, so requests are collected on every tick even when nothing
        // is printed.
        const auto requests = converter_->TakeRequests();
        if (!settings_.trace) return;
        for (const auto& frame : requests) {
            std::printf("devicenet host ->");
            for (uint8_t b : frame) std::printf(" %02X", b);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    void Stop() override { converter_->Stop(); }

  private:
    const Settings& settings_;
    std::unique_ptr<usb::UsbConverter> converter_;
};

class SerialCanConverterDevice final : public ServedDevice {
  public:
    explicit SerialCanConverterDevice(const Settings& s) : settings_(s) {
        fieldbus::sim::serialcan::ConverterOptions options;
        options.portNumber = static_cast<unsigned>(s.serialCanPort);
        converter_ = std::make_unique<fieldbus::sim::serialcan::SerialCanConverter>(options);
        // Every frame the host sends comes back from the bus, so an application sees traffic.
        converter_->Bus()->SetEcho(true);
    }
    bool Start(std::string& error) override { return converter_->Start(&error); }
    std::string Serving() const override {
        return "serving COM" + std::to_string(settings_.serialCanPort) + " at " +
               converter_->PortPath() + " (pty " + converter_->DevicePath() +
               "): serial CAN converter, its bus echoing every frame";
    }
    void Tick(uint64_t) override {
        const auto lines = converter_->TakeHostLines();
        if (!settings_.trace) return;
        // Each line is copied because its closing carriage return is cut off; printed to a
        // terminal, it would send the cursor back to the start of the line. The empty test must
        // come first, as back() on an empty string is undefined.
        for (std::string line : lines) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::printf("serial-can host -> %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    void Stop() override { converter_->Stop(); }

  private:
    const Settings& settings_;
    std::unique_ptr<fieldbus::sim::serialcan::SerialCanConverter> converter_;
};

// The kinds of device this program serves: whether the settings ask for one, and how it is made.
struct DeviceKind {
    // Shown in front of the reason when Start fails.
    const char* name;
    bool (*wanted)(const Settings&);
    std::unique_ptr<ServedDevice> (*make)(const Settings&);
};
// The order here is the order of starting, reporting, ticking and stopping. The lambdas must stay
// without captures to convert to plain function pointers, and those for `make` name their return
// type because a pointer to the derived class would not match the field.
const DeviceKind kDevices[] = {
    {"CANopen USB converter", [](const Settings& s) { return s.canopenPort > 0; },
     [](const Settings& s) -> std::unique_ptr<ServedDevice> {
         return std::make_unique<CanopenConverterDevice>(s);
     }},
    {"USB DeviceNet converter", [](const Settings& s) { return s.devicenetUsbPort > 0; },
     [](const Settings& s) -> std::unique_ptr<ServedDevice> {
         return std::make_unique<DevicenetConverterDevice>(s);
     }},
    {"serial CAN converter", [](const Settings& s) { return s.serialCanPort > 0; },
     [](const Settings& s) -> std::unique_ptr<ServedDevice> {
         return std::make_unique<SerialCanConverterDevice>(s);
     }},
};

// Each maximum comes before its minimum in the parameters. An empty string tells CLI11 that the
// text is accepted, anything else is the error shown. For --emcy, "5=50" parses but is refused
// because 50 is below the minimum of 100. `form` is captured as a pointer and so must be a literal
// or outlive the validator; it also describes the value in the help.
CLI::Validator PairCheck(const char* form, unsigned long maxA, unsigned long minA,
                         unsigned long maxB, unsigned long minB) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            unsigned long a = 0, b = 0;
            if (!ParsePair(text, maxA, maxB, a, b) || a < minA || b < minB)
                return "'" + text + "' is not " + form;
            return "";
        },
        form);
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    CLI::App app{
        "Serves simulated devices on pseudo-terminals until interrupted, each published as a COM "
        "port: the path of FIELDBUS_COM_PATTERN with %d replaced by the port number; when the "
        "variable is unset a private folder is made for them and the line to export is "
        "printed. Without a device option, the CANopen USB converter is served on COM1."};
    app.name("fieldbus-sim");
    app.set_version_flag("--version", std::string("fieldbus-sim ") + FIELDBUS_VERSION);
    app.add_option("--port", s.canopenPort, "the CANopen USB converter on COM port N")
        ->check(CLI::Range(1, 255));
    app.add_option("--node", s.nodes,
                   "CANopen: a node ID with a minimal dictionary, or ID=FILE.eds (repeatable)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                unsigned long id = 0;
                const size_t eq = text.find('=');
                // Only the node id is judged here. The EDS file is first opened when the device
                // starts, so a bad file ends in kExitFailed, not kExitUsage.
                if (!ParseNumber(text.substr(0, eq), 127, id) || id == 0)
                    return "'" + text + "' needs a node id from 1 to 127 (ID or ID=FILE.eds)";
                return "";
            },
            "ID[=FILE.eds]"));
    app.add_option("--busy", s.busy,
                   "CANopen: command CODE (e.g. 0x10) runs MS ms, answering busy meanwhile")
        ->check(PairCheck("CODE=MS (code 0 to 255, MS up to 600000)", 255, 0, 600000, 0));
    app.add_option("--emcy", s.emcy,
                   "CANopen: node ID sends an EMCY (error code 0x1000) every MS ms (at least "
                   "100) once the master has it in its node list")
        ->check(PairCheck("ID=MS (node 1 to 127, MS 100 to 600000)", 127, 1, 600000, 100));
    app.add_option("--devicenet-usb", s.devicenetUsbPort,
                   "the USB DeviceNet converter on COM port N, with slaves MAC 10 and 11")
        ->check(CLI::Range(1, 254));
    app.add_flag("--devicenet-loader", s.devicenetLoader,
                 "the USB DeviceNet converter starts in download mode");
    app.add_option("--serial-can", s.serialCanPort,
                   "a serial CAN converter on COM port N, its bus echoing every frame")
        ->check(CLI::Range(1, 255));
    app.add_flag("--trace", s.trace,
                 "print every request (and CANopen reply; event polls left out)");
    try {
        // CLI::Success derives from CLI::ParseError, so its handler has to come first; otherwise
        // --help and --version would end as usage errors.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; CLI11's own exit code is dropped in favour of
        // kExitUsage.
        app.exit(e);
        return kExitUsage;
    }
    // Devices that were not asked for all hold -1, hence the test for a positive port before the
    // comparison.
    const int ports[] = {s.canopenPort, s.devicenetUsbPort, s.serialCanPort};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (ports[i] > 0 && ports[i] == ports[j]) {
                std::fprintf(stderr, "fieldbus-sim: two devices on COM%d\n", ports[i]);
                return kExitUsage;
            }
    // With no other device wanted, the default port cannot collide, so it can be set after the
    // check above.
    if (s.canopenPort < 0 && s.devicenetUsbPort < 0 && s.serialCanPort < 0) s.canopenPort = 1;

    // SIGINT and SIGTERM are taken by sigtimedwait below; blocked before the serving threads
    // start, so that they never receive them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads started later inherit this mask. The main thread needs it as well: an unblocked
    // SIGINT or SIGTERM would end the process by default, before the devices are stopped.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before `devices`, so it is destroyed after them and the folder object outlives the
    // ports. It stays null when the variable names a pattern; an empty variable counts as unset.
    std::unique_ptr<co::ComPatternFolder> folder;
    const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
    if (pattern == nullptr || *pattern == '\0') {
        folder = std::make_unique<co::ComPatternFolder>();
        if (!folder->Ok()) {
            std::fprintf(stderr, "fieldbus-sim: cannot create a folder for the ports\n");
            return kExitFailed;
        }
    }

    std::vector<std::unique_ptr<ServedDevice>> devices;
    for (const DeviceKind& kind : kDevices) {
        if (!kind.wanted(s)) continue;
        devices.push_back(kind.make(s));
        std::string error;
        // Each device is started before the next is made. On failure the earlier ones are already
        // serving, so the loop below stops them along with the failed one.
        if (!devices.back()->Start(error)) {
            std::fprintf(stderr, "fieldbus-sim: %s: %s\n", kind.name, error.c_str());
            for (auto& d : devices) d->Stop();
            return kExitFailed;
        }
    }
    // Printed once every device has started, so whoever reads these lines can open the ports at
    // once. The flush below gets them through a pipe before the endless loop begins.
    if (folder) std::printf("export FIELDBUS_COM_PATTERN=%s\n", folder->Pattern().c_str());
    for (const auto& d : devices) std::printf("%s\n", d->Serving().c_str());
    std::fflush(stdout);

    // 100 * 1000 * 1000 is 100,000,000 ns; the nanoseconds of a timespec must stay below one
    // second.
    const timespec tick = {0, kTickMs * 1000 * 1000};
    uint64_t elapsedMs = 0;
    for (;;) {
        // Returns the signal number, or -1 when the time runs out, which is the normal tick. A
        // stop signal still gets one last Tick before the loop ends, so requests that arrived
        // since the previous tick are traced. That tick counts as a full 100 ms even though the
        // wait was cut short.
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        elapsedMs += kTickMs;
        for (auto& d : devices) d->Tick(elapsedMs);
        if (sig == SIGINT || sig == SIGTERM) break;
    }
    for (auto& d : devices) d->Stop();
    std::printf("stopped\n");
    return kExitOk;
}
