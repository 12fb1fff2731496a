#include "sim/devicenet_module/devicenet_module.h"

#include <algorithm>
#include <array>

#include "platform/byte_order.h"
#include "platform/sable.h"

namespace fieldbus::sim::devicenet {

namespace {

constexpr uint8_t kMaxMacId = 63;
constexpr size_t kReplyHeader = 6;
// The scan list holds as many connections as one GetScanList reply can carry: 8 bytes each, then
// the two-byte record count, in one mailbox message.
constexpr size_t kMaxScanListRecords = (SABLE_MAILBOX_SIZE - kReplyHeader - 2) / 8;
constexpr std::array<uint8_t, 4> kConnectionTypes = {kPolled, kBitStrobe, kChangeOfState, kCyclic};

constexpr uint8_t kIdentityClass = 0x01;
constexpr uint8_t kDevicenetClass = 0x03;
constexpr uint8_t kParameterClass = 0x0F;

uint32_t AttributeKey(uint8_t classId, uint8_t instance, uint8_t attribute) {
    return (uint32_t{classId} << 16) | (uint32_t{instance} << 8) | attribute;
}

bool ValidType(uint8_t type) {
    return std::find(kConnectionTypes.begin(), kConnectionTypes.end(), type) !=
           kConnectionTypes.end();
}

struct Connection {
    uint16_t inputLength = 0;
    uint16_t outputLength = 0;
    uint16_t epr = 0;
    std::vector<uint8_t> inputImage;
    std::vector<uint8_t> outputImage;
    std::optional<uint32_t> inputOffset;
    std::optional<uint32_t> outputOffset;
};

struct Device {
    uint16_t deviceWord = 0;
    bool running = false;
    std::map<uint8_t, Connection> connections;
};

struct Slave {
    SimulatedSlave config;
    std::map<uint8_t, std::vector<uint8_t>> input;
    std::map<uint8_t, std::vector<uint8_t>> consumed;
    std::map<uint32_t, std::vector<uint8_t>> attributes;
    std::map<uint32_t, bool> settable;
};

// One split service in progress (attribute read or write, explicit message, search).
struct Service {
    bool active = false;
    unsigned pollsLeft = 0;
    bool resolved = false;
    bool failed = false;
    uint8_t service = 0, classId = 0, instance = 0, attribute = 0;
    std::vector<uint8_t> request;
    std::vector<uint8_t> value;  // attribute value or response data
    uint8_t generalStatus = kStatusSuccess;
};

struct Answer {
    uint16_t error = 0;
    std::vector<uint8_t> params;
    static Answer Error(uint16_t code) { return {code, {}}; }
    static Answer Status(uint16_t word) {
        Answer a;
        AppendU16(a.params, word);
        return a;
    }
};

Slave MakeSlave(const SimulatedSlave& config) {
    Slave s;
    s.config = config;
    auto set = [&](uint8_t c, uint8_t i, uint8_t a, std::vector<uint8_t> v, bool settable) {
        s.attributes[AttributeKey(c, i, a)] = std::move(v);
        s.settable[AttributeKey(c, i, a)] = settable;
    };
    auto u16 = [](uint16_t x) { return std::vector<uint8_t>{uint8_t(x), uint8_t(x >> 8)}; };
    set(kIdentityClass, 1, 1, u16(config.vendorId), false);
    set(kIdentityClass, 1, 2, u16(config.deviceType), false);
    set(kIdentityClass, 1, 3, u16(config.productCode), false);
    set(kIdentityClass, 1, 4, {config.revisionMajor, config.revisionMinor}, false);
    set(kIdentityClass, 1, 5, u16(0), false);
    set(kIdentityClass, 1, 6,
        {uint8_t(config.serialNumber), uint8_t(config.serialNumber >> 8),
         uint8_t(config.serialNumber >> 16), uint8_t(config.serialNumber >> 24)},
        false);
    std::vector<uint8_t> name{static_cast<uint8_t>(config.productName.size())};
    name.insert(name.end(), config.productName.begin(), config.productName.end());
    set(kIdentityClass, 1, 7, name, false);
    set(kDevicenetClass, 1, 1, {config.macId}, false);
    set(kDevicenetClass, 1, 2, {0}, false);
    set(kParameterClass, 1, 1, u16(0), true);
    for (const auto& [type, lengths] : config.connections) {
        s.input[type].assign(lengths.first, 0);
        s.consumed[type].assign(lengths.second, 0);
    }
    return s;
}

}  // namespace

struct DevicenetMasterModule::State {
    // Kept across firmware restarts (the module's EEPROM).
    uint8_t masterMacId = 0;
    uint8_t baudRate = 0;
    std::map<uint8_t, Device> devices;

