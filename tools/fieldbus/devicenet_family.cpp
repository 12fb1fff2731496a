// fieldbus devicenet: the DeviceNet master libraries from the command line, over a slot build
// (Dorvan_XPe, Dorvan_CE) or the USB converter build (Tessel); see devicenet/connection.h.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "DevicenetCodes.h"
#include "DevicenetResults.h"
#include "platform/os/os.h"
#include "tools/fieldbus/devicenet/connection.h"
#include "tools/fieldbus/devicenet/scan_list_file.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

constexpr size_t kDataBuffer = 1024;  // more than any build's largest reply
constexpr uint16_t kAreaSize = DORVAN_AREA_SIZE;

const std::vector<NamedCode> kBaudRates = {
    {"125k", DNET_BAUD_125K}, {"250k", DNET_BAUD_250K}, {"500k", DNET_BAUD_500K}};
const std::vector<NamedCode> kConnectionTypes = {
    {"polled", DNET_CONNECTION_POLLED},
    {"bit-strobe", DNET_CONNECTION_BIT_STROBE},
    {"change-of-state", DNET_CONNECTION_CHANGE_OF_STATE},
    {"cyclic", DNET_CONNECTION_CYCLIC},
};
const std::vector<NamedCode> kServices = {
    {"get-attribute-single", DNET_SERVICE_GET_ATTRIBUTE_SINGLE},
    {"set-attribute-single", DNET_SERVICE_SET_ATTRIBUTE_SINGLE},
};

DevicenetTarget& Target() {
    static DevicenetTarget target;
    return target;
}

int Finish(bool ok) {
    Output::Get().Finish(ok);
    return ok ? kExitOk : kExitFailed;
}

std::string BaudName(uint16_t code) {
    for (const NamedCode& b : kBaudRates)
        if (b.value == code) return std::string(b.name) + "bit/s";
    return "code " + std::to_string(code);
}

std::vector<uint8_t> HexOrThrow(const std::string& what, const std::string& text, size_t max) {
    const auto bytes = ParseHexBytes(text);
    if (!bytes) throw UsageError(what + ": '" + text + "' is not hexadecimal bytes");
    if (bytes->size() > max)
        throw UsageError(what + ": " + std::to_string(bytes->size()) + " bytes; at most " +
                         std::to_string(max));
    return *bytes;
}

// Opens the target (activated) for a command that needs the scan list of the simulated bus.
std::unique_ptr<DevicenetConnection> OpenConfigured() {
    auto c = OpenDevicenet(Target(), true);
    if (c && !c->ConfigureSimulatedScanList()) return nullptr;
    return c;
}

bool ReadScanListOf(DevicenetConnection& c, std::vector<ScanListEntry>& entries) {
    uint16_t count = 0;
    uint8_t macs[kMaxListRecords] = {}, types[kMaxListRecords] = {};
    uint16_t ins[kMaxListRecords] = {}, outs[kMaxListRecords] = {}, eprs[kMaxListRecords] = {};
    const uint16_t r = c.Show(
        "GetScanList", "", c.Api().GetScanList(c.Module(), &count, macs, types, ins, outs, eprs));
    if (r != DNET_RES_OK) return false;
    entries.clear();
    for (uint16_t i = 0; i < std::min<uint16_t>(count, kMaxListRecords); ++i)
        entries.push_back({macs[i], types[i], ins[i], outs[i], eprs[i]});
    return true;
}

void ShowScanList(const std::vector<ScanListEntry>& entries) {
    std::vector<std::vector<Json>> rows;
    for (const ScanListEntry& e : entries)
        rows.push_back({e.mac, ConnectionTypeName(e.type), e.input, e.output, e.epr});
    Output::Get().Table("scan list", {"mac", "type", "input", "output", "epr"}, rows);
}

// --- modules and master ---------------------------------------------------------------------

