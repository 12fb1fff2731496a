// fieldbus demo: a guided tour over the simulated world, every library at work through its C
// functions: CANopen on the USB converter (init, scan, identity object, EDS check and load, PDO
// exchange, an EMCY event), DeviceNet on the slot module and on the USB converter (scan list,
// I/O, explicit message), power meter values and an HMI tag read. Each step says
// what it does and what came back; the last line sums up. Exit code 0 only when every step
// worked.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "CanopenCodes.h"
#include "CanopenResults.h"
#include "DevicenetCodes.h"
#include "DevicenetResults.h"
#include "SableW_PM.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/powermeter_gateway/meter_values.h"
#include "sim/sable/sable_control.h"
#include "tools/fieldbus/canopen/connection.h"
#include "tools/fieldbus/canopen/eds_check.h"
#include "tools/fieldbus/devicenet/connection.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/hmi/hmi_runtime.h"
#include "tools/fieldbus/hmi/hmi_world.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"
#include "tools/fieldbus/support/values.h"

namespace fieldbus::tools {

namespace {

constexpr uint8_t kNode = 5;
constexpr uint8_t kBlock = CANOPEN_BLOCKING;
constexpr uint16_t kTxPdo = 0x180 + kNode;
constexpr auto kEventWait = std::chrono::seconds(3);

// The simulated node's description: identity, SYNC and EMCY COB-IDs and one transmit PDO that
// carries the 16-bit process value 0x6000 sub 1.
constexpr const char* kDemoEds = R"([DeviceInfo]
ProductName=Demo IO node
[1000]
ParameterName=Device type
DataType=0x0007
AccessType=ro
DefaultValue=0x00020191
[1005]
ParameterName=COB-ID SYNC
DataType=0x0007
AccessType=rw
DefaultValue=0x80
[1008]
ParameterName=Device name
DataType=0x0009
AccessType=const
DefaultValue=Demo IO node
[1014]
ParameterName=COB-ID EMCY
DataType=0x0007
AccessType=rw
DefaultValue=$NODEID+0x80
[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=5
[1018sub0]
ParameterName=Entries
DataType=0x0005
AccessType=ro
DefaultValue=4
[1018sub1]
ParameterName=Vendor-ID
DataType=0x0007
AccessType=ro
DefaultValue=0x00000321
[1018sub2]
ParameterName=Product code
DataType=0x0007
AccessType=ro
DefaultValue=0x00001001
[1018sub3]
ParameterName=Revision number
DataType=0x0007
AccessType=ro
DefaultValue=0x00010002
[1018sub4]
ParameterName=Serial number
DataType=0x0007
AccessType=ro
DefaultValue=0x00C0FFEE
[1800]
ParameterName=Transmit PDO 1 parameter
ObjectType=0x9
SubNumber=3
[1800sub0]
ParameterName=Entries
DataType=0x0005
AccessType=ro
DefaultValue=2
[1800sub1]
ParameterName=COB-ID
DataType=0x0007
AccessType=rw
DefaultValue=$NODEID+0x180
[1800sub2]
ParameterName=Transmission type
DataType=0x0005
AccessType=rw
DefaultValue=254
[1A00]
ParameterName=Transmit PDO 1 mapping
ObjectType=0x9
SubNumber=2
[1A00sub0]
ParameterName=Entries
DataType=0x0005
AccessType=rw
DefaultValue=1
[1A00sub1]
ParameterName=Entry 1
DataType=0x0007
AccessType=rw
DefaultValue=0x60000110
[6000]
ParameterName=Process values
ObjectType=0x9
SubNumber=2
[6000sub0]
ParameterName=Entries
DataType=0x0005
AccessType=ro
DefaultValue=1
[6000sub1]
ParameterName=Value 1
DataType=0x0006
AccessType=rw
PDOMapping=1
DefaultValue=0
)";

class Tour {
  public:
    // Runs one step: a heading, the step's own lines, and its verdict.
    void Step(const std::string& title, const std::function<bool()>& body) {
        Output::Get().Note("");
        Output::Get().Note("== " + title);
        const bool ok = body();
        Output::Get().Note(ok ? "   ok" : "   FAILED");
        (ok ? worked_ : failed_).push_back(title);
        if (Output::Get().JsonMode()) steps_.push_back({{"step", title}, {"ok", ok}});
    }
    void Skip(const std::string& title, const std::string& why) {
        Output::Get().Note("");
        Output::Get().Note("== " + title + ": skipped, " + why);
        skipped_.push_back(title);
        if (Output::Get().JsonMode()) steps_.push_back({{"step", title}, {"skipped", why}});
    }
    bool AllWorked() const { return failed_.empty(); }
    int Finish() {
        Output& out = Output::Get();
        if (out.JsonMode()) out.Field("steps", steps_);
        std::string summary = "demo: " + std::to_string(worked_.size()) + " of " +
                              std::to_string(worked_.size() + failed_.size()) + " steps worked";
        if (!failed_.empty()) {
            summary += "; failed:";
            for (const std::string& f : failed_) summary += " [" + f + "]";
        }
        if (!skipped_.empty())
            summary += "; " + std::to_string(skipped_.size()) + " skipped (not built yet)";
        out.Note("");
        out.Field("summary", summary, summary);
        out.Finish(AllWorked());
        return AllWorked() ? kExitOk : kExitFailed;
    }