    // The bus.
    std::map<uint8_t, Slave> bus;

    // Volatile firmware state.
    std::shared_ptr<sable::ModuleHost> host;
    std::map<uint8_t, Service> gets, sets, explicits;
    Service search;
    std::vector<uint8_t> searchTargets;

    unsigned completionPolls = 1;
    std::array<uint8_t, 4> digits = {0x03, 0x00, 0x02, 0x01};
    unsigned starts = 0;
    unsigned loaderRuns = 0;

    size_t RecordCount() const {
        size_t n = 0;
        for (const auto& [mac, d] : devices) n += d.connections.size();
        return n;
    }

    bool AnyRunning() const {
        return std::any_of(devices.begin(), devices.end(),
                           [](const auto& d) { return d.second.running; });
    }

    // Packs the scan-list connections into the two areas (the flags stay free).
    void MapAreas() {
        uint32_t in = 0, out = 0;
        for (auto& [mac, d] : devices) {
            for (auto& [type, c] : d.connections) {
                c.inputOffset.reset();
                c.outputOffset.reset();
                if (in + c.inputLength <= kInputFlag) {
                    c.inputOffset = in;
                    in += c.inputLength;
                }
                if (out + c.outputLength <= kAreaSize - 1) {
                    c.outputOffset = out;
                    out += c.outputLength;
                }
            }
        }
    }

    const Slave* Online(uint8_t mac) const {
        auto it = bus.find(mac);
        return it != bus.end() && it->second.config.online ? &it->second : nullptr;
    }

    uint16_t SlaveStatus(uint8_t mac, const Device& d) const {
        if (!d.running) return kSlaveStopped;
        const Slave* s = Online(mac);
        if (s == nullptr) return kSlaveNoAnswer;
        for (const auto& [type, c] : d.connections) {
            auto offered = s->config.connections.find(type);
            if (offered == s->config.connections.end() ||
                offered->second != std::make_pair(c.inputLength, c.outputLength))
                return kSlaveSizeMismatch;
        }
        return kSlaveRunning;
    }

    uint16_t MasterStatus() const {
        for (const auto& [mac, d] : devices)
            if (d.running && SlaveStatus(mac, d) != kSlaveRunning) return kMasterDeviceFault;
        return kMasterOk;
    }

    uint8_t Flag(sable::ModuleHost& h, uint32_t offset) const {
        uint8_t v = 0;
        h.ReadDpram(offset, std::span<uint8_t>(&v, 1));
        return v;
    }

    // One I/O scan: outputs to the slaves, their inputs back, mirrored into the input area
    // unless the host holds it.
    void Scan(sable::ModuleHost& h) {
        for (auto& [mac, d] : devices) {
            if (SlaveStatus(mac, d) != kSlaveRunning) continue;
            Slave& s = bus.at(mac);
            for (auto& [type, c] : d.connections) {
                s.consumed[type] = c.outputImage;
                std::vector<uint8_t> produced = s.input[type];
                if (s.config.loopback) {
                    produced = c.outputImage;
                    for (uint8_t& b : produced) ++b;
                }
                produced.resize(c.inputLength, 0);
                c.inputImage = produced;
            }
        }
        if (Flag(h, kInputFlag) == kFlagHostHolds) return;
        for (auto& [mac, d] : devices)
            for (auto& [type, c] : d.connections)
                if (c.inputOffset) h.WriteDpram(*c.inputOffset, c.inputImage);
    }