void AddModuleCommands(CLI::App& family, CommandTree& tree) {
    tree.Leaf(family, "modules", "the DeviceNet master modules (or converters) there are", [] {
        auto c = OpenDevicenet(Target(), false);
        if (!c) return Finish(false);
        // The enumeration addresses no module: it looks at every slot, or opens every COM port.
        if (!c->Api().SlotBuild()) {
            const std::string first = os::ComPortPath(1);
            const std::string last = os::ComPortPath(TESSEL_PORT_COUNT);
            Output::Get().Note(first == last ? "every COM port is " + first
                                             : "the enumeration opens COM1 to COM" +
                                                   std::to_string(TESSEL_PORT_COUNT) + ": " +
                                                   first + " to " + last);
        }
        uint8_t count = 0;
        std::vector<uint8_t> list(TESSEL_PORT_COUNT);
        const bool slot = c->Api().SlotBuild();
        const uint16_t r = slot ? c->Api().TotalDorvanModule(&count, list.data())
                                : c->Api().TotalTesselModule(&count, list.data());
        Output::Get().Call(MakeCall(
            ResultFamily::Devicenet,
            c->Api().prefix + (slot ? "_TotalDorvanModule()" : "_TotalTesselModule()"), r));
        std::vector<std::vector<Json>> rows;
        for (uint8_t i = 0; i < count && i < list.size(); ++i)
            rows.push_back({c->Api().SlotBuild() ? "slot " + std::to_string(list[i])
                                                 : "COM" + std::to_string(list[i])});
        Output::Get().Table("modules", {"module"}, rows);
        return Finish(r == DNET_RES_OK);
    });
    tree.Leaf(family, "activate", "open the module and show its versions", [] {
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        Output::Get().Field("library version", c->Api().GetDLLVersion());
        const uint16_t version = c->Api().GetFirmwareVersion(c->Module());
        char text[8];
        std::snprintf(text, sizeof text, "%04X", version);
        Output::Get().Field("firmware version", text);
        return Finish(true);
    });

    CLI::App* master = tree.Group(family, "master", "the master's MAC ID, baud rate and status");
    static int mac = -1;
    static int baud = -1;
    CLI::App* macCommand = tree.Leaf(*master, "mac", "show the master's MAC ID, or set it", [] {
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        if (mac >= 0 &&
            c->Show("SetMasterMACID", std::to_string(mac),
                    c->Api().SetMasterMACID(c->Module(), static_cast<uint8_t>(mac))) != DNET_RES_OK)
            return Finish(false);
        Output::Get().Field("master mac", c->Api().GetMasterMACID(c->Module()));
        return Finish(true);
    });
    macCommand->add_option("MAC", mac, "the new MAC ID")->transform(Range(0, 63));
    CLI::App* baudCommand = tree.Leaf(*master, "baud", "show the baud rate, or set it", [] {
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        if (baud >= 0 &&
            c->Show("SetBaudRate", BaudName(static_cast<uint16_t>(baud)),
                    c->Api().SetBaudRate(c->Module(), static_cast<uint8_t>(baud))) != DNET_RES_OK)
            return Finish(false);
        const uint16_t code = c->Api().GetBaudRate(c->Module());
        Output::Get().Field("baud rate", BaudName(code));
        return Finish(true);
    });
    baudCommand->add_option("RATE", baud, "125k, 250k or 500k (or code 0 to 2)")
        ->transform(NameOrNumber(kBaudRates, 0, 2));
    tree.Leaf(*master, "status", "the master's status word (0: no fault)", [] {
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        const uint16_t status = c->Api().GetMasterStatus(c->Module());
        Output::Get().Field("master status", status,
                            status == 0 ? "0 (no fault)" : std::to_string(status));
        return Finish(true);
    });
}

// --- scan list and devices ------------------------------------------------------------------