  private:
    std::vector<std::string> worked_, failed_, skipped_;
    Json steps_ = Json::array();
};

std::mutex gEmcyLock;
std::vector<std::string> gEmcyEvents;  // what the callback saw, shown by the step
const CanopenApi* gApi = nullptr;
void FIELDBUS_CALL OnDemoEmcy() {
    uint8_t ifNo = 0, node = 0, d[8] = {};
    while (gApi->GetEMCYData(&ifNo, &node, d) == RES_OK) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "   EMCY callback: node %u, error code 0x%04X, register 0x%02X", node,
                      d[0] | (d[1] << 8), d[2]);
        std::lock_guard lock(gEmcyLock);
        gEmcyEvents.push_back(text);
    }
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string CanopenCall(const CanopenConnection& c, const std::string& op,
                        const std::string& args) {
    return std::string(c.Api().prefix) + "_" + op + "(" + c.InterfaceText() +
           (args.empty() ? "" : ", " + args) + ")";
}

uint16_t Show(const CanopenConnection& c, const std::string& op, const std::string& args,
              uint16_t r) {
    Output::Get().Call(MakeCall(ResultFamily::Canopen, CanopenCall(c, op, args), r));
    return r;
}

void CanopenTour(Tour& tour, const std::string& edsPath) {
    std::unique_ptr<CanopenConnection> c;
    tour.Step("CANopen: start the master on the simulated USB converter (libMarlow.so)", [&] {
        CanopenTarget target;
        target.simNodes.push_back({kNode, edsPath});
        c = OpenCanopen(target);
        if (c) gApi = &c->Api();
        return c != nullptr;
    });
    if (!c) return;
    const uint8_t i = c->Interface();
    const CanopenApi& api = c->Api();
    tour.Step("CANopen: scan the bus for nodes", [&] {
        uint8_t list[252] = {};
        if (Show(*c, "ScanNode", "1, 127", api.ScanNode(i, 1, 127, list, kBlock)) != RES_OK)
            return false;
        std::string found;
        for (unsigned n = 1; n <= 127; ++n)
            if (list[n / 8] & (1u << (n % 8))) found += " " + std::to_string(n);
        Output::Get().Note("   nodes that answer:" + (found.empty() ? " none" : found));
        return found == " " + std::to_string(kNode);
    });
    tour.Step("CANopen: read the identity object 0x1018 of node 5 by SDO", [&] {
        if (Show(*c, "AddNode", "node 5, check",
                 api.AddNode(i, kNode, CANOPEN_ADD_CHECK, 0, 0, kBlock)) != RES_OK)
            return false;
        const char* names[] = {"", "vendor id", "product code", "revision", "serial number"};
        for (uint8_t sub = 1; sub <= 4; ++sub) {
            uint32_t length = 0;
            uint8_t data[1024] = {};
            if (Show(*c, "SDOReadData", "node 5, 0x1018 sub " + std::to_string(sub),
                     api.SDOReadData(i, kNode, 0x1018, sub, &length, data, kBlock)) != RES_OK)
                return false;
            Output::Get().Note(std::string("   ") + names[sub] + ": " +
                               ShowValue(ValueType::U32, data, length).text);
        }
        return true;
    });
    tour.Step("CANopen: check the node's EDS file (a dry run of the loader)",
              [&] { return CheckEdsFile(edsPath, kNode) == RES_OK; });
    tour.Step("CANopen: configure node 5 from its EDS file", [&] {
        return Show(*c, "EDS_Load", "node 5, " + edsPath,
                    api.EDS_Load(i, kNode, edsPath.c_str(), 0, 0, kBlock)) == RES_OK;
    });
    tour.Step("CANopen: PDO exchange (the node's transmit PDO 0x185 carries 0x6000 sub 1)", [&] {
        c->WithSimulation([](sim::canopen::CanopenFirmware& fw) { fw.AnimatePdo(kTxPdo, 20); });
        std::vector<uint16_t> values;
        const bool changed = WaitUntil([&] {
            uint8_t isNew = 0, length = 0, data[8] = {};
            if (api.GetPDOLastData(i, kTxPdo, &isNew, &length, data, kBlock) == RES_OK &&
                length == 2) {
                const auto v = static_cast<uint16_t>(data[0] | (data[1] << 8));
                if (values.empty() || values.back() != v) values.push_back(v);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return values.size() >= 3;
        });
        Output::Get().Call(MakeCall(ResultFamily::Canopen,
                                    CanopenCall(*c, "GetPDOLastData", "0x185"),
                                    values.empty() ? RES_NO_DATA : RES_OK));
        std::string seen;
        for (uint16_t v : values) seen += " " + std::to_string(v);
        Output::Get().Note("   values received:" + seen);
        return changed;
    });
    tour.Step("CANopen: an emergency message through the EMCY callback", [&] {
        if (Show(*c, "InstallEMCYISR", "", api.InstallEMCYISR(i, &OnDemoEmcy)) != RES_OK)
            return false;
        c->WithSimulation([](sim::canopen::CanopenFirmware& fw) {
            fw.RaiseEmcy(kNode, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0});
        });
        const bool arrived = WaitUntil([] {
            std::lock_guard lock(gEmcyLock);
            return !gEmcyEvents.empty();
        });
        Show(*c, "RemoveEMCYISR", "", api.RemoveEMCYISR(i));
        std::lock_guard lock(gEmcyLock);
        for (const std::string& line : gEmcyEvents) Output::Get().Note(line);
        return arrived;
    });
}

void DevicenetTour(Tour& tour, const char* where, const DevicenetTarget& target) {
    std::unique_ptr<DevicenetConnection> c;
    const std::string on = std::string("DeviceNet on the ") + where;
    tour.Step(on + ": open the master and configure the scan list", [&] {
        c = OpenDevicenet(target, true);
        return c && c->ConfigureSimulatedScanList();
    });
    if (!c) return;
    const DevicenetApi& api = c->Api();
    const uint8_t m = c->Module();
    tour.Step(on + ": the scan list", [&] {
        uint16_t count = 0;
        uint8_t macs[kMaxListRecords], types[kMaxListRecords];
        uint16_t ins[kMaxListRecords], outs[kMaxListRecords], eprs[kMaxListRecords];
        if (c->Show("GetScanList", "", api.GetScanList(m, &count, macs, types, ins, outs, eprs)) !=
            DNET_RES_OK)
            return false;
        for (uint16_t k = 0; k < count && k < kMaxListRecords; ++k)
            Output::Get().Note("   MAC " + std::to_string(macs[k]) + ": " + std::to_string(ins[k]) +
                               " bytes in, " + std::to_string(outs[k]) + " bytes out");
        return count == 2;
    });
    tour.Step(on + ": polled I/O with the loopback slave (MAC 10 answers each byte + 1)", [&] {
        if (c->Show("StartAllDevice", "", api.StartAllDevice(m)) != DNET_RES_OK) return false;
        const uint8_t out[4] = {0x10, 0x20, 0x30, 0x40};
        if (c->Show("WriteOutputData", "MAC 10, 10 20 30 40",
                    api.WriteOutputData(m, 10, DNET_CONNECTION_POLLED, 4, out)) != DNET_RES_OK)
            return false;
        uint8_t in[1024] = {};
        uint16_t length = 0;
        uint16_t r = 0;
        const bool echoed = WaitUntil([&] {
            r = api.ReadInputData(m, 10, DNET_CONNECTION_POLLED, &length, in);
            return r == DNET_RES_OK && length == 4 && in[0] == 0x11;
        });
        c->Show("ReadInputData", "MAC 10", r);
        Output::Get().Note("   read back: " + HexBytes(in, std::min<uint16_t>(length, 4)));
        return echoed;
    });
    tour.Step(on + ": an explicit message (Get_Attribute_Single: identity, product name)", [&] {
        const uint8_t attribute[] = {7};
        if (c->Show("SendExplicitMSG", "MAC 10, get-attribute-single, class 1, instance 1, 07",
                    api.SendExplicitMSG(m, 10, DNET_SERVICE_GET_ATTRIBUTE_SINGLE, 1, 1, 1,
                                        attribute)) != DNET_RES_OK)
            return false;
        const uint16_t done = AwaitService([&] { return api.IsExplicitMSGRespOK(m, 10); });
        uint8_t response[1024] = {};
        uint16_t length = 0;
        api.GetExplicitMSGRespValue(m, 10, &length, response);
        std::string text;
        for (uint16_t k = 0; k < length && k < 64; ++k)
            text += (response[k] >= 0x20 && response[k] < 0x7F) ? char(response[k]) : '.';
        Output::Get().Note("   response: " + HexBytes(response, std::min<uint16_t>(length, 64)) +
                           " (\"" + text + "\")");
        return done == kServiceDone && length > 0;
    });
}

void PowermeterTour(Tour& tour) {
    constexpr uint8_t kSlot = 2;
    constexpr uint8_t kMeter = 2;
    tour.Step("power meter values through the gateway in slot 2 (libSableW_PM.so)", [&] {
        auto gateway = std::make_shared<sim::powermeter::PowerMeterGateway>();
        gateway->ConfigureExample();
        sim::sable::InsertModule(kSlot, gateway);
        Output::Get().Note("simulated controller: power-meter gateway in slot 2, meters 1 to 4");
        auto show = [](const std::string& call, int32_t r) {
            Output::Get().Call(MakeCall(ResultFamily::Powermeter, call, r));
            return r;
        };
        bool ok = show("SablePM_ActiveModule(slot 2)", SablePM_ActiveModule(kSlot)) == 0;
        uint8_t count = 0, ids[SABLEPM_MAX_METER_IDS] = {};
        ok = ok && show("SablePM_GetPMIDs(slot 2)", SablePM_GetPMIDs(kSlot, &count, ids)) == 0;
        if (ok) Output::Get().Note("   " + std::to_string(count) + " meters in the gateway's list");
        uint16_t values = 0;
        float record[SABLEPM_VALUE_COUNT] = {};
        ok = ok && show("SablePM_ReadAllData_FLOAT(slot 2, meter 2)",
                        SablePM_ReadAllData_FLOAT(kSlot, kMeter, &values, record)) == 0;
        for (uint16_t v : {0, 6, 26}) {
            if (!ok || v >= values) break;
            char line[96];
            std::snprintf(line, sizeof line, "   %s: %.3f %s",
                          sim::powermeter::kMeterValues[v].name, static_cast<double>(record[v]),
                          sim::powermeter::kMeterValues[v].unit);
            Output::Get().Note(line);
        }
        show("SablePM_CloseModule(slot 2)", SablePM_CloseModule(kSlot));
        sim::sable::RemoveModule(kSlot);
        return ok && count > 0 && values == SABLEPM_VALUE_COUNT;
    });
}

void HmiTour(Tour& tour) {
    tour.Step("an HMI tag read through the HMI driver (libCalder.so), as the runtime does", [] {
        HmiWorld world;
        if (!world.Start()) return false;
        Output::Get().Note("simulated world: USB CANopen converter on COM3 with node 1");
        HmiRuntime runtime;
        Output::Get().Note("   UDrvOpen: driver " + runtime.Open());
        const HmiTag tag = runtime.Configure("Marlow:3:6", "1:2000:1:4:1");
        const HmiGroupResult group = runtime.ReadGroup(tag.header, {tag.address});
        Output::Get().Note(
            "   UDrvReadGroupStart/Finish " + tag.header + " " + tag.address +
            " (SDO 0x2000 sub 1 of node 1): " +
            (group.ok ? group.values[0].Show() : "error " + std::to_string(group.error)));
        runtime.Close();
        return group.ok && group.values[0].integer == 0x0A0B0C0D;
    });
}

}  // namespace

void AddDemoCommands(CLI::App& family, CommandTree& tree) {
    tree.Act(family, [] {
        // The demo's EDS file lives in a folder of its own for the length of the demo.
        char folder[] = "/tmp/fieldbus-demo-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::fprintf(stderr, "cannot create a folder for the demo's EDS file\n");
            return kExitFailed;
        }
        const std::string edsPath = std::string(folder) + "/demo_node.eds";
        std::ofstream(edsPath) << kDemoEds;
        Output::Get().Note("The fieldbus demo: every library over the simulated world.");
        Tour tour;
        CanopenTour(tour, edsPath);
        DevicenetTarget slot;
        DevicenetTour(tour, "slot module (libDorvan_CE.so)", slot);
        DevicenetTarget usb;
        usb.usb = "sim";
        DevicenetTour(tour, "USB converter (libTessel.so)", usb);
        PowermeterTour(tour);
        HmiTour(tour);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return tour.Finish();
    });
}

}  // namespace fieldbus::tools
