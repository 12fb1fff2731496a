#include "sim/powermeter_gateway/gateway_module.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <optional>
#include <set>

#include "platform/byte_order.h"
#include "platform/sable.h"

namespace fieldbus::sim::powermeter {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFrameHeader = 6;
constexpr size_t kValuesSize = kValueCount * 4;
// Any number of parameter bytes (the handler checks them).
constexpr int kAnyLength = -1;

struct Answer {
    uint16_t error = 0;
    std::vector<uint8_t> params;
    static Answer Error(uint16_t code) { return {code, {}}; }
};

struct SimulatedMeter {
    Readings values{};
    bool online = true;
};

}  // namespace

struct PowerMeterGateway::State {
    // Kept across firmware restarts (the gateway's EEPROM).
    std::vector<uint8_t> ids;
    uint8_t bitRate = kBitRate125k;
    uint32_t autoResponseMs = kDefaultAutoResponseMs;

    // The meter bus.
    std::map<uint8_t, SimulatedMeter> bus;
    uint8_t canStatus = kCanOk;

    // Volatile firmware state.
    std::shared_ptr<sable::ModuleHost> host;
    bool autoResponding = false;
    Clock::time_point lastCycle;

    std::array<uint8_t, 4> digits = {0x01, 0x02, 0x00, 0x01};
    unsigned starts = 0;
    unsigned loaderRuns = 0;
    bool silent = false;
    // Injected fault: the next reply that is not an error reply keeps only this many parameter
    // bytes, its length field saying so.
    std::optional<uint16_t> cutNextReply;

    // --- memory ----------------------------------------------------------------------------

    static uint32_t RecordStart(size_t k) { return static_cast<uint32_t>(kRecordSize * k); }

    bool HostHolds(sable::ModuleHost& h, size_t k) const {
        uint8_t lock = kLockReleased;
        h.ReadDpram(RecordStart(k) + kLockOffset, std::span<uint8_t>(&lock, 1));
        return lock == kLockHostHolds;
    }

    // The poll of record k's meter: values and status, or only the status when it did not
    // answer. A record the host holds is left for the next cycle.
    void PollRecord(sable::ModuleHost& h, size_t k) {
        if (HostHolds(h, k)) return;
        auto meter = bus.find(ids[k]);
        const bool answers = meter != bus.end() && meter->second.online;
        if (answers) {
            std::array<uint8_t, kValuesSize> bytes{};
            for (uint16_t v = 0; v < kValueCount; ++v)
                PutU32(&bytes[4 * v], std::bit_cast<uint32_t>(meter->second.values[v]));
            h.WriteDpram(RecordStart(k), bytes);
        }
        const uint8_t status = answers ? kMeterAnswers : kMeterSilent;
        h.WriteDpram(RecordStart(k) + kStatusOffset, std::span<const uint8_t>(&status, 1));
    }

    void Cycle(sable::ModuleHost& h) {
        for (size_t k = 0; k < ids.size(); ++k) PollRecord(h, k);
        lastCycle = Clock::now();
    }

    // The list into memory: count, IDs, and every record emptied (values 0, not yet answered)
    // unless the host holds it; then the first poll of the new list.
    void TakeList(sable::ModuleHost& h) {
        std::array<uint8_t, 1 + kMaxMeters> list{};
        list[0] = static_cast<uint8_t>(ids.size());
        std::copy(ids.begin(), ids.end(), list.begin() + 1);
        h.WriteDpram(kCountOffset, list);
        std::array<uint8_t, kStatusOffset + 1> empty{};
        empty[kStatusOffset] = kMeterSilent;
        for (size_t k = 0; k < kMaxMeters; ++k)
            if (!HostHolds(h, k)) h.WriteDpram(RecordStart(k), empty);
        Cycle(h);
    }

    // --- the command table -----------------------------------------------------------------

    using Params = std::span<const uint8_t>;

