// The firmware's command loop: request keys, running commands and result polls, event polls,
// master start and stop, and the answers of the master to requests addressed to it.
#include "sim/canopen/firmware.h"

#include <algorithm>

#include "sim/canopen/eds.h"
#include "sim/canopen/firmware_commands.h"
#include "sim/canopen/firmware_replies.h"

namespace fieldbus::sim::canopen {

using namespace command;

// Codes 0 to 7 index the table, so code 4 gives 250; a larger code gives 0 instead of reading past
// the end.
uint32_t BitRateKbit(uint8_t code) {
    constexpr std::array<uint32_t, kBitRateCodeCount> kKbit = {10,  20,  50,  125,
                                                               250, 500, 800, 1000};
    return code < kKbit.size() ? kKbit[code] : 0;
}

// Searches only the list of the asked direction, since a receive and a transmit PDO may share a
// number. The pointer leads into that vector and is invalid once the vector changes.
const PdoConfig* NodeConfig::Pdo(bool transmit, uint16_t number) const {
    for (const PdoConfig& p : transmit ? txPdos : rxPdos)
        if (p.number == number) return &p;
    return nullptr;
}

namespace reply {

Bytes Status(uint8_t code, uint16_t key, uint8_t value) {
    const uint8_t head = static_cast<uint8_t>(code | kStatusReplyFlag);
    if (IsCobCommand(code))
        return {head, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0, value};
    return {head, static_cast<uint8_t>(key), 0, value};
}

// Data replies keep the plain command code in the first byte, and a zero byte separates the key
// from the data.
Bytes Data(uint8_t code, uint16_t key, ByteView data) {
    Bytes out;
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(key));
    if (IsCobCommand(code)) out.push_back(static_cast<uint8_t>(key >> 8));
    out.push_back(0);
    // The header of 3 or 4 bytes counts towards the limit. Data beyond the remaining room is cut
    // off without notice to the caller.
    const size_t room = kMaxReplyPayload - out.size();
    out.insert(out.end(), data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(room, data.size())));
    return out;
}

}  // namespace reply

CanopenFirmware::CanopenFirmware(FirmwareConfig config) : config_(config) {}

// --- keys and durations -----------------------------------------------------------------------

std::optional<uint16_t> CanopenFirmware::KeyOf(ByteView r) const {
    const FirmwareCommand* command = FindCommand(r[0]);
    if (command == nullptr && !IsNodeCommand(r[0])) return std::nullopt;
    // Codes of the node-command range without a row are keyed (and refused) like node commands.
    const ReplyKey key = command != nullptr ? command->key : ReplyKey{ReplyKey::NodeId};
    switch (key.kind) {
        case ReplyKey::NodeId:
            return r.size() >= 2 ? r[1] : 0;
        case ReplyKey::MasterNodeId:
            return masterNodeId_;
        case ReplyKey::Network:
            return 0;
        case ReplyKey::CobId:
            if (r.size() < size_t{key.at} + 2) return std::nullopt;
            return Le16(r, key.at);
    }
    return std::nullopt;
}

Bytes CanopenFirmware::StatusReply(ByteView r, uint8_t value) const {
    return reply::Status(r[0], KeyOf(r).value_or(0), value);
}

Bytes CanopenFirmware::DataReply(ByteView r, ByteView data) const {
    return reply::Data(r[0], KeyOf(r).value_or(0), data);
}

namespace {

// Turns a flag into its index in events_ by counting shifts down from 0x40: 0x40 gives 0, 0x20
// gives 1, 0x01 gives 6. The flag must be exactly one of these seven bits; another value ends the
// loop at 7, one past the last queue.
size_t EventSlot(uint8_t flag) {
    size_t slot = 0;
    for (uint8_t f = event_flag::kBootUp; f != flag && f != 0; f >>= 1) ++slot;
    return slot;
}

}  // namespace

