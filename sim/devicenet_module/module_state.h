// The firmware state of the DeviceNet master module emulator, shared by its parts: the slaves on
// the bus and their services (slaves.cpp), the process image in the dual-port memory
// (process_image.cpp) and the command table (commands.cpp). Internal to sim/devicenet_module.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/byte_order.h"
#include "sim/devicenet_module/devicenet_module.h"

namespace fieldbus::sim::devicenet {

inline constexpr uint8_t kMaxMacId = 63;
inline constexpr size_t kReplyHeader = 6;
inline constexpr std::array<uint8_t, 4> kConnectionTypes = {kPolled, kBitStrobe, kChangeOfState,
                                                            kCyclic};

inline constexpr uint8_t kIdentityClass = 0x01;
inline constexpr uint8_t kDevicenetClass = 0x03;
inline constexpr uint8_t kParameterClass = 0x0F;

inline uint32_t AttributeKey(uint8_t classId, uint8_t instance, uint8_t attribute) {
    return (uint32_t{classId} << 16) | (uint32_t{instance} << 8) | attribute;
}

inline bool ValidType(uint8_t type) {
    return std::find(kConnectionTypes.begin(), kConnectionTypes.end(), type) !=
           kConnectionTypes.end();
}

// One I/O connection of the scan list, with its images and its place in the two areas.
struct Connection {
    uint16_t inputLength = 0;
    uint16_t outputLength = 0;
    uint16_t epr = 0;
    std::vector<uint8_t> inputImage;
    std::vector<uint8_t> outputImage;
    std::optional<uint32_t> inputOffset;
    std::optional<uint32_t> outputOffset;
};

// A slave of the scan list.
struct Device {
    uint16_t deviceWord = 0;
    bool running = false;
    std::map<uint8_t, Connection> connections;
};

// A slave on the bus: its configuration, the data it produces and consumes, its objects.
struct Slave {
    SimulatedSlave config;
    std::map<uint8_t, std::vector<uint8_t>> input;
    std::map<uint8_t, std::vector<uint8_t>> consumed;
    std::map<uint32_t, std::vector<uint8_t>> attributes;
    std::map<uint32_t, bool> settable;
};

Slave MakeSlave(const SimulatedSlave& config);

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

// A command's answer: an error reply with `error`, or a reply with `params`.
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
    // Injected fault: the next reply that is not an error reply keeps only this many parameter
    // bytes, its length field saying so.
    std::optional<uint16_t> cutNextReply;
    std::array<uint8_t, 4> digits = {0x03, 0x00, 0x02, 0x01};
    unsigned starts = 0;
    unsigned loaderRuns = 0;

    // --- the scan list (commands.cpp) ----------------------------------------------------
    // Answers one command frame's parameters.
    Answer Handle(uint8_t code, const uint8_t* params, uint16_t length, sable::ModuleHost& host);
    size_t RecordCount() const;
    bool AnyRunning() const;
    Connection* FindConnection(uint8_t mac, uint8_t type, uint16_t& error);

    // --- the process image (process_image.cpp) -------------------------------------------
    // Packs the scan-list connections into the two areas (the flags stay free).
    void MapAreas();
    uint8_t Flag(sable::ModuleHost& h, uint32_t offset) const;
    // One I/O scan: outputs to the slaves, their inputs back, mirrored into the input area
    // unless the host holds it.
    void Scan(sable::ModuleHost& h);
    void MirrorOutput(sable::ModuleHost& h, const Connection& c);
    void TakeOutputArea(sable::ModuleHost& h);

    // --- the slaves and their services (slaves.cpp) --------------------------------------
    const Slave* Online(uint8_t mac) const;
    uint16_t SlaveStatus(uint8_t mac, const Device& d) const;
    uint16_t MasterStatus() const;
    void ResolveExplicit(uint8_t mac, Service& s);
    // Attribute services are explicit messages of the two attribute services.
    void ResolveAttribute(uint8_t mac, Service& s);
    void ResolveSearch(Service& s);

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
};

}  // namespace fieldbus::sim::devicenet