    Answer FirmwareVersion(Params, sable::ModuleHost&) {
        return {0, std::vector<uint8_t>(digits.begin(), digits.end())};
    }
    Answer SetMeterIds(Params p, sable::ModuleHost& h) {
        if (p.size() > kMaxMeters) return Answer::Error(kErrTooManyMeters);
        if (std::set<uint8_t>(p.begin(), p.end()).size() != p.size())
            return Answer::Error(kErrDuplicateMeter);
        ids.assign(p.begin(), p.end());
        TakeList(h);
        return {};
    }
    Answer GetMeterIds(Params, sable::ModuleHost&) { return {0, ids}; }
    Answer SetBitRate(Params p, sable::ModuleHost&) {
        if (p[0] > kLastBitRate) return Answer::Error(kErrBadBitRate);
        bitRate = p[0];
        return {};
    }
    Answer GetBitRate(Params, sable::ModuleHost&) { return {0, {bitRate}}; }
    Answer SetAutoResponseTime(Params p, sable::ModuleHost&) {
        const uint32_t ms = GetU32(p.data());
        if (ms == 0) return Answer::Error(kErrBadTime);
        autoResponseMs = ms;
        return {};
    }
    Answer GetAutoResponseTime(Params, sable::ModuleHost&) {
        Answer a{0, std::vector<uint8_t>(4)};
        PutU32(a.params.data(), autoResponseMs);
        return a;
    }
    Answer GetCanStatus(Params, sable::ModuleHost&) { return {0, {canStatus}}; }
    Answer StartAutoResponse(Params, sable::ModuleHost& h) {
        autoResponding = true;
        Cycle(h);
        return {};
    }
    Answer StopAutoResponse(Params, sable::ModuleHost&) {
        autoResponding = false;
        return {};
    }

    struct CommandEntry {
        GatewayCommand code;
        // Parameter bytes the command takes, or kAnyLength. The list query carries one byte
        // that means nothing.
        int expectedLength;
        Answer (State::*handle)(Params, sable::ModuleHost&);
    };

    static constexpr std::array<CommandEntry, 10> kCommands = {{
        {GatewayCommand::GetFirmwareVersion, 0, &State::FirmwareVersion},
        {GatewayCommand::SetMeterIds, kAnyLength, &State::SetMeterIds},
        {GatewayCommand::GetMeterIds, 1, &State::GetMeterIds},
        {GatewayCommand::SetBitRate, 1, &State::SetBitRate},
        {GatewayCommand::GetBitRate, 0, &State::GetBitRate},
        {GatewayCommand::SetAutoResponseTime, 4, &State::SetAutoResponseTime},
        {GatewayCommand::GetAutoResponseTime, 0, &State::GetAutoResponseTime},
        {GatewayCommand::GetCanStatus, 0, &State::GetCanStatus},
        {GatewayCommand::StartAutoResponse, 0, &State::StartAutoResponse},
        {GatewayCommand::StopAutoResponse, 0, &State::StopAutoResponse},
    }};

    Answer Handle(std::span<const uint8_t> frame, sable::ModuleHost& h) {
        if (frame.size() < kFrameHeader || frame[0] != '@' || frame[3] != '!' ||
            kFrameHeader + GetU16(&frame[4]) != frame.size())
            return Answer::Error(kErrBadFrame);
        const uint16_t code = GetU16(&frame[1]);
        const auto entry = std::find_if(kCommands.begin(), kCommands.end(), [&](const auto& e) {
            return static_cast<uint16_t>(e.code) == code;
        });
        if (entry == kCommands.end()) return Answer::Error(kErrUnknownCommand);
        const Params params = frame.subspan(kFrameHeader);
        if (entry->expectedLength != kAnyLength &&
            params.size() != static_cast<size_t>(entry->expectedLength))
            return Answer::Error(kErrBadLength);
        return (this->*entry->handle)(params, h);
    }
};

PowerMeterGateway::PowerMeterGateway() : state_(std::make_unique<State>()) {}
PowerMeterGateway::~PowerMeterGateway() = default;

void PowerMeterGateway::ConfigureExample() {
    AttachMeter(1, BalancedLoad(230.1F, 4.8F, 0.95F, 15234.5F, 8760.0F));
    AttachMeter(2, BalancedLoad(231.5F, 12.25F, 0.82F, 4711.0F, 2100.5F));
    AttachMeter(3, BalancedLoad(229.4F, 0.6F, 0.5F, 12.75F, 30.0F));
    AttachMeter(4, BalancedLoad(230.0F, 1.0F, 1.0F));
    StoreMeterIds({1, 2, 3, 4});
}

uint16_t PowerMeterGateway::Kind() const {
    return SABLE_KIND_POWER_METER_GATEWAY;
}
std::string PowerMeterGateway::Name() const {
    return std::string(SABLE_MODEL_POWER_METER_GATEWAY) + " PM Gateway";
}