uint32_t CanopenFirmware::DurationOf(ByteView r) {
    const uint32_t duration = config_.durationMs[r[0]];
    const FirmwareCommand* command = FindCommand(r[0]);
    if (!initialised_ || command == nullptr || command->waitsInVain == nullptr ||
        !LengthFits(command->length, r))
        return duration;
    return (this->*command->waitsInVain)(r) ? std::max(duration, config_.noAnswerMs) : duration;
}

// --- the command loop -------------------------------------------------------------------------

std::vector<Bytes> CanopenFirmware::Handle(ByteView request, uint64_t nowMs) {
    std::vector<Bytes> out = Advance(nowMs);
    if (request.empty()) return out;
    auto emit = [&out](Bytes b) {
        if (!b.empty()) out.push_back(std::move(b));
    };
    const uint8_t code = request[0];
    const FirmwareCommand* command = FindCommand(code);
    if (command != nullptr && command->gate == Gate::AtOnce) {
        if (LengthFits(command->length, request)) emit((this->*command->run)(request));
        return out;
    }
    auto key = KeyOf(request);
    if (!key) return out;
    const uint32_t id = (static_cast<uint32_t>(code) << 16) | *key;
    const uint32_t duration = DurationOf(request);
    Running run{now_ + duration, Bytes(request.begin(), request.end()), std::nullopt};
    if (duration == 0) {
        Bytes answer = Execute(request);
        if (answer.empty()) return out;
        if (config_.mode == ReplyMode::PushWhenDone) {
            running_.erase(id);
            emit(std::move(answer));
            return out;
        }
        run.reply = std::move(answer);
    } else if (config_.mode == ReplyMode::PushWhenDone && config_.pushBusyAnswer) {
        emit(reply::Status(code, *key, status::kBusy));
    }
    running_[id] = std::move(run);
    return out;
}

std::vector<Bytes> CanopenFirmware::Advance(uint64_t nowMs) {
    std::vector<Bytes> out;
    // Virtual time never runs backwards; an older time stamp leaves now_ as it is.
    now_ = std::max(now_, nowMs);
    // Monitoring and PDO traffic are brought up to now_ first, so commands finishing in this step
    // execute against the updated network.
    AdvanceMonitoring();
    AdvancePdos();
    for (;;) {
        // Picks the unfinished command with the earliest due time; on a tie the lower id wins, as
        // the map is ordered by id. The search starts over each round because Execute can change
        // the table.
        auto next = running_.end();
        for (auto it = running_.begin(); it != running_.end(); ++it)
            if (!it->second.reply && it->second.dueMs <= now_ &&
                (next == running_.end() || it->second.dueMs < next->second.dueMs))
                next = it;
        if (next == running_.end()) break;
        const uint32_t id = next->first;
        Running run = std::move(next->second);
        running_.erase(next);
        // Executing may reset the master, and with it this table: the reply is filed afresh.
        Bytes answer = Execute(run.request);
        if (answer.empty()) continue;
        if (config_.mode == ReplyMode::PushWhenDone) {
            out.push_back(std::move(answer));
        } else {
            run.reply = std::move(answer);
            // The filed reply excludes the entry from the next search, so the loop ends once no
            // due command is left.
            running_[id] = std::move(run);
        }
    }
    return out;
}

// The checks of the command's row, in order, then its handler.
Bytes CanopenFirmware::Execute(ByteView r) {
    const FirmwareCommand* command = FindCommand(r[0]);
    if (command == nullptr) return StatusReply(r, status::kUnknownCommand);  // node-range code
    if (!LengthFits(command->length, r)) return StatusReply(r, status::kInvalidArgument);
    if (command->gate != Gate::None && !initialised_)
        return StatusReply(r, status::kNotInitialised);
    if (command->transmits && masterMode_ == master_mode::kListenOnly)
        return StatusReply(r, status::kListenOnly);
    if (command->gate == Gate::Node || command->gate == Gate::ListedNode) {
        if (r[1] < 1 || r[1] > kMaxNodeId) return StatusReply(r, status::kInvalidArgument);
        if (command->gate == Gate::ListedNode && listed_.count(r[1]) == 0)
            return StatusReply(r, status::kNodeNotListed);
    }
    return (this->*command->run)(r);
}