void AddScanListCommands(CLI::App& family, CommandTree& tree) {
    static std::string file;
    CLI::App* scan = tree.Group(family, "scanlist", "the scan list: show, import, export");
    tree.Leaf(*scan, "show", "every configured connection", [] {
        auto c = OpenConfigured();
        std::vector<ScanListEntry> entries;
        if (!c || !ReadScanListOf(*c, entries)) return Finish(false);
        ShowScanList(entries);
        return Finish(true);
    });
    CLI::App* import = tree.Leaf(*scan, "import", "hand the firmware a scan list from FILE", [] {
        std::vector<ScanListEntry> entries;
        std::string error;
        if (!ReadScanList(file, entries, error)) throw UsageError("FILE: " + error);
        if (entries.size() > DNET_MAX_IMPORT_RECORDS)
            throw UsageError("FILE: " + std::to_string(entries.size()) +
                             " connections; the firmware takes at most " +
                             std::to_string(DNET_MAX_IMPORT_RECORDS) + " at once");
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        std::vector<uint8_t> macs, types;
        std::vector<uint16_t> ins, outs, eprs;
        for (const ScanListEntry& e : entries) {
            macs.push_back(e.mac);
            types.push_back(e.type);
            ins.push_back(e.input);
            outs.push_back(e.output);
            eprs.push_back(e.epr);
        }
        const uint16_t r = c->Show(
            "ImportEEPROM", std::to_string(entries.size()) + " connections",
            c->Api().ImportEEPROM(c->Module(), static_cast<uint16_t>(entries.size()), macs.data(),
                                  types.data(), ins.data(), outs.data(), eprs.data()));
        if (r == DNET_RES_OK && ReadScanListOf(*c, entries)) ShowScanList(entries);
        return Finish(r == DNET_RES_OK);
    });
    import->add_option("FILE", file, "a .json file or plain text (MAC TYPE INPUT OUTPUT EPR)")
        ->required()
        ->check(CLI::ExistingFile);
    CLI::App* exportCommand = tree.Leaf(*scan, "export", "save the scan list into FILE", [] {
        auto c = OpenConfigured();
        std::vector<ScanListEntry> entries;
        if (!c || !ReadScanListOf(*c, entries)) return Finish(false);
        std::string error;
        if (!WriteScanList(file, entries, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return Finish(false);
        }
        Output::Get().Field("saved", file,
                            std::to_string(entries.size()) + " connections in " + file);
        return Finish(true);
    });
    exportCommand->add_option("FILE", file, "a .json file, else plain text")
        ->required()
        ->check(WritableFile());

    static unsigned mac = 0;
    constexpr unsigned kAll = 255;
    CLI::App* devices = tree.Group(family, "devices", "start or stop devices, show their status");
    for (const bool start : {true, false}) {
        CLI::App* command = tree.Leaf(
            *devices, start ? "start" : "stop",
            start ? "start one device or all" : "stop one device or all", [start] {
                auto c = OpenConfigured();
                if (!c) return Finish(false);
                const auto id = static_cast<uint8_t>(mac);
                const std::string what = "MAC " + std::to_string(mac);
                uint16_t r = 0;
                if (mac == kAll)
                    r = start ? c->Show("StartAllDevice", "", c->Api().StartAllDevice(c->Module()))
                              : c->Show("StopAllDevice", "", c->Api().StopAllDevice(c->Module()));
                else
                    r = start ? c->Show("StartDevice", what, c->Api().StartDevice(c->Module(), id))
                              : c->Show("StopDevice", what, c->Api().StopDevice(c->Module(), id));
                return Finish(r == DNET_RES_OK);
            });
        command->add_option("MAC", mac, "MAC ID 0 to 63, or all")
            ->required()
            ->transform(NameOrNumber({{"all", kAll}}, 0, 63));
    }
    static unsigned statusMac = 0;
    CLI::App* status = tree.Leaf(*devices, "status", "a slave's status word", [] {
        auto c = OpenConfigured();
        if (!c) return Finish(false);
        const uint16_t status =
            c->Api().GetSlaveStatus(c->Module(), static_cast<uint8_t>(statusMac));
        Output::Get().Field("slave status", status);
        return Finish(true);
    });
    status->add_option("MAC", statusMac, "MAC ID")->required()->transform(Range(0, 63));
}

// --- I/O, explicit messages, search ----------------------------------------------------------

void AddIoCommands(CLI::App& family, CommandTree& tree) {
    static unsigned mac = 0, type = DNET_CONNECTION_POLLED;
    static std::string data;
    static bool start = true;
    CLI::App* io = tree.Group(family, "io", "I/O data of a slave's connection");
    auto typeOption = [](CLI::App* command) {
        command->add_option("--type", type, "polled, bit-strobe, change-of-state or cyclic")
            ->transform(NameOrNumber(kConnectionTypes, 1, 8))
            ->default_str("polled");
    };
    auto startDevices = [](DevicenetConnection& c) {
        return !start ||
               c.Show("StartAllDevice", "", c.Api().StartAllDevice(c.Module())) == DNET_RES_OK;
    };
    CLI::App* read = tree.Leaf(*io, "read", "the input data a slave last produced", [startDevices] {
        auto c = OpenConfigured();
        if (!c || !startDevices(*c)) return Finish(false);
        uint16_t length = 0;
        uint8_t in[kDataBuffer] = {};
        uint16_t r = 0;
        // The first exchange after the start may not have happened yet.
        for (int attempt = 0; attempt < 50; ++attempt) {
            r = c->Api().ReadInputData(c->Module(), static_cast<uint8_t>(mac),
                                       static_cast<uint8_t>(type), &length, in);
            if (r == DNET_RES_OK && length > 0) break;
        }
        c->Show(
            "ReadInputData",
            "MAC " + std::to_string(mac) + ", " + ConnectionTypeName(static_cast<uint8_t>(type)),
            r);
        if (r == DNET_RES_OK)
            Output::Get().Field("input", HexBytes(in, std::min<size_t>(length, kDataBuffer)));
        return Finish(r == DNET_RES_OK);
    });
    read->add_option("MAC", mac, "MAC ID")->required()->transform(Range(0, 63));
    typeOption(read);
    CLI::App* write = tree.Leaf(*io, "write", "output data for a slave", [startDevices] {
        const std::vector<uint8_t> bytes = HexOrThrow("DATA", data, DNET_MAX_OUTPUT_DATA);
        auto c = OpenConfigured();
        if (!c || !startDevices(*c)) return Finish(false);
        const uint16_t r =
            c->Show("WriteOutputData",
                    "MAC " + std::to_string(mac) + ", " + HexBytes(bytes.data(), bytes.size()),
                    c->Api().WriteOutputData(c->Module(), static_cast<uint8_t>(mac),
                                             static_cast<uint8_t>(type),
                                             static_cast<uint16_t>(bytes.size()), bytes.data()));
        uint16_t length = 0;
        uint8_t back[kDataBuffer] = {};
        if (r == DNET_RES_OK &&
            c->Show("ReadbackOutputData", "MAC " + std::to_string(mac),
                    c->Api().ReadbackOutputData(c->Module(), static_cast<uint8_t>(mac),
                                                static_cast<uint8_t>(type), &length, back)) ==
                DNET_RES_OK)
            Output::Get().Field("output", HexBytes(back, std::min<size_t>(length, kDataBuffer)));
        return Finish(r == DNET_RES_OK);
    });
    write->add_option("MAC", mac, "MAC ID")->required()->transform(Range(0, 63));
    write->add_option("DATA", data, "hexadecimal bytes, e.g. \"10 20 30 40\"")->required();
    typeOption(write);
    for (CLI::App* c : {read, write})
        c->add_flag("!--no-start", start, "do not start the devices first");

    static unsigned service = 0, classId = 0, instance = 0;
    static std::string body;
    CLI::App* explicitCommand =
        tree.Leaf(family, "explicit", "send an explicit message and show the response", [] {
            const std::vector<uint8_t> bytes = HexOrThrow("DATA", body, DNET_MAX_MESSAGE_DATA);
            auto c = OpenConfigured();
            if (!c) return Finish(false);
            const auto m = static_cast<uint8_t>(mac);
            const uint16_t r = c->Show(
                "SendExplicitMSG",
                "MAC " + std::to_string(mac) + ", service " + std::to_string(service) + ", class " +
                    std::to_string(classId) + ", instance " + std::to_string(instance),
                c->Api().SendExplicitMSG(c->Module(), m, static_cast<uint8_t>(service),
                                         static_cast<uint8_t>(classId),
                                         static_cast<uint8_t>(instance),
                                         static_cast<uint16_t>(bytes.size()), bytes.data()));
            if (r != DNET_RES_OK) return Finish(false);
            const uint16_t done =
                AwaitService([&] { return c->Api().IsExplicitMSGRespOK(c->Module(), m); });
            Output::Get().Field("completion", done);
            uint16_t length = 0;
            uint8_t response[kDataBuffer] = {};
            const uint16_t status =
                c->Api().GetExplicitMSGRespValue(c->Module(), m, &length, response);
            Output::Get().Field("response status", status);
            Output::Get().Field("response",
                                HexBytes(response, std::min<size_t>(length, kDataBuffer)));
            if (length > 0 && length <= 64) {
                std::string text;
                for (uint16_t i = 0; i < length; ++i)
                    text += (response[i] >= 0x20 && response[i] < 0x7F) ? char(response[i]) : '.';
                Output::Get().Field("as text", text);
            }
            return Finish(done == kServiceDone);
        });
    explicitCommand->add_option("MAC", mac, "MAC ID")->required()->transform(Range(0, 63));
    explicitCommand
        ->add_option("SERVICE", service, "get-attribute-single, set-attribute-single or a code")
        ->required()
        ->transform(NameOrNumber(kServices, 0, 255));
    explicitCommand->add_option("CLASS", classId, "class ID")->required()->transform(Range(0, 255));
    explicitCommand->add_option("INSTANCE", instance, "instance ID")
        ->required()
        ->transform(Range(0, 255));
    explicitCommand->add_option("DATA", body,
                                "request data in hexadecimal bytes (e.g. the "
                                "attribute ID)");

    static std::vector<unsigned> macs;
    CLI::App* search = tree.Leaf(family, "search", "search the bus for devices (all or MACs)", [] {
        auto c = OpenDevicenet(Target(), true);
        if (!c) return Finish(false);
        std::vector<uint8_t> ids(macs.begin(), macs.end());
        const uint16_t r =
            ids.empty() ? c->Api().SearchAllDevices(c->Module())
                        : c->Show("SearchSpecificDevice", std::to_string(ids.size()) + " MAC IDs",
                                  c->Api().SearchSpecificDevice(
                                      c->Module(), static_cast<uint16_t>(ids.size()), ids.data()));
        if (!ids.empty() && r != DNET_RES_OK) return Finish(false);
        const uint16_t done = AwaitService([&] { return c->Api().IsSearchOK(c->Module()); });
        uint16_t count = 0;
        uint8_t found[kMaxListRecords] = {}, types[kMaxListRecords] = {};
        uint16_t ins[kMaxListRecords] = {}, outs[kMaxListRecords] = {};
        const uint16_t g =
            c->Show("GetSearchedDevices", "",
                    c->Api().GetSearchedDevices(c->Module(), &count, found, types, ins, outs));
        std::vector<std::vector<Json>> rows;
        for (uint16_t i = 0; g == DNET_RES_OK && i < std::min<uint16_t>(count, kMaxListRecords);
             ++i)
            rows.push_back({found[i], ConnectionTypeName(types[i]), ins[i], outs[i]});
        Output::Get().Table("devices", {"mac", "type", "input", "output"}, rows);
        return Finish(done == kServiceDone && g == DNET_RES_OK);
    });
    search->add_option("MAC", macs, "MAC IDs to look for (default: every MAC ID)")
        ->transform(Range(0, 63));
}

// --- process-data areas (slot builds) ---------------------------------------------------------

void AddAreaCommands(CLI::App& family, CommandTree& tree) {
    static std::string which = "input";
    static unsigned offset = 0, length = 0;
    static std::string data;
    auto needSlot = [] {
        if (Target().UsbBuild())
            throw UsageError(
                "area: the process-data areas are in a slot module's memory; use "
                "--slot N (not --usb)");
    };
    auto checkBounds = [](unsigned len) {
        if (offset + len > kAreaSize)
            throw UsageError("OFFSET + LENGTH: " + std::to_string(offset + len) +
                             " is beyond the 3500-byte area");
    };
    CLI::App* area = tree.Group(family, "area", "the process-data areas of a slot module");
    CLI::App* read = tree.Leaf(*area, "read", "bytes of the input or output area", [=] {
        needSlot();
        checkBounds(length);
        auto c = OpenConfigured();
        if (!c) return Finish(false);
        std::vector<uint8_t> bytes(length);
        const bool input = which == "input";
        const uint16_t r = c->Show(
            input ? "ReadInputArea" : "ReadbackOutputArea",
            std::to_string(offset) + ", " + std::to_string(length),
            input ? c->Api().ReadInputArea(c->Module(), static_cast<uint16_t>(offset),
                                           static_cast<uint16_t>(length), bytes.data())
                  : c->Api().ReadbackOutputArea(c->Module(), static_cast<uint16_t>(offset),
                                                static_cast<uint16_t>(length), bytes.data()));
        if (r == DNET_RES_OK) Output::Get().Field("bytes", HexBytes(bytes.data(), bytes.size()));
        return Finish(r == DNET_RES_OK);
    });
    read->add_option("AREA", which, "input or output")
        ->required()
        ->check(CLI::IsMember({"input", "output"}));
    read->add_option("OFFSET", offset, "offset in the area")->required()->transform(Range(0, 3499));
    read->add_option("LENGTH", length, "bytes")->required()->transform(Range(1, 3500));
    CLI::App* write = tree.Leaf(*area, "write", "bytes into the output area", [=] {
        needSlot();
        const std::vector<uint8_t> bytes = HexOrThrow("DATA", data, kAreaSize);
        checkBounds(static_cast<unsigned>(bytes.size()));
        auto c = OpenConfigured();
        if (!c) return Finish(false);
        const uint16_t r = c->Show(
            "WriteOutputArea", std::to_string(offset) + ", " + HexBytes(bytes.data(), bytes.size()),
            c->Api().WriteOutputArea(c->Module(), static_cast<uint16_t>(offset),
                                     static_cast<uint16_t>(bytes.size()), bytes.data()));
        return Finish(r == DNET_RES_OK);
    });
    write->add_option("OFFSET", offset, "offset in the output area")
        ->required()
        ->transform(Range(0, 3499));
    write->add_option("DATA", data, "hexadecimal bytes")->required();
}

}  // namespace

void AddDevicenetCommands(CLI::App& family, CommandTree& tree) {
    DevicenetTarget& t = Target();
    CLI::Option* usb = family.add_option(
        "--usb", t.usb,
        "libTessel.so on a USB converter: COMn, n, a device path, or sim (a simulated one)");
    usb->check(UsbDeviceCheck(254) | CLI::IsMember({"sim"}));
    CLI::Option* slot = family.add_option("--slot", t.slot, "the DeviceNet module in slot N")
                            ->transform(Range(0, 7));
    CLI::Option* build =
        family.add_option("--build", t.build, "slot build: xpe or ce (default ce)")
            ->check(CLI::IsMember({"xpe", "ce"}));
    usb->excludes(slot)->excludes(build);
    family.footer(
        "Without --usb the slot build runs on the simulated controller: the first DeviceNet\n"
        "module (FIELDBUS_SIM_SLOTS), or a simulated one in slot 0 (or slot N).");
    AddModuleCommands(family, tree);
    AddScanListCommands(family, tree);
    AddIoCommands(family, tree);
    AddAreaCommands(family, tree);
}

}  // namespace fieldbus::tools