    void MirrorOutput(sable::ModuleHost& h, const Connection& c) {
        if (c.outputOffset && Flag(h, kOutputFlag) != kFlagHostHolds)
            h.WriteDpram(kOutputAreaStart + *c.outputOffset, c.outputImage);
    }

    void TakeOutputArea(sable::ModuleHost& h) {
        for (auto& [mac, d] : devices) {
            for (auto& [type, c] : d.connections) {
                if (!c.outputOffset) continue;
                c.outputImage.assign(c.outputLength, 0);
                h.ReadDpram(kOutputAreaStart + *c.outputOffset, c.outputImage);
            }
        }
    }

    Connection* FindConnection(uint8_t mac, uint8_t type, uint16_t& error) {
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

    void StartService(Service& s) {
        s = Service{};
        s.active = true;
        s.pollsLeft = completionPolls;
    }

    // A completion query: counts down the polls, then resolves the service once.
    template <typename Resolve>
    bool Completed(Service& s, Resolve&& resolve) {
        if (s.pollsLeft > 0) {
            --s.pollsLeft;
            return false;
        }
        if (!s.resolved) {
            resolve(s);
            s.resolved = true;
        }
        return true;
    }

    // A completion query of the attribute read, explicit message and search services.
    template <typename Resolve>
    Answer Query(Service& s, Resolve&& resolve) {
        if (!s.active) return Answer::Error(kErrNoService);
        if (!Completed(s, resolve)) return Answer::Status(kServicePending);
        return Answer::Status(s.failed ? kServiceFailed : kServiceDone);
    }

    static bool Fetchable(const Service& s) { return s.active && s.resolved && !s.failed; }

    void ResolveExplicit(uint8_t mac, Service& s) {
        Slave* slave = bus.count(mac) != 0 && bus.at(mac).config.online ? &bus.at(mac) : nullptr;
        if (slave == nullptr) {
            s.failed = true;
            return;
        }
        auto hasObject =
            std::any_of(slave->attributes.begin(), slave->attributes.end(), [&](const auto& a) {
                return (a.first >> 8) == ((uint32_t{s.classId} << 8) | s.instance);
            });
        if (s.service != kGetAttributeSingle && s.service != kSetAttributeSingle) {
            s.generalStatus = kStatusServiceNotSupported;
            return;
        }
        if (!hasObject) {
            s.generalStatus = kStatusObjectDoesNotExist;
            return;
        }
        if (s.request.empty()) {
            s.generalStatus = kStatusNotEnoughData;
            return;
        }
        uint32_t key = AttributeKey(s.classId, s.instance, s.request[0]);
        auto attr = slave->attributes.find(key);
        if (attr == slave->attributes.end()) {
            s.generalStatus = kStatusAttributeNotSupported;
            return;
        }
        if (s.service == kGetAttributeSingle) {
            s.value = attr->second;
            return;
        }
        if (!slave->settable[key]) {
            s.generalStatus = kStatusAttributeNotSettable;
            return;
        }
        attr->second.assign(s.request.begin() + 1, s.request.end());
    }

    // Attribute services are explicit messages of the two attribute services.
    void ResolveAttribute(uint8_t mac, Service& s) {
        Service probe = s;
        probe.request.insert(probe.request.begin(), s.attribute);
        ResolveExplicit(mac, probe);
        s.failed = probe.failed || probe.generalStatus != kStatusSuccess;
        s.value = probe.value;
    }

    void ResolveSearch(Service& s) {
        for (uint8_t mac : searchTargets) {
            const Slave* slave = Online(mac);
            if (slave == nullptr) continue;
            for (const auto& [type, lengths] : slave->config.connections) {
                if ((s.value.size() + 6 + 2 + kReplyHeader) > SABLE_MAILBOX_SIZE) return;
                s.value.push_back(mac);
                s.value.push_back(type);
                AppendU16(s.value, lengths.first);
                AppendU16(s.value, lengths.second);
            }
        }
    }

    Answer Handle(uint8_t code, const uint8_t* p, uint16_t n, sable::ModuleHost& h);
};

namespace {

// Expected parameter lengths; -1: any length (checked by the command itself).
int ExpectedLength(uint8_t code) {
    switch (code) {
        case 1:
        case 3:
        case 5:
        case 12:
        case 13:
        case 23:
        case 25:
        case 28:
        case 29:
        case 31:
        case 32:
            return 0;
        case 2:
        case 4:
        case 7:
        case 10:
        case 11:
        case 15:
        case 16:
        case 18:
        case 24:
        case 30:
        case 34:
        case 35:
            return 1;
        case 9:
        case 19:
        case 36:
            return 2;
        case 6:
            return 3;
        case 14:
            return 4;
        case 8:
            return 8;
        default:
            return -1;
    }
}

}  // namespace

Answer DevicenetMasterModule::State::Handle(uint8_t code, const uint8_t* p, uint16_t n,
                                            sable::ModuleHost& h) {
    int expected = ExpectedLength(code);
    if (expected >= 0 && n != expected) return Answer::Error(kErrBadLength);
    uint16_t error = 0;
    switch (code) {
        case 1:
            return {0, {digits.begin(), digits.end()}};
        case 2:
            if (p[0] > kMaxMacId || devices.count(p[0]) != 0) return Answer::Error(kErrBadMacId);
            if (AnyRunning()) return Answer::Error(kErrDeviceRunning);
            masterMacId = p[0];
            return {};
        case 3:
            return Answer::Status(masterMacId);
        case 4:
            if (p[0] > 2) return Answer::Error(kErrBadBaudRate);
            if (AnyRunning()) return Answer::Error(kErrDeviceRunning);
            baudRate = p[0];
            return {};
        case 5:
            return Answer::Status(baudRate);
        case 6:
            if (p[0] > kMaxMacId || p[0] == masterMacId) return Answer::Error(kErrBadMacId);
            if (devices.count(p[0]) != 0) return Answer::Error(kErrDeviceExists);
            devices[p[0]].deviceWord = GetU16(p + 1);
            return {};
        case 7: {
            auto d = devices.find(p[0]);
            if (d == devices.end()) return Answer::Error(kErrDeviceUnknown);
            if (d->second.running) return Answer::Error(kErrDeviceRunning);
            devices.erase(d);
            MapAreas();
            return {};
        }
        case 8: {
            auto d = devices.find(p[0]);
            if (d == devices.end()) return Answer::Error(kErrDeviceUnknown);
            if (!ValidType(p[1])) return Answer::Error(kErrBadConnectionType);
            if (d->second.connections.count(p[1]) != 0) return Answer::Error(kErrConnectionExists);
            if (d->second.running) return Answer::Error(kErrDeviceRunning);
            if (RecordCount() >= kMaxScanListRecords) return Answer::Error(kErrScanListFull);
            Connection c;
            c.inputLength = GetU16(p + 2);
            c.outputLength = GetU16(p + 4);
            c.epr = GetU16(p + 6);
            c.inputImage.assign(c.inputLength, 0);
            c.outputImage.assign(c.outputLength, 0);
            d->second.connections[p[1]] = c;
            MapAreas();
            return {};
        }
        case 9: {
            if (FindConnection(p[0], p[1], error) == nullptr) return Answer::Error(error);
            Device& d = devices.at(p[0]);
            if (d.running) return Answer::Error(kErrDeviceRunning);
            d.connections.erase(p[1]);
            MapAreas();
            return {};
        }
        case 10:
        case 11: {
            auto d = devices.find(p[0]);
            if (d == devices.end()) return Answer::Error(kErrDeviceUnknown);
            d->second.running = code == 10;
            Scan(h);
            return {};
        }
        case 12:
        case 13:
            for (auto& [mac, d] : devices) d.running = code == 12;
            Scan(h);
            return {};
        case 14:
        case 17: {
            if (code == 17 && n < 4) return Answer::Error(kErrBadLength);
            if (p[0] > kMaxMacId) return Answer::Error(kErrBadMacId);
            Service& s = (code == 14 ? gets : sets)[p[0]];
            if (s.active && !s.resolved) return Answer::Error(kErrServicePending);
            StartService(s);
            s.service = code == 14 ? kGetAttributeSingle : kSetAttributeSingle;
            s.classId = p[1];
            s.instance = p[2];
            s.attribute = p[3];
            s.request.assign(p + 4, p + n);
            if (code == 17) s.request.insert(s.request.begin(), s.attribute);
            if (code == 14) return Answer::Status(kServiceDone);
            return {};
        }
        case 15:
            return Query(gets[p[0]], [&](Service& x) { ResolveAttribute(p[0], x); });
        case 16: {
            Service& s = gets[p[0]];
            if (!Fetchable(s)) return Answer::Error(kErrNoService);
            return {0, s.value};
        }
        case 18: {
            Service& s = sets[p[0]];
            if (!s.active) return Answer::Error(kErrNoService);
            if (!Completed(s, [&](Service& x) {
                    ResolveExplicit(p[0], x);
                    x.failed = x.failed || x.generalStatus != kStatusSuccess;
                }))
                return Answer::Error(kErrServicePending);
            return s.failed ? Answer::Error(kErrServiceFailed) : Answer{};
        }
        case 19:
        case 36: {
            Connection* c = FindConnection(p[0], p[1], error);
            if (c == nullptr) return Answer::Error(error);
            if (code == 19) Scan(h);
            return {0, code == 19 ? c->inputImage : c->outputImage};
        }
        case 20: {
            if (n < 2) return Answer::Error(kErrBadLength);
            Connection* c = FindConnection(p[0], p[1], error);
            if (c == nullptr) return Answer::Error(error);
            if (n - 2 != c->outputLength) return Answer::Error(kErrDataLength);
            c->outputImage.assign(p + 2, p + n);
            MirrorOutput(h, *c);
            Scan(h);
            return {};
        }
        case 23:
            return Answer::Status(MasterStatus());
        case 24: {
            auto d = devices.find(p[0]);
            if (d == devices.end()) return Answer::Error(kErrDeviceUnknown);
            return Answer::Status(SlaveStatus(p[0], d->second));
        }
        case 25:
        case 26: {
            std::vector<uint8_t> targets;
            if (code == 25) {
                for (uint8_t mac = 0; mac <= kMaxMacId; ++mac)
                    if (mac != masterMacId) targets.push_back(mac);
            } else {
                if (n == 0) return Answer::Error(kErrBadLength);
                for (uint16_t i = 0; i < n; ++i) {
                    if (p[i] > kMaxMacId) return Answer::Error(kErrBadMacId);
                    targets.push_back(p[i]);
                }
            }
            searchTargets = targets;
            StartService(search);
            if (code == 25) return Answer::Status(kServiceDone);
            return {};
        }
        case 27: {
            if (n % 8 != 0) return Answer::Error(kErrBadLength);
            std::map<uint8_t, Device> list;
            for (uint16_t i = 0; i < n; i += 8) {
                const uint8_t* r = p + i;
                if (r[0] > kMaxMacId || r[0] == masterMacId) return Answer::Error(kErrBadMacId);
                if (!ValidType(r[1])) return Answer::Error(kErrBadConnectionType);
                if (list[r[0]].connections.count(r[1]) != 0)
                    return Answer::Error(kErrConnectionExists);
                Connection c;
                c.inputLength = GetU16(r + 2);
                c.outputLength = GetU16(r + 4);
                c.epr = GetU16(r + 6);
                c.inputImage.assign(c.inputLength, 0);
                c.outputImage.assign(c.outputLength, 0);
                list[r[0]].connections[r[1]] = c;
            }
            devices = std::move(list);
            MapAreas();
            return {};
        }
        case 28:
            return Query(search, [&](Service& s) { ResolveSearch(s); });
        case 29: {
            if (!search.active) return Answer::Error(kErrNoService);
            if (!search.resolved) return Answer::Error(kErrServicePending);
            Answer a{0, search.value};
            AppendU16(a.params, static_cast<uint16_t>(search.value.size() / 6));
            return a;
        }
        case 30: {
            auto d = devices.find(p[0]);
            if (d == devices.end()) return Answer::Error(kErrDeviceUnknown);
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
        case 31: {
            Answer a;
            for (const auto& [mac, d] : devices) {
                for (const auto& [type, c] : d.connections) {
                    a.params.push_back(mac);
                    a.params.push_back(type);
                    AppendU16(a.params, c.inputLength);
                    AppendU16(a.params, c.outputLength);
                    AppendU16(a.params, c.epr);
                }
            }
            AppendU16(a.params, static_cast<uint16_t>(RecordCount()));
            return a;
        }
        case 32:
            devices.clear();
            masterMacId = 0;
            baudRate = 0;
            MapAreas();
            return Answer::Status(kServiceDone);
        case 33: {
            if (n < 4) return Answer::Error(kErrBadLength);
            if (p[0] > kMaxMacId) return Answer::Error(kErrBadMacId);
            Service& s = explicits[p[0]];
            if (s.active && !s.resolved) return Answer::Error(kErrServicePending);
            StartService(s);
            s.service = p[1];
            s.classId = p[2];
            s.instance = p[3];
            s.request.assign(p + 4, p + n);
            return {};
        }
        case 34:
            return Query(explicits[p[0]], [&](Service& x) { ResolveExplicit(p[0], x); });
        case 35: {
            Service& s = explicits[p[0]];
            if (!Fetchable(s)) return Answer::Error(kErrNoService);
            Answer a = Answer::Status(s.generalStatus);
            a.params.insert(a.params.end(), s.value.begin(), s.value.end());
            return a;
        }
        default:
            return Answer::Error(kErrUnknownCommand);
    }
}

DevicenetMasterModule::DevicenetMasterModule() : state_(std::make_unique<State>()) {}
DevicenetMasterModule::~DevicenetMasterModule() = default;

uint16_t DevicenetMasterModule::Kind() const {
    return SABLE_KIND_DEVICENET_MASTER;
}
std::string DevicenetMasterModule::Name() const {
    return std::string(SABLE_MODEL_DEVICENET_MASTER) + " DNet Master";
}

void DevicenetMasterModule::OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) {
    std::lock_guard lock(mutex_);
    uint16_t code = frame.size() >= 3 ? GetU16(&frame[1]) : 0;
    Answer answer;
    if (frame.size() < kReplyHeader || frame[0] != '@' || frame[3] != '!' ||
        kReplyHeader + GetU16(&frame[4]) != frame.size())
        answer = Answer::Error(kErrBadFrame);
    else if (code > 0xFF)
        answer = Answer::Error(kErrUnknownCommand);
    else
        answer = state_->Handle(static_cast<uint8_t>(code), frame.data() + kReplyHeader,
                                GetU16(&frame[4]), host);
    std::vector<uint8_t> reply = {'@', static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                                  '!'};
    if (answer.error != 0) {
        AppendU16(reply, kErrorReplyMark);
        AppendU16(reply, answer.error);
    } else {
        AppendU16(reply, static_cast<uint16_t>(answer.params.size()));
        reply.insert(reply.end(), answer.params.begin(), answer.params.end());
    }
    host.PostMessage(reply);
}

void DevicenetMasterModule::OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    ++s.starts;
    s.host = host;
    s.gets.clear();
    s.sets.clear();
    s.explicits.clear();
    s.search = Service{};
    for (auto& [mac, d] : s.devices) d.running = false;
    s.MapAreas();
    const uint8_t released = kFlagReleased;
    host->WriteDpram(kInputFlag, std::span<const uint8_t>(&released, 1));
    host->WriteDpram(kOutputFlag, std::span<const uint8_t>(&released, 1));
}

void DevicenetMasterModule::OnFirmwareStop() {
    std::lock_guard lock(mutex_);
    state_->host.reset();
    for (auto& [mac, d] : state_->devices) d.running = false;
}

void DevicenetMasterModule::OnLoaderProgram() {
    std::lock_guard lock(mutex_);
    ++state_->loaderRuns;
}

void DevicenetMasterModule::AfterHostWrite(uint32_t offset, uint32_t length,
                                           sable::ModuleHost& host) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    auto covers = [&](uint32_t at) { return at >= offset && at < offset + length; };
    if (covers(kOutputFlag) && s.Flag(host, kOutputFlag) == kFlagReleased) {
        s.TakeOutputArea(host);
        s.Scan(host);
    }
    if (covers(kInputFlag) && s.Flag(host, kInputFlag) == kFlagReleased) s.Scan(host);
}