Bytes CanopenFirmware::AnswerResultPoll(ByteView r) {
    if (r.size() < 3) return {};
    const uint8_t code = r[1];
    const bool cob = IsCobCommand(code);
    if (r.size() != (cob ? 4u : 3u)) return {};
    const uint16_t key = cob ? Le16(r, 2) : r[2];
    const bool hasStatusForm =
        IsNodeCommand(code) || cob || code == kResponseMasterSdo || code == kResponseMasterPdo;
    auto it = running_.find((static_cast<uint32_t>(code) << 16) | key);
    if (it == running_.end())
        return hasStatusForm ? reply::Status(code, key, status::kNoResult) : Bytes{};
    if (!it->second.reply) return reply::Status(code, key, status::kBusy);
    Bytes answer = std::move(*it->second.reply);
    running_.erase(it);
    return answer;
}

Bytes CanopenFirmware::AnswerEventPoll(ByteView) {
    Bytes out = {kEventPoll, 0, 0, 0};
    uint8_t flag = event_flag::kBootUp;
    for (auto& queue : events_) {
        if (!queue.empty()) {
            out[3] |= flag;
            out.insert(out.end(), queue.front().begin(), queue.front().end());
            queue.pop_front();
        }
        flag >>= 1;
    }
    return out;
}

void CanopenFirmware::QueueEvent(uint8_t flag, Bytes record) {
    // Events that occur while the master is not running are lost, not kept for a later start.
    if (!initialised_) return;
    auto& queue = events_[EventSlot(flag)];
    // The new record is added before trimming, so at capacity the oldest one makes room; a
    // capacity of 0 keeps nothing.
    queue.push_back(std::move(record));
    while (queue.size() > config_.eventCapacity) queue.pop_front();
}

size_t CanopenFirmware::PendingEvents() const {
    size_t n = 0;
    for (const auto& q : events_) n += q.size();
    return n;
}

// --- the master itself ------------------------------------------------------------------------

void CanopenFirmware::ResetMaster() {
    // Drops what the master has learned or been told, including pending commands and events. The
    // attached nodes, their animations, the CAN status, virtual time and answers waiting in
    // masterAnswers_ survive.
    running_.clear();
    listed_.clear();
    uploads_.clear();
    guarding_.clear();
    heartbeat_.clear();
    lastEmcy_ = {};
    lastData_.clear();
    lastWritten_.clear();
    pdoRuntime_.clear();
    sync_ = {};
    remotePolled_.clear();
    remotePollMs_ = 0;
    for (auto& q : events_) q.clear();
    masterSdoRequests_.clear();
    masterRemoteRequests_.clear();
    masterMode_ = master_mode::kNormal;
}

Bytes CanopenFirmware::ExecuteInitMaster(ByteView r) {
    const uint8_t node = r[1];
    if (node > kMaxNodeId || r[2] >= kBitRateCodeCount)
        return StatusReply(r, status::kInvalidArgument);
    ResetMaster();
    initialised_ = true;
    masterNodeId_ = node;
    bitRateCode_ = r[2];
    return StatusReply(r, status::kOk);
}

// Not answered: the host closes the line after it.
Bytes CanopenFirmware::ExecuteShutdownMaster(ByteView) {
    ResetMaster();
    initialised_ = false;
    masterNodeId_ = 0;
    return {};
}

Bytes CanopenFirmware::ExecuteGetFirmwareVersion(ByteView r) {
    Bytes v;
    PutLe16(v, config_.firmwareVersion);
    return DataReply(r, v);
}

