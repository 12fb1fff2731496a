// The slaves on the simulated bus: their objects, their status as the master sees it, and the
// resolution of the split services (explicit messages, attribute access, device search).
#include "platform/sable.h"
#include "sim/devicenet_module/module_state.h"

namespace fieldbus::sim::devicenet {

Slave MakeSlave(const SimulatedSlave& config) {
    Slave s;
    s.config = config;
    auto set = [&](uint8_t c, uint8_t i, uint8_t a, std::vector<uint8_t> v, bool settable) {
        s.attributes[AttributeKey(c, i, a)] = std::move(v);
        s.settable[AttributeKey(c, i, a)] = settable;
    };
    auto u16 = [](uint16_t x) {
        std::vector<uint8_t> v;
        AppendU16(v, x);
        return v;
    };
    auto u32 = [](uint32_t x) {
        std::vector<uint8_t> v;
        AppendU32(v, x);
        return v;
    };
    set(kIdentityClass, 1, 1, u16(config.vendorId), false);
    set(kIdentityClass, 1, 2, u16(config.deviceType), false);
    set(kIdentityClass, 1, 3, u16(config.productCode), false);
    set(kIdentityClass, 1, 4, {config.revisionMajor, config.revisionMinor}, false);
    set(kIdentityClass, 1, 5, u16(0), false);
    set(kIdentityClass, 1, 6, u32(config.serialNumber), false);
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

const Slave* DevicenetMasterModule::State::Online(uint8_t mac) const {
    auto it = bus.find(mac);
    return it != bus.end() && it->second.config.online ? &it->second : nullptr;
}

uint16_t DevicenetMasterModule::State::SlaveStatus(uint8_t mac, const Device& d) const {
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

uint16_t DevicenetMasterModule::State::MasterStatus() const {
    for (const auto& [mac, d] : devices)
        if (d.running && SlaveStatus(mac, d) != kSlaveRunning) return kMasterDeviceFault;
    return kMasterOk;
}

void DevicenetMasterModule::State::ResolveExplicit(uint8_t mac, Service& s) {
    Slave* slave = bus.count(mac) != 0 && bus.at(mac).config.online ? &bus.at(mac) : nullptr;
    if (slave == nullptr) {
        s.failed = true;
        return;
    }
    auto hasObject = std::any_of(
        slave->attributes.begin(), slave->attributes.end(),
        [&](const auto& a) { return (a.first >> 8) == ((uint32_t{s.classId} << 8) | s.instance); });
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

void DevicenetMasterModule::State::ResolveAttribute(uint8_t mac, Service& s) {
    Service probe = s;
    probe.request.insert(probe.request.begin(), s.attribute);
    ResolveExplicit(mac, probe);
    s.failed = probe.failed || probe.generalStatus != kStatusSuccess;
    s.value = probe.value;
}

// The search finds the online slaves among the targets, one search record (MAC ID, type, input
// and output length) per connection they offer, as many as one reply carries.
void DevicenetMasterModule::State::ResolveSearch(Service& s) {
    constexpr size_t kSearchRecord = 6;
    constexpr size_t kCountBytes = 2;
    for (uint8_t mac : searchTargets) {
        const Slave* slave = Online(mac);
        if (slave == nullptr) continue;
        for (const auto& [type, lengths] : slave->config.connections) {
            if ((s.value.size() + kSearchRecord + kCountBytes + kReplyHeader) > SABLE_MAILBOX_SIZE)
                return;
            s.value.push_back(mac);
            s.value.push_back(type);
            AppendU16(s.value, lengths.first);
            AppendU16(s.value, lengths.second);
        }
    }
}

}  // namespace fieldbus::sim::devicenet
