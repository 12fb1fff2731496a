// The DeviceNet master module as a slot module of the simulated backplane: the command frames
// from the mailbox (checked, handed to the command table, answered), the firmware hooks, the
// host's writes into the process image, and the control of the bus that tests use. Every entry
// takes the module's lock.
#include "sim/devicenet_module/devicenet_module.h"

#include "platform/byte_order.h"
#include "platform/sable.h"
#include "sim/devicenet_module/module_state.h"

namespace fieldbus::sim::devicenet {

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
    // "@", 16-bit command code, "!", 16-bit parameter length, the parameters: nothing more.
    const uint16_t code = frame.size() >= 3 ? GetU16(&frame[1]) : 0;
    Answer answer;
    if (frame.size() < kReplyHeader || frame[0] != '@' || frame[3] != '!' ||
        kReplyHeader + GetU16(&frame[4]) != frame.size())
        answer = Answer::Error(kErrBadFrame);
    else if (code > UINT8_MAX)
        answer = Answer::Error(kErrUnknownCommand);
    else
        answer = state_->Handle(static_cast<uint8_t>(code), frame.data() + kReplyHeader,
                                GetU16(&frame[4]), host);
    std::vector<uint8_t> reply = {'@'};
    AppendU16(reply, code);
    reply.push_back('!');
    if (answer.error != 0) {
        AppendU16(reply, kErrorReplyMark);
        AppendU16(reply, answer.error);
    } else {
        if (state_->cutNextReply && *state_->cutNextReply < answer.params.size())
            answer.params.resize(*state_->cutNextReply);
        state_->cutNextReply.reset();
        AppendU16(reply, static_cast<uint16_t>(answer.params.size()));
        reply.insert(reply.end(), answer.params.begin(), answer.params.end());
    }
    host.PostMessage(reply);
}

void DevicenetMasterModule::CutNextReply(uint16_t paramBytes) {
    std::lock_guard lock(mutex_);
    state_->cutNextReply = paramBytes;
}

void DevicenetMasterModule::OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    ++s.starts;
    // Kept so that SetInputData can scan outside a host call; OnFirmwareStop drops it.
    s.host = host;
    s.gets.clear();
    s.sets.clear();
    s.explicits.clear();
    s.search = Service{};
    for (auto& [mac, d] : s.devices) d.running = false;
    s.MapAreas();
    // Both areas start out released, so Scan may fill the input area at once.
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
    // A write of 4 bytes at offset 100 covers 100 to 103. Output data written without touching the
    // flag has no effect until a write that covers the flag leaves it released.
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
    // Attaching to an occupied address replaces the slave together with its attributes and data.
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
    // Any length is accepted, as Scan fits it to the connection. Without running firmware the data
    // waits for the next scan; a loopback slave ignores it.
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
    // Empty both for an unknown connection and for one that found no room.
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