void PowerMeterGateway::OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) {
    std::lock_guard lock(mutex_);
    if (state_->silent) return;
    Answer answer = state_->Handle(frame, host);
    std::vector<uint8_t> reply = {'@', frame.size() > 1 ? frame[1] : uint8_t{0},
                                  frame.size() > 2 ? frame[2] : uint8_t{0}, '!'};
    if (answer.error != 0) {
        AppendU16(reply, 0xFFFF);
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

void PowerMeterGateway::OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    ++s.starts;
    s.host = host;
    // The firmware lays out its memory afresh: every record released, then the stored list.
    std::array<uint8_t, kRecordSize> record{};
    record[kLockOffset] = kLockReleased;
    for (size_t k = 0; k < kMaxMeters; ++k) host->WriteDpram(State::RecordStart(k), record);
    s.autoResponding = true;
    s.TakeList(*host);
}

void PowerMeterGateway::OnFirmwareStop() {
    std::lock_guard lock(mutex_);
    state_->host.reset();
    state_->autoResponding = false;
}

void PowerMeterGateway::OnLoaderProgram() {
    std::lock_guard lock(mutex_);
    ++state_->loaderRuns;
}

void PowerMeterGateway::BeforeHostRead(uint32_t, uint32_t, sable::ModuleHost& host) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (s.autoResponding &&
        Clock::now() - s.lastCycle >= std::chrono::milliseconds(s.autoResponseMs))
        s.Cycle(host);
}

uint8_t PowerMeterGateway::CanStatus() const {
    std::lock_guard lock(mutex_);
    return state_->canStatus;
}

void PowerMeterGateway::AttachMeter(uint8_t meterId, const Readings& readings) {
    std::lock_guard lock(mutex_);
    state_->bus[meterId] = SimulatedMeter{readings, true};
}

void PowerMeterGateway::DetachMeter(uint8_t meterId) {
    std::lock_guard lock(mutex_);
    state_->bus.erase(meterId);
}

void PowerMeterGateway::SetMeterOnline(uint8_t meterId, bool online) {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(meterId);
    if (it != state_->bus.end()) it->second.online = online;
}

void PowerMeterGateway::SetValue(uint8_t meterId, uint16_t index, float value) {
    std::lock_guard lock(mutex_);
    auto it = state_->bus.find(meterId);
    if (it != state_->bus.end() && index < kValueCount) it->second.values[index] = value;
}

void PowerMeterGateway::SetCanStatus(uint8_t status) {
    std::lock_guard lock(mutex_);
    state_->canStatus = status;
}

void PowerMeterGateway::StoreMeterIds(const std::vector<uint8_t>& ids) {
    std::lock_guard lock(mutex_);
    state_->ids.assign(ids.begin(), ids.begin() + std::min<size_t>(ids.size(), kMaxMeters));
    if (state_->host != nullptr) state_->TakeList(*state_->host);
}

std::vector<uint8_t> PowerMeterGateway::MeterIds() const {
    std::lock_guard lock(mutex_);
    return state_->ids;
}

uint8_t PowerMeterGateway::BitRate() const {
    std::lock_guard lock(mutex_);
    return state_->bitRate;
}

uint32_t PowerMeterGateway::AutoResponseTime() const {
    std::lock_guard lock(mutex_);
    return state_->autoResponseMs;
}

bool PowerMeterGateway::AutoResponding() const {
    std::lock_guard lock(mutex_);
    return state_->autoResponding;
}

void PowerMeterGateway::RunCycle() {
    std::lock_guard lock(mutex_);
    if (state_->host != nullptr) state_->Cycle(*state_->host);
}

void PowerMeterGateway::SetFirmwareDigits(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    std::lock_guard lock(mutex_);
    state_->digits = {d0, d1, d2, d3};
}

unsigned PowerMeterGateway::FirmwareStarts() const {
    std::lock_guard lock(mutex_);
    return state_->starts;
}

unsigned PowerMeterGateway::LoaderRuns() const {
    std::lock_guard lock(mutex_);
    return state_->loaderRuns;
}

void PowerMeterGateway::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    state_->silent = silent;
}

void PowerMeterGateway::CutNextReply(uint16_t paramBytes) {
    std::lock_guard lock(mutex_);
    state_->cutNextReply = paramBytes;
}

}  // namespace fieldbus::sim::powermeter
