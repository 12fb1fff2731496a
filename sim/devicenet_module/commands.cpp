// The command set of the DeviceNet master firmware: one table of {command, expected parameter
// length, handler}; the handlers work on the scan list, the process image and the slaves'
// services. A command outside the table is answered with kErrUnknownCommand, a parameter length
// other than the expected one with kErrBadLength.
#include <algorithm>
#include <iterator>

#include "platform/sable.h"
#include "sim/devicenet_module/module_state.h"

namespace fieldbus::sim::devicenet {

namespace {

using State = DevicenetMasterModule::State;

enum class Command : uint8_t {
    GetFirmwareVersion = 1,
    SetMasterMacId = 2,
    GetMasterMacId = 3,
    SetBaudRate = 4,
    GetBaudRate = 5,
    AddDevice = 6,
    RemoveDevice = 7,
    AddIoConnection = 8,
    RemoveIoConnection = 9,
    StartDevice = 10,
    StopDevice = 11,
    StartAllDevices = 12,
    StopAllDevices = 13,
    GetAttribute = 14,
    IsGetAttributeOk = 15,
    GetAttributeValue = 16,
    SetAttribute = 17,
    IsSetAttributeOk = 18,
    ReadInputData = 19,
    WriteOutputData = 20,
    GetMasterStatus = 23,
    GetSlaveStatus = 24,
    SearchAllDevices = 25,
    SearchSpecificDevices = 26,
    ImportScanList = 27,
    IsSearchOk = 28,
    GetSearchedDevices = 29,
    GetDeviceConnections = 30,
    GetScanList = 31,
    ClearAllConfig = 32,
    SendExplicitMessage = 33,
    IsExplicitResponseOk = 34,
    GetExplicitResponse = 35,
    ReadbackOutputData = 36,
};

// The parameters of one command frame.
struct Request {
    const uint8_t* p;
    uint16_t n;
    sable::ModuleHost& host;
    uint8_t Mac() const { return p[0]; }
};

using Handler = Answer (*)(State&, const Request&);

// A parameter length the handler checks itself.
constexpr int kAnyLength = -1;

// Bytes of one scan-list record (MAC ID, type, input length, output length, EPR), as the import
// carries it; a connection record is the same without the MAC ID.
constexpr size_t kScanListRecord = 8;
constexpr size_t kSearchRecord = 6;
// A scan-list request or reply holds as many records as one mailbox message carries, followed by
// the two-byte record count.
constexpr size_t kMaxScanListRecords = (SABLE_MAILBOX_SIZE - kReplyHeader - 2) / kScanListRecord;
// Parameter bytes before the data of an attribute write or an explicit message: MAC ID, then
// class, instance and attribute (or service, class, instance).
constexpr uint16_t kAddressing = 4;
// Parameter bytes before the output data of a write: MAC ID and connection type.
constexpr uint16_t kIoAddressing = 2;

Connection NewConnection(const uint8_t* lengths) {
    Connection c;
    c.inputLength = GetU16(lengths);
    c.outputLength = GetU16(lengths + 2);
    c.epr = GetU16(lengths + 4);
    c.inputImage.assign(c.inputLength, 0);
    c.outputImage.assign(c.outputLength, 0);
    return c;
}

// --- master configuration --------------------------------------------------------------------

Answer GetFirmwareVersion(State& s, const Request&) {
    return {0, {s.digits.begin(), s.digits.end()}};
}

Answer SetMasterMacId(State& s, const Request& r) {
    if (r.Mac() > kMaxMacId || s.devices.count(r.Mac()) != 0) return Answer::Error(kErrBadMacId);
    if (s.AnyRunning()) return Answer::Error(kErrDeviceRunning);
    s.masterMacId = r.Mac();
    return {};
}

Answer GetMasterMacId(State& s, const Request&) {
    return Answer::Status(s.masterMacId);
}

Answer SetBaudRate(State& s, const Request& r) {
    constexpr uint8_t kHighestBaudRate = 2;  // 125, 250, 500 kbit/s
    if (r.p[0] > kHighestBaudRate) return Answer::Error(kErrBadBaudRate);
    if (s.AnyRunning()) return Answer::Error(kErrDeviceRunning);
    s.baudRate = r.p[0];
    return {};
}

Answer GetBaudRate(State& s, const Request&) {
    return Answer::Status(s.baudRate);
}

Answer GetMasterStatus(State& s, const Request&) {
    return Answer::Status(s.MasterStatus());
}

Answer ClearAllConfig(State& s, const Request&) {
    s.devices.clear();
    s.masterMacId = 0;
    s.baudRate = 0;
    s.MapAreas();
    return Answer::Status(kServiceDone);
}

// --- the scan list ---------------------------------------------------------------------------

Answer AddDevice(State& s, const Request& r) {
    if (r.Mac() > kMaxMacId || r.Mac() == s.masterMacId) return Answer::Error(kErrBadMacId);
    if (s.devices.count(r.Mac()) != 0) return Answer::Error(kErrDeviceExists);
    s.devices[r.Mac()].deviceWord = GetU16(r.p + 1);
    return {};
}

Answer RemoveDevice(State& s, const Request& r) {
    auto d = s.devices.find(r.Mac());
    if (d == s.devices.end()) return Answer::Error(kErrDeviceUnknown);
    if (d->second.running) return Answer::Error(kErrDeviceRunning);
    s.devices.erase(d);
    s.MapAreas();
    return {};
}

Answer AddIoConnection(State& s, const Request& r) {
    auto d = s.devices.find(r.Mac());
    if (d == s.devices.end()) return Answer::Error(kErrDeviceUnknown);
    const uint8_t type = r.p[1];
    if (!ValidType(type)) return Answer::Error(kErrBadConnectionType);
    if (d->second.connections.count(type) != 0) return Answer::Error(kErrConnectionExists);
    if (d->second.running) return Answer::Error(kErrDeviceRunning);
    if (s.RecordCount() >= kMaxScanListRecords) return Answer::Error(kErrScanListFull);
    d->second.connections[type] = NewConnection(r.p + 2);
    s.MapAreas();
    return {};
}

Answer RemoveIoConnection(State& s, const Request& r) {
    uint16_t error = 0;
    if (s.FindConnection(r.Mac(), r.p[1], error) == nullptr) return Answer::Error(error);
    Device& d = s.devices.at(r.Mac());
    if (d.running) return Answer::Error(kErrDeviceRunning);
    d.connections.erase(r.p[1]);
    s.MapAreas();
    return {};
}

Answer ImportScanList(State& s, const Request& r) {
    if (r.n % kScanListRecord != 0) return Answer::Error(kErrBadLength);
    std::map<uint8_t, Device> list;
    for (uint16_t i = 0; i < r.n; i += kScanListRecord) {
        const uint8_t* record = r.p + i;
        const uint8_t mac = record[0], type = record[1];
        if (mac > kMaxMacId || mac == s.masterMacId) return Answer::Error(kErrBadMacId);
        if (!ValidType(type)) return Answer::Error(kErrBadConnectionType);
        if (list[mac].connections.count(type) != 0) return Answer::Error(kErrConnectionExists);
        list[mac].connections[type] = NewConnection(record + 2);
    }
    s.devices = std::move(list);
    s.MapAreas();
    return {};
}

// Connection records of one slave (type, input length, output length, EPR), then their count.
Answer GetDeviceConnections(State& s, const Request& r) {
    auto d = s.devices.find(r.Mac());
    if (d == s.devices.end()) return Answer::Error(kErrDeviceUnknown);
    Answer a;
    for (const auto& [type, c] : d->second.connections) {
        a.params.push_back(type);
        AppendU16(a.params, c.inputLength);
        AppendU16(a.params, c.outputLength);
        AppendU16(a.params, c.epr);
    }
    AppendU16(a.params, static_cast<uint16_t>(d->second.connections.size()));
    return a;
}

// Scan-list records of every slave, then their count.
Answer GetScanList(State& s, const Request&) {
    Answer a;
    for (const auto& [mac, d] : s.devices) {
        for (const auto& [type, c] : d.connections) {
            a.params.push_back(mac);
            a.params.push_back(type);
            AppendU16(a.params, c.inputLength);
            AppendU16(a.params, c.outputLength);
            AppendU16(a.params, c.epr);
        }
    }
    AppendU16(a.params, static_cast<uint16_t>(s.RecordCount()));
    return a;
}

// --- running the slaves and their I/O ---------------------------------------------------------

Answer SetDeviceRunning(State& s, const Request& r, bool running) {
    auto d = s.devices.find(r.Mac());
    if (d == s.devices.end()) return Answer::Error(kErrDeviceUnknown);
    d->second.running = running;
    s.Scan(r.host);
    return {};
}
Answer StartDevice(State& s, const Request& r) {
    return SetDeviceRunning(s, r, true);
}
Answer StopDevice(State& s, const Request& r) {
    return SetDeviceRunning(s, r, false);
}

Answer SetAllRunning(State& s, const Request& r, bool running) {
    for (auto& [mac, d] : s.devices) d.running = running;
    s.Scan(r.host);
    return {};
}
Answer StartAllDevices(State& s, const Request& r) {
    return SetAllRunning(s, r, true);
}
Answer StopAllDevices(State& s, const Request& r) {
    return SetAllRunning(s, r, false);
}

Answer GetSlaveStatus(State& s, const Request& r) {
    auto d = s.devices.find(r.Mac());
    if (d == s.devices.end()) return Answer::Error(kErrDeviceUnknown);
    return Answer::Status(s.SlaveStatus(r.Mac(), d->second));
}

// Input data after a fresh scan.
Answer ReadInputData(State& s, const Request& r) {
    uint16_t error = 0;
    Connection* c = s.FindConnection(r.Mac(), r.p[1], error);
    if (c == nullptr) return Answer::Error(error);
    s.Scan(r.host);
    return {0, c->inputImage};
}

Answer ReadbackOutputData(State& s, const Request& r) {
    uint16_t error = 0;
    Connection* c = s.FindConnection(r.Mac(), r.p[1], error);
    if (c == nullptr) return Answer::Error(error);
    return {0, c->outputImage};
}

Answer WriteOutputData(State& s, const Request& r) {
    if (r.n < kIoAddressing) return Answer::Error(kErrBadLength);
    uint16_t error = 0;
    Connection* c = s.FindConnection(r.Mac(), r.p[1], error);
    if (c == nullptr) return Answer::Error(error);
    if (r.n - kIoAddressing != c->outputLength) return Answer::Error(kErrDataLength);
    c->outputImage.assign(r.p + kIoAddressing, r.p + r.n);
    s.MirrorOutput(r.host, *c);
    s.Scan(r.host);
    return {};
}

// --- attribute services and explicit messages -------------------------------------------------

// Starts an attribute read or write of the slave: MAC ID, class, instance, attribute, then (for
// a write) the value.
Answer StartAttributeService(State& s, const Request& r, bool write) {
    if (write && r.n < kAddressing) return Answer::Error(kErrBadLength);
    if (r.Mac() > kMaxMacId) return Answer::Error(kErrBadMacId);
    Service& service = (write ? s.sets : s.gets)[r.Mac()];
    if (service.active && !service.resolved) return Answer::Error(kErrServicePending);
    s.StartService(service);
    service.service = write ? kSetAttributeSingle : kGetAttributeSingle;
    service.classId = r.p[1];
    service.instance = r.p[2];
    service.attribute = r.p[3];
    service.request.assign(r.p + kAddressing, r.p + r.n);
    if (!write) return Answer::Status(kServiceDone);
    service.request.insert(service.request.begin(), service.attribute);
    return {};
}
Answer GetAttribute(State& s, const Request& r) {
    return StartAttributeService(s, r, false);
}
Answer SetAttribute(State& s, const Request& r) {
    return StartAttributeService(s, r, true);
}

Answer IsGetAttributeOk(State& s, const Request& r) {
    const uint8_t mac = r.Mac();
    return s.Query(s.gets[mac], [&](Service& x) { s.ResolveAttribute(mac, x); });
}

Answer GetAttributeValue(State& s, const Request& r) {
    Service& service = s.gets[r.Mac()];
    if (!State::Fetchable(service)) return Answer::Error(kErrNoService);
    return {0, service.value};
}

// Completion of an attribute write: a plain reply once done, an error reply while pending or
// when it failed.
Answer IsSetAttributeOk(State& s, const Request& r) {
    const uint8_t mac = r.Mac();
    Service& service = s.sets[mac];
    if (!service.active) return Answer::Error(kErrNoService);
    if (!s.Completed(service, [&](Service& x) {
            s.ResolveExplicit(mac, x);
            x.failed = x.failed || x.generalStatus != kStatusSuccess;
        }))
        return Answer::Error(kErrServicePending);
    return service.failed ? Answer::Error(kErrServiceFailed) : Answer{};
}

// MAC ID, service, class, instance, then the request data.
Answer SendExplicitMessage(State& s, const Request& r) {
    if (r.n < kAddressing) return Answer::Error(kErrBadLength);
    if (r.Mac() > kMaxMacId) return Answer::Error(kErrBadMacId);
    Service& service = s.explicits[r.Mac()];
    if (service.active && !service.resolved) return Answer::Error(kErrServicePending);
    s.StartService(service);
    service.service = r.p[1];
    service.classId = r.p[2];
    service.instance = r.p[3];
    service.request.assign(r.p + kAddressing, r.p + r.n);
    return {};
}

Answer IsExplicitResponseOk(State& s, const Request& r) {
    const uint8_t mac = r.Mac();
    return s.Query(s.explicits[mac], [&](Service& x) { s.ResolveExplicit(mac, x); });
}

// The slave's general status, then the response data.
Answer GetExplicitResponse(State& s, const Request& r) {
    Service& service = s.explicits[r.Mac()];
    if (!State::Fetchable(service)) return Answer::Error(kErrNoService);
    Answer a = Answer::Status(service.generalStatus);
    a.params.insert(a.params.end(), service.value.begin(), service.value.end());
    return a;
}

// --- device search ----------------------------------------------------------------------------

// Every MAC ID but the master's.
Answer SearchAllDevices(State& s, const Request&) {
    s.searchTargets.clear();
    for (uint8_t mac = 0; mac <= kMaxMacId; ++mac)
        if (mac != s.masterMacId) s.searchTargets.push_back(mac);
    s.StartService(s.search);
    return Answer::Status(kServiceDone);
}

// The MAC IDs listed, one byte each.
Answer SearchSpecificDevices(State& s, const Request& r) {
    if (r.n == 0) return Answer::Error(kErrBadLength);
    std::vector<uint8_t> targets;
    for (uint16_t i = 0; i < r.n; ++i) {
        if (r.p[i] > kMaxMacId) return Answer::Error(kErrBadMacId);
        targets.push_back(r.p[i]);
    }
    s.searchTargets = targets;
    s.StartService(s.search);
    return {};
}

Answer IsSearchOk(State& s, const Request&) {
    return s.Query(s.search, [&](Service& x) { s.ResolveSearch(x); });
}

// Search records, then their count.
Answer GetSearchedDevices(State& s, const Request&) {
    if (!s.search.active) return Answer::Error(kErrNoService);
    if (!s.search.resolved) return Answer::Error(kErrServicePending);
    Answer a{0, s.search.value};
    AppendU16(a.params, static_cast<uint16_t>(s.search.value.size() / kSearchRecord));
    return a;
}

struct CommandEntry {
    Command command;
    int expectedLength;
    Handler handler;
};

constexpr CommandEntry kCommandTable[] = {
    {Command::GetFirmwareVersion, 0, &GetFirmwareVersion},
    {Command::SetMasterMacId, 1, &SetMasterMacId},
    {Command::GetMasterMacId, 0, &GetMasterMacId},
    {Command::SetBaudRate, 1, &SetBaudRate},
    {Command::GetBaudRate, 0, &GetBaudRate},
    {Command::AddDevice, 3, &AddDevice},
    {Command::RemoveDevice, 1, &RemoveDevice},
    {Command::AddIoConnection, 8, &AddIoConnection},
    {Command::RemoveIoConnection, 2, &RemoveIoConnection},
    {Command::StartDevice, 1, &StartDevice},
    {Command::StopDevice, 1, &StopDevice},
    {Command::StartAllDevices, 0, &StartAllDevices},
    {Command::StopAllDevices, 0, &StopAllDevices},
    {Command::GetAttribute, 4, &GetAttribute},
    {Command::IsGetAttributeOk, 1, &IsGetAttributeOk},
    {Command::GetAttributeValue, 1, &GetAttributeValue},
    {Command::SetAttribute, kAnyLength, &SetAttribute},
    {Command::IsSetAttributeOk, 1, &IsSetAttributeOk},
    {Command::ReadInputData, 2, &ReadInputData},
    {Command::WriteOutputData, kAnyLength, &WriteOutputData},
    {Command::GetMasterStatus, 0, &GetMasterStatus},
    {Command::GetSlaveStatus, 1, &GetSlaveStatus},
    {Command::SearchAllDevices, 0, &SearchAllDevices},
    {Command::SearchSpecificDevices, kAnyLength, &SearchSpecificDevices},
    {Command::ImportScanList, kAnyLength, &ImportScanList},
    {Command::IsSearchOk, 0, &IsSearchOk},
    {Command::GetSearchedDevices, 0, &GetSearchedDevices},
    {Command::GetDeviceConnections, 1, &GetDeviceConnections},
    {Command::GetScanList, 0, &GetScanList},
    {Command::ClearAllConfig, 0, &ClearAllConfig},
    {Command::SendExplicitMessage, kAnyLength, &SendExplicitMessage},
    {Command::IsExplicitResponseOk, 1, &IsExplicitResponseOk},
    {Command::GetExplicitResponse, 1, &GetExplicitResponse},
    {Command::ReadbackOutputData, 2, &ReadbackOutputData},
};

}  // namespace

Answer DevicenetMasterModule::State::Handle(uint8_t code, const uint8_t* params, uint16_t length,
                                            sable::ModuleHost& h) {
    const auto entry = std::find_if(
        std::begin(kCommandTable), std::end(kCommandTable),
        [code](const CommandEntry& e) { return static_cast<uint8_t>(e.command) == code; });
    if (entry == std::end(kCommandTable)) return Answer::Error(kErrUnknownCommand);
    if (entry->expectedLength != kAnyLength && length != entry->expectedLength)
        return Answer::Error(kErrBadLength);
    return entry->handler(*this, Request{params, length, h});
}

size_t DevicenetMasterModule::State::RecordCount() const {
    size_t n = 0;
    for (const auto& [mac, d] : devices) n += d.connections.size();
    return n;
}

bool DevicenetMasterModule::State::AnyRunning() const {
    return std::any_of(devices.begin(), devices.end(),
                       [](const auto& d) { return d.second.running; });
}

Connection* DevicenetMasterModule::State::FindConnection(uint8_t mac, uint8_t type,
                                                         uint16_t& error) {
    auto d = devices.find(mac);
    if (d == devices.end()) {
        error = kErrDeviceUnknown;
        return nullptr;
    }
    auto c = d->second.connections.find(type);
    if (c == d->second.connections.end()) {
        error = kErrConnectionUnknown;
        return nullptr;
    }
    return &c->second;
}

}  // namespace fieldbus::sim::devicenet
