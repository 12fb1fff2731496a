#include "sim/canopen_module/canopen_module.h"

#include <algorithm>

#include "platform/sable.h"

namespace fieldbus::sim::canopen {

namespace {

using sim::sable::ModuleHost;
using namespace module_dpram;

constexpr auto kServePeriod = std::chrono::milliseconds(1);

uint8_t ReadByte(ModuleHost& host, uint32_t offset) {
    uint8_t value = 0;
    host.ReadDpram(offset, std::span<uint8_t>(&value, 1));
    return value;
}

void WriteByte(ModuleHost& host, uint32_t offset, uint8_t value) {
    host.WriteDpram(offset, std::span<const uint8_t>(&value, 1));
}

// A status reply with status 40 (the command still runs).
bool IsBusyAnswer(const Bytes& reply) {
    if (reply.empty() || (reply[0] & 0x80) == 0) return false;
    const uint8_t code = reply[0] & 0x7F;
    const size_t at = code >= command::kPdoWrite && code <= command::kSendSyncMsg ? 4 : 3;
    return reply.size() > at && reply[at] == status::kBusy;
}

uint32_t RecordOffset(size_t record) {
    return kFirstPdoRecord + kPdoRecordSize * static_cast<uint32_t>(record);
}

}  // namespace

FirmwareConfig CanopenSlotModule::DefaultConfig() {
    FirmwareConfig config;
    config.mode = ReplyMode::PushWhenDone;
    config.pushBusyAnswer = true;
    return config;
}

CanopenSlotModule::CanopenSlotModule(FirmwareConfig config)
    : firmware_([&config] {
          config.mode = ReplyMode::PushWhenDone;
          return config;
      }()) {}

CanopenSlotModule::~CanopenSlotModule() {
    StopServing();
}

uint16_t CanopenSlotModule::Kind() const {
    return SABLE_KIND_CANOPEN_MASTER;
}

std::string CanopenSlotModule::Name() const {
    return SABLE_MODEL_CANOPEN_MASTER " CANopen Master";
}

uint8_t CanopenSlotModule::CanStatus() const {
    std::lock_guard lock(mutex_);
    return firmware_.CanStatus()[0];
}

uint64_t CanopenSlotModule::NowMs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - epoch_)
                                     .count());
}

void CanopenSlotModule::SetFaults(MailboxFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void CanopenSlotModule::HoldEventAreaBusy(bool busy) {
    std::lock_guard lock(mutex_);
    holdEventBusy_ = busy;
}

void CanopenSlotModule::HoldPdoRecordBusy(uint16_t cobId, bool busy) {
    std::lock_guard lock(mutex_);
    if (busy)
        busyCobIds_.insert(cobId);
    else
        busyCobIds_.erase(cobId);
}

void CanopenSlotModule::SuppressPdoRecordMaps(bool suppress) {
    std::lock_guard lock(mutex_);
    suppressMaps_ = suppress;
}

std::vector<Bytes> CanopenSlotModule::TakeRequests() {
    std::lock_guard lock(mutex_);
    return requests_.Take();
}

std::optional<uint16_t> CanopenSlotModule::RecordOf(uint16_t cobId) {
    std::lock_guard lock(mutex_);
    auto it = std::find(records_.begin(), records_.end(), cobId);
    if (it == records_.end()) return std::nullopt;
    return static_cast<uint16_t>(it - records_.begin());
}

void CanopenSlotModule::InjectMessage(const Bytes& message) {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr) host_->PostMessage(message);
}

void CanopenSlotModule::RaiseInterrupt(uint8_t kind) {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr) host_->RaiseInterrupt(kind);
}

uint32_t CanopenSlotModule::OverlappingRequests() const {
    std::lock_guard lock(mutex_);
    return overlapping_;
}

void CanopenSlotModule::OnCommand(std::span<const uint8_t> frame, ModuleHost& host) {
    std::lock_guard lock(mutex_);
    requests_.Push(Bytes(frame.begin(), frame.end()));
    if (faults_.acknowledge) {
        if (unacknowledged_ > 0) ++overlapping_;
        if (faults_.ackDelayMs == 0) {
            const uint8_t ack = kAcknowledgement;
            host.PostMessage(std::span<const uint8_t>(&ack, 1));
        } else {
            ++unacknowledged_;
            delayedAcks_.push_back(NowMs() + faults_.ackDelayMs);
        }
    }
    Post(host, firmware_.Handle(ByteView(frame.data(), frame.size()), NowMs()));
}

void CanopenSlotModule::Post(ModuleHost& host, const std::vector<Bytes>& replies) {
    if (!faults_.answer) return;
    for (const Bytes& reply : replies) {
        if (faults_.dropReplies > 0 && !IsBusyAnswer(reply) &&
            (reply[0] & 0x7F) == faults_.dropCode) {
            --faults_.dropReplies;
            continue;
        }
        host.PostMessage(reply);
    }
}