uint8_t DevicenetMasterModule::CanStatus() const {
    return 0;
}

void DevicenetMasterModule::AttachSlave(const SimulatedSlave& slave) {
    std::lock_guard lock(mutex_);
    state_->bus[slave.macId] = MakeSlave(slave);
}

void DevicenetMasterModule::DetachSlave(uint8_t macId) {
    std::lock_guard lock(mutex_);
    state_->bus.erase(macId);
}

void DevicenetMasterModule::SetSlaveOnline(uint8_t macId, bool online) {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(macId);
    if (it != state_->bus.end()) it->second.config.online = online;
}

void DevicenetMasterModule::SetInputData(uint8_t macId, uint8_t type,
                                         const std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(macId);
    if (it == state_->bus.end()) return;
    it->second.input[type] = data;
    if (state_->host != nullptr) state_->Scan(*state_->host);
}

std::vector<uint8_t> DevicenetMasterModule::ConsumedOutput(uint8_t macId, uint8_t type) const {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(macId);
    if (it == state_->bus.end() || it->second.consumed.count(type) == 0) return {};
    return it->second.consumed.at(type);
}

std::vector<uint8_t> DevicenetMasterModule::SlaveAttribute(uint8_t macId, uint8_t classId,
                                                           uint8_t instance,
                                                           uint8_t attribute) const {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(macId);
    if (it == state_->bus.end()) return {};
    auto a = it->second.attributes.find(AttributeKey(classId, instance, attribute));
    return a == it->second.attributes.end() ? std::vector<uint8_t>{} : a->second;
}