Bytes CanopenFirmware::ExecuteSetMasterMode(ByteView r) {
    if (r[1] != master_mode::kNormal && r[1] != master_mode::kListenOnly)
        return StatusReply(r, status::kInvalidArgument);
    masterMode_ = r[1];
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteGetMasterMode(ByteView r) {
    return DataReply(r, Bytes{masterMode_});
}

Bytes CanopenFirmware::ExecuteGetCanStatus(ByteView r) {
    return DataReply(r, canStatus_);
}

// The master's own boot-up message on the bus (PCI and slot-module firmware).
Bytes CanopenFirmware::ExecuteMasterSendBootupMsg(ByteView r) {
    ++masterBootUps_;
    return StatusReply(r, status::kOk);
}

// --- requests addressed to the master ---------------------------------------------------------

bool CanopenFirmware::RequestMasterSdoRead(uint16_t index, uint8_t subIndex) {
    if (!initialised_ || masterNodeId_ == 0) return false;
    // The request stays pending until ExecuteResponse finds a matching answer; the event only
    // tells the host about it.
    masterSdoRequests_.push_back({false, index, subIndex});
    QueueEvent(event_flag::kMasterReadSdo, {sdo_cs::kUploadRequest, static_cast<uint8_t>(index),
                                            static_cast<uint8_t>(index >> 8), subIndex});
    return true;
}

bool CanopenFirmware::RequestMasterSdoWrite(uint16_t index, uint8_t subIndex, ByteView data) {
    if (!initialised_ || masterNodeId_ == 0 || data.empty() || data.size() > 4) return false;
    masterSdoRequests_.push_back({true, index, subIndex});
    const uint8_t cs = sdo_cs::Expedited(sdo_cs::kDownloadExpedited, data.size());
    Bytes record = {static_cast<uint8_t>(4 + data.size()), cs, static_cast<uint8_t>(index),
                    static_cast<uint8_t>(index >> 8), subIndex};
    record.insert(record.end(), data.begin(), data.end());
    QueueEvent(event_flag::kMasterWriteSdo, std::move(record));
    return true;
}

bool CanopenFirmware::RequestMasterRemotePdo(uint16_t cobId) {
    if (!initialised_ || masterNodeId_ == 0) return false;
    masterRemoteRequests_.push_back(cobId);
    QueueEvent(event_flag::kMasterRemotePdo,
               {static_cast<uint8_t>(cobId), static_cast<uint8_t>(cobId >> 8)});
    return true;
}

bool CanopenFirmware::SendMasterRxPdo(uint16_t cobId, ByteView data) {
    if (!initialised_ || masterNodeId_ == 0 || data.size() > kMaxPdoData) return false;
    Bytes record = {static_cast<uint8_t>(cobId), static_cast<uint8_t>(cobId >> 8),
                    static_cast<uint8_t>(data.size())};
    record.insert(record.end(), data.begin(), data.end());
    QueueEvent(event_flag::kMasterRxPdo, std::move(record));
    return true;
}

std::vector<MasterAnswer> CanopenFirmware::TakeMasterAnswers() {
    // The swap empties the member, so each answer is handed out once.
    std::vector<MasterAnswer> out;
    out.swap(masterAnswers_);
    return out;
}

Bytes CanopenFirmware::ExecuteResponseMasterPdo(ByteView r) {
    const uint16_t cob = Le16(r, 1);
    if (r[3] > kMaxPdoData) return StatusReply(r, status::kInvalidArgument);
    auto it = std::find(masterRemoteRequests_.begin(), masterRemoteRequests_.end(), cob);
    if (it == masterRemoteRequests_.end()) return StatusReply(r, status::kNoRequestPending);
    masterRemoteRequests_.erase(it);
    masterAnswers_.push_back(
        {MasterAnswer::Kind::RemotePdo, 0, 0, cob, Bytes(r.begin() + 4, r.end())});
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteResponseMasterSdo(ByteView r) {
    const uint8_t cs = r[1];
    const uint16_t index = Le16(r, 2);
    const uint8_t sub = r[4];
    MasterAnswer answer{MasterAnswer::Kind::SdoRead, index, sub, 0, {}};
    std::optional<bool> forWrite;  // which kind of request the answer closes; none: either
    if (cs == sdo_cs::kDownloadResponse) {
        answer.kind = MasterAnswer::Kind::SdoWrite;
        forWrite = true;
    } else if (cs == sdo_cs::kAbort) {
        answer.kind = MasterAnswer::Kind::SdoAbort;
        answer.data.assign(r.begin() + 5, r.end());
    } else if ((cs & sdo_cs::kExpeditedSizeMask) == sdo_cs::kUploadExpedited) {
        const size_t n = sdo_cs::ExpeditedSize(cs);
        answer.data.assign(r.begin() + 5, r.begin() + 5 + static_cast<std::ptrdiff_t>(n));
        forWrite = false;
    } else {
        return StatusReply(r, status::kInvalidArgument);
    }
    auto it = std::find_if(
        masterSdoRequests_.begin(), masterSdoRequests_.end(), [&](const PendingMasterSdo& p) {
            return p.index == index && p.subIndex == sub && (!forWrite || p.write == *forWrite);
        });
    if (it == masterSdoRequests_.end()) return StatusReply(r, status::kNoRequestPending);
    masterSdoRequests_.erase(it);
    masterAnswers_.push_back(std::move(answer));
    return StatusReply(r, status::kOk);
}

// --- the network: nodes on the bus ------------------------------------------------------------

SimNode& CanopenFirmware::AttachNode(uint8_t id) {
    return AttachNode(id, MinimalDictionary(id));
}

SimNode& CanopenFirmware::AttachNode(uint8_t id, ObjectDictionary od) {
    id &= kMaxNodeId;  // seven bits
    nodes_[id] = std::make_unique<SimNode>(id, std::move(od));
    Boot(id);
    return *nodes_[id];
}

SimNode* CanopenFirmware::AttachNodeFromEds(uint8_t id, const std::string& path,
                                            std::string* error) {
    auto device = eds::LoadDevice(path, error);
    // A file that fails to load leaves a node already attached under this id in place.
    if (!device) return nullptr;
    return &AttachNode(id, eds::BuildDictionary(*device, id));
}

bool CanopenFirmware::DetachNode(uint8_t id) {
    if (id > kMaxNodeId || !nodes_[id]) return false;
    nodes_[id].reset();
    uploads_.erase(id);
    return true;
}

SimNode* CanopenFirmware::Node(uint8_t id) {
    return id <= kMaxNodeId ? nodes_[id].get() : nullptr;
}
const SimNode* CanopenFirmware::Node(uint8_t id) const {
    return id <= kMaxNodeId ? nodes_[id].get() : nullptr;
}

bool CanopenFirmware::NodeAnswers(uint8_t id) const {
    const SimNode* node = Node(id);
    // A node that is attached but not online counts as silent, just like one that is absent.
    return node != nullptr && node->Online();
}

std::vector<uint8_t> CanopenFirmware::ListedNodes() const {
    std::vector<uint8_t> out;
    // The map is ordered by node id, so the ids come out ascending.
    for (const auto& [id, config] : listed_) out.push_back(id);
    return out;
}

const NodeConfig* CanopenFirmware::Configuration(uint8_t node) const {
    auto it = listed_.find(node);
    // The pointer leads into listed_ and is valid only while that entry exists; starting or
    // shutting down the master clears them.
    return it == listed_.end() ? nullptr : &it->second;
}

std::array<SyncEntry, 5> CanopenFirmware::SyncEntries() const {
    std::array<SyncEntry, 5> out{};
    for (size_t i = 0; i < sync_.size(); ++i) out[i] = sync_[i].entry;
    return out;
}

std::optional<Bytes> CanopenFirmware::LastWrittenPdo(uint16_t cobId) const {
    auto it = lastWritten_.find(cobId);
    if (it == lastWritten_.end()) return std::nullopt;
    return it->second;
}

std::optional<Bytes> CanopenFirmware::ReceivedPdo(uint16_t cobId) const {
    auto it = lastData_.find(cobId);
    if (it == lastData_.end()) return std::nullopt;
    return it->second.data;
}

}  // namespace fieldbus::sim::canopen