void CanopenSlotModule::OnFirmwareStart(std::shared_ptr<ModuleHost> host) {
    StopServing();
    {
        std::lock_guard lock(mutex_);
        // A restart stops the master; the network and its nodes stay as they are.
        const uint8_t shutdown = command::kShutdownMaster;
        firmware_.Handle(ByteView(&shutdown, 1), NowMs());
        delayedAcks_.clear();
        unacknowledged_ = 0;
        records_.clear();
        recordData_.clear();
        host_ = std::move(host);
        stop_ = false;
    }
    ++starts_;
    std::lock_guard threads(threadMutex_);
    thread_ = std::thread([this] { Serve(); });
}

void CanopenSlotModule::OnFirmwareStop() {
    StopServing();
    std::lock_guard lock(mutex_);
    host_.reset();
}

void CanopenSlotModule::StopServing() {
    std::lock_guard threads(threadMutex_);
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CanopenSlotModule::Serve() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        ModuleHost& host = *host_;
        const uint64_t now = NowMs();
        for (auto it = delayedAcks_.begin(); it != delayedAcks_.end();) {
            if (*it > now) {
                ++it;
                continue;
            }
            const uint8_t ack = kAcknowledgement;
            host.PostMessage(std::span<const uint8_t>(&ack, 1));
            it = delayedAcks_.erase(it);
            if (unacknowledged_ > 0) --unacknowledged_;
        }
        Post(host, firmware_.Advance(now));
        ServeEventArea(host);
        ServePdoArea(host);
        wake_.wait_for(lock, kServePeriod);
    }
}

// The module hands over at most one record of each kind at a time, and only once the host has
// taken the previous batch (flags byte 0) and is not reading (request byte 0).
void CanopenSlotModule::ServeEventArea(ModuleHost& host) {
    if (holdEventBusy_) {
        WriteByte(host, kEventBusy, 1);
        return;
    }
    WriteByte(host, kEventBusy, 0);
    if (ReadByte(host, kEventFlags) != 0 || ReadByte(host, kEventRequest) != 0) return;
    if (firmware_.PendingEvents() == 0) return;
    WriteByte(host, kEventBusy, 1);
    if (ReadByte(host, kEventRequest) != 0) {  // the host came first
        WriteByte(host, kEventBusy, 0);
        return;
    }
    const uint8_t poll = command::kEventPoll;
    std::vector<Bytes> out = firmware_.Handle(ByteView(&poll, 1), NowMs());
    Bytes events;
    std::vector<Bytes> replies;
    for (Bytes& b : out) {
        if (!b.empty() && b[0] == command::kEventPoll)
            events = std::move(b);
        else
            replies.push_back(std::move(b));
    }
    Post(host, replies);
    if (events.size() > 4 && events[3] != 0) {
        const Bytes records(events.begin() + 4, events.end());
        WriteByte(host, kEventLength, static_cast<uint8_t>(records.size()));
        host.WriteDpram(kEventRecords, records);
        WriteByte(host, kEventFlags, events[3]);
    }
    WriteByte(host, kEventBusy, 0);
}

void CanopenSlotModule::ServePdoArea(ModuleHost& host) {
    // One record per transmit PDO that the master has installed, in COB-ID order.
    std::vector<uint16_t> wanted;
    for (uint8_t node : firmware_.ListedNodes())
        if (const NodeConfig* config = firmware_.Configuration(node))
            for (const PdoConfig& pdo : config->txPdos) wanted.push_back(pdo.cobId);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.size() > kMaxPdoRecords) wanted.resize(kMaxPdoRecords);

    if (wanted != records_) {
        if (ReadByte(host, kPdoAreaRequest) != 0) return;  // rearranged once the host is done
        WriteByte(host, kPdoAreaBusy, 1);
        const size_t used = std::max(wanted.size(), records_.size());
        host.WriteDpram(kFirstPdoRecord, Bytes(used * kPdoRecordSize, 0));
        records_ = wanted;
        recordData_.clear();
        if (!suppressMaps_) {
            Bytes map = {kPdoRecordMapCode, 0, 0, 0};
            for (uint16_t cob : records_) PutLe16(map, cob);
            host.PostMessage(map);
        }
        WriteByte(host, kPdoAreaBusy, 0);
    }

    for (size_t i = 0; i < records_.size(); ++i) {
        const uint16_t cob = records_[i];
        const uint32_t at = RecordOffset(i);
        if (busyCobIds_.count(cob) != 0) {
            WriteByte(host, at, 1);
            continue;
        }
        std::optional<Bytes> data = firmware_.ReceivedPdo(cob);
        // A record left busy is a write in progress: it is finished whatever the host does
        // meanwhile. A new write waits while the host has the record locked.
        const bool inProgress = ReadByte(host, at) != 0;
        auto known = recordData_.find(cob);
        if (!inProgress && (!data || (known != recordData_.end() && known->second == *data)))
            continue;
        if (!inProgress && ReadByte(host, at + 1) != 0) continue;  // the host reads this record
        WriteByte(host, at, 1);
        if (data) {
            const size_t n = std::min<size_t>(data->size(), 8);
            Bytes record;
            record.push_back(static_cast<uint8_t>(n));
            for (size_t b = 0; b < n; ++b) record.push_back((*data)[b]);
            host.WriteDpram(at + 2, record);
            recordData_[cob] = *data;
        }
        WriteByte(host, at, 0);
    }
}

}  // namespace fieldbus::sim::canopen