std::optional<uint32_t> DevicenetMasterModule::InputOffset(uint8_t macId, uint8_t type) const {
    std::lock_guard lock(mutex_);
    uint16_t error = 0;
    const Connection* c = state_->FindConnection(macId, type, error);
    return c != nullptr ? c->inputOffset : std::nullopt;
}

std::optional<uint32_t> DevicenetMasterModule::OutputOffset(uint8_t macId, uint8_t type) const {
    std::lock_guard lock(mutex_);
    uint16_t error = 0;
    const Connection* c = state_->FindConnection(macId, type, error);
    return c != nullptr ? c->outputOffset : std::nullopt;
}

void DevicenetMasterModule::SetCompletionPolls(unsigned polls) {
    std::lock_guard lock(mutex_);
    state_->completionPolls = polls;
}

void DevicenetMasterModule::SetFirmwareDigits(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    std::lock_guard lock(mutex_);
    state_->digits = {d0, d1, d2, d3};
}

unsigned DevicenetMasterModule::FirmwareStarts() const {
    std::lock_guard lock(mutex_);
    return state_->starts;
}

unsigned DevicenetMasterModule::LoaderRuns() const {
    std::lock_guard lock(mutex_);
    return state_->loaderRuns;
}

}  // namespace fieldbus::sim::devicenet
