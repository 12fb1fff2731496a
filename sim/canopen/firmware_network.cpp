// The firmware's node management: node list, NMT, guarding and heartbeat monitoring, SDO
// transfers (with segmented uploads), SYNC/EMCY identifiers and emergency messages.
#include <algorithm>

#include "sim/canopen/firmware.h"
#include "sim/canopen/firmware_replies.h"

namespace fieldbus::sim::canopen {

using namespace command;
using namespace object_index;

namespace {

bool ValidNode(uint8_t id) {
    return id >= 1 && id <= kMaxNodeId;
}

// CiA 301 defaults: SYNC on 0x80, a node's EMCY on 0x80 + node id.
constexpr uint16_t kDefaultSyncCobId = 0x80;
constexpr uint16_t kDefaultEmcyCobIdBase = 0x80;
constexpr size_t kEmcySize = 8;
constexpr uint8_t kNoEmcyFlag = 0xFF;

// One byte per eight node ids: bit (id % 8) of byte (id / 8).
template <typename Pred>
Bytes NodeBitmap(Pred has) {
    Bytes map(16, 0);
    for (unsigned id = 1; id <= kMaxNodeId; ++id)
        if (has(static_cast<uint8_t>(id))) map[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    return map;
}

// The four-byte head shared by the SDO answers, index low byte first: index 0x1017, sub 0 gives
// kind, 0x17, 0x10, 0x00.
Bytes SdoRecord(uint8_t kind, uint16_t index, uint8_t sub) {
    return {kind, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), sub};
}

// The abort code follows the head as four little-endian bytes, so an abort record is 8 bytes long.
Bytes AbortRecord(uint16_t index, uint8_t sub, uint32_t code) {
    Bytes record = SdoRecord(sdo_cs::kAbort, index, sub);
    PutLe32(record, code);
    return record;
}

}  // namespace

// --- node list and NMT ------------------------------------------------------------------------

Bytes CanopenFirmware::ExecuteScanNode(ByteView r) {
    const uint8_t first = r[1];
    const uint8_t last = r[2];
    if (!ValidNode(first) || !ValidNode(last) || first > last)
        return StatusReply(r, status::kInvalidArgument);
    return DataReply(
        r, NodeBitmap([&](uint8_t n) { return n >= first && n <= last && NodeAnswers(n); }));
}

Bytes CanopenFirmware::ExecuteGetNodeList(ByteView r) {
    return DataReply(r, NodeBitmap([&](uint8_t n) { return listed_.count(n) != 0; }));
}

Bytes CanopenFirmware::ExecuteAddNode(ByteView r) {
    const uint8_t id = r[1];
    const uint8_t mode = r[2];
    if (mode > add_mode::kConfigure || (masterNodeId_ != 0 && id == masterNodeId_))
        return StatusReply(r, status::kInvalidArgument);
    if (mode != add_mode::kAddOnly && !NodeAnswers(id)) return StatusReply(r, status::kNoAnswer);
    SimNode* node = Node(id);
    NodeConfig& config = listed_[id];
    if (mode == add_mode::kConfigure) {
        config = NodeConfig{};
        ForgetPdoRuntime(id);
    }
    config.nodeId = id;
    config.addMode = mode;
    config.addValue1 = Le16(r, 3);
    config.addValue2 = Le16(r, 5);
    if (config.addValue1 != 0 && node != nullptr) node->SetHeartbeatProducerMs(config.addValue1);
    if (config.addValue2 != 0)
        heartbeat_[id] = Heartbeat{config.addValue2, 0, now_, false};
    else
        heartbeat_.erase(id);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteRemoveNode(ByteView r) {
    const uint8_t id = r[1];
    listed_.erase(id);
    guarding_.erase(id);
    heartbeat_.erase(id);
    ForgetPdoRuntime(id);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteNmtGuarding(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t guardMs = Le16(r, 2);
    const uint8_t factor = r[4];
    if (guardMs == 0 || factor == 0) {
        guarding_.erase(id);
    } else {
        guarding_[id] = Guarding{guardMs, factor, now_ + guardMs, now_, false};
    }
    if (SimNode* node = Node(id)) {
        node->Dictionary().SetNumber(kGuardTime, 0, guardMs);
        node->Dictionary().SetNumber(kLifeTimeFactor, 0, factor);
    }
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteNmtHeartbeat(ByteView r) {
    const uint8_t id = r[1];
    if (SimNode* node = Node(id)) node->SetHeartbeatProducerMs(Le16(r, 2));
    const uint16_t consumerMs = Le16(r, 4);
    if (consumerMs != 0)
        heartbeat_[id] = Heartbeat{consumerMs, 0, now_, false};
    else
        heartbeat_.erase(id);
    return StatusReply(r, status::kOk);
}

// Node 0 addresses every node.
Bytes CanopenFirmware::ExecuteNmtChangeState(ByteView r) {
    const uint8_t id = r[1];
    const uint8_t cmd = r[2];
    if (id > kMaxNodeId ||
        (cmd != nmt_command::kStart && cmd != nmt_command::kStop &&
         cmd != nmt_command::kEnterPreOperational && cmd != nmt_command::kResetNode &&
         cmd != nmt_command::kResetCommunication))
        return StatusReply(r, status::kInvalidArgument);
    for (unsigned n = 1; n <= kMaxNodeId; ++n)
        if ((id == 0 || n == id) && NodeAnswers(static_cast<uint8_t>(n))) ApplyNmt(*nodes_[n], cmd);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteNmtGetState(ByteView r) {
    const uint8_t id = r[1];
    if (!NodeAnswers(id)) return StatusReply(r, status::kNoAnswer);
    return DataReply(r, Bytes{static_cast<uint8_t>(nodes_[id]->State())});
}

// ChangeSYNCID / ChangeEMCYID: an SDO write of the node's COB-ID object.
Bytes CanopenFirmware::ExecuteChangeSyncOrEmcyId(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t cob = Le16(r, 2);
    if (cob > kMaxCobId) return StatusReply(r, status::kInvalidArgument);
    SimNode* node = Node(id);
    if (!NodeAnswers(id) || node->State() == NmtState::Stopped)
        return StatusReply(r, status::kNoAnswer);
    Bytes value;
    PutLe32(value, cob);
    const uint16_t object = r[0] == kChangeSyncId ? kSyncCobId : kEmcyCobId;
    if (node->Dictionary().SdoWrite(object, 0, value) != 0)
        return StatusReply(r, status::kSdoAborted);
    return StatusReply(r, status::kOk);
}

// SetSYNC_List / SetEMCY_List: part of the node's configuration list.
Bytes CanopenFirmware::ExecuteSetSyncOrEmcyList(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t cob = Le16(r, 2);
    if (cob > kMaxCobId) return StatusReply(r, status::kInvalidArgument);
    const bool sync = r[0] == kSetSyncList;
    NodeConfig& config = listed_.at(id);
    (sync ? config.syncCobId : config.emcyCobId) = cob;
    if (SimNode* node = Node(id))
        node->Dictionary().SetNumber(sync ? kSyncCobId : kEmcyCobId, 0, cob);
    return StatusReply(r, status::kOk);
}

// GetSYNCID / GetEMCYID: the configuration list's COB-ID, else the node's, else the default.
Bytes CanopenFirmware::ExecuteGetSyncOrEmcyId(ByteView r) {
    const uint8_t id = r[1];
    const bool sync = r[0] == kGetSyncId;
    uint16_t cob = sync ? kDefaultSyncCobId : static_cast<uint16_t>(kDefaultEmcyCobIdBase + id);
    const std::optional<uint16_t>* configured = nullptr;
    if (auto listed = listed_.find(id); listed != listed_.end())
        configured = sync ? &listed->second.syncCobId : &listed->second.emcyCobId;
    if (configured != nullptr && configured->has_value())
        cob = **configured;
    else if (const SimNode* node = Node(id))
        cob = sync ? node->SyncCobId() : node->EmcyCobId();
    Bytes data;
    PutLe16(data, cob);
    return DataReply(r, data);
}

Bytes CanopenFirmware::ExecuteReadLastEmcy(ByteView r) {
    Bytes data(1 + kEmcySize, 0);
    data[0] = kNoEmcyFlag;
    if (auto& emcy = lastEmcy_[r[1]]) {
        data[0] = emcy->fresh ? 1 : 0;
        std::copy(emcy->bytes.begin(), emcy->bytes.end(), data.begin() + 1);
        emcy->fresh = false;
    }
    return DataReply(r, data);
}

// --- nodes that will not answer ---------------------------------------------------------------

bool CanopenFirmware::NodeSilent(ByteView r) {
    return !NodeAnswers(r[1]);
}

bool CanopenFirmware::NodeSilentOrStopped(ByteView r) {
    return !NodeAnswers(r[1]) || nodes_[r[1] & kMaxNodeId]->State() == NmtState::Stopped;
}

bool CanopenFirmware::CheckedNodeSilent(ByteView r) {
    return r[2] != add_mode::kAddOnly && !NodeAnswers(r[1]);
}

void CanopenFirmware::ApplyNmt(SimNode& node, uint8_t cmd) {
    switch (cmd) {
        case nmt_command::kStart:
            node.SetState(NmtState::Operational);
            break;
        case nmt_command::kStop:
            node.SetState(NmtState::Stopped);
            break;
        case nmt_command::kEnterPreOperational:
            node.SetState(NmtState::PreOperational);
            break;
        case nmt_command::kResetNode:
        case nmt_command::kResetCommunication:
            // The flag tells the node which of the two resets it is. Boot then takes the node to
            // pre-operational, as after a power-up.
            node.Reset(cmd == nmt_command::kResetCommunication);
            Boot(node.Id());
            break;
        default:
            break;
    }
}

void CanopenFirmware::Boot(uint8_t id) {
    SimNode* node = Node(id);
    if (node == nullptr) return;
    node->SetState(NmtState::PreOperational);
    // A restarted node cannot continue a transfer, so a later request for the next segment gets
    // kNoResult.
    uploads_.erase(id);
    // An offline node changes state but sends no boot-up message, and the master has no occasion
    // to configure it.
    if (!node->Online()) return;
    QueueEvent(event_flag::kBootUp, {id});
    // The boot-up message counts as the node's first heartbeat.
    if (auto hb = heartbeat_.find(id); hb != heartbeat_.end()) {
        // A zero nextBeat makes AdvanceMonitoring plan the next beat from this new lastBeat, not
        // from the schedule before the reset.
        hb->second.lastBeat = now_;
        hb->second.nextBeat = 0;
    }
    ReapplyConfiguration(id);
}

// Restarts the node on its own account, without an NMT command. The result only says whether the
// node exists; an offline node also yields true.
bool CanopenFirmware::NodeBoots(uint8_t id) {
    SimNode* node = Node(id);
    if (node == nullptr) return false;
    node->Reset(false);
    Boot(id);
    return true;
}

// After a node's boot-up the master writes its configuration list into the node again.
void CanopenFirmware::ReapplyConfiguration(uint8_t id) {
    auto it = listed_.find(id);
    if (it == listed_.end()) return;
    // PDOs installed without a list took their settings from the node itself, so there is nothing
    // of the master's to write back.
    for (const auto* list : {&it->second.rxPdos, &it->second.txPdos})
        for (const PdoConfig& pdo : *list)
            if (pdo.fromList) WritePdoToNode(id, pdo);
    // Boot has already returned for a missing node, so the pointer is valid here.
    ObjectDictionary& od = nodes_[id]->Dictionary();
    if (it->second.syncCobId) od.SetNumber(kSyncCobId, 0, *it->second.syncCobId);
    if (it->second.emcyCobId) od.SetNumber(kEmcyCobId, 0, *it->second.emcyCobId);
}

// Byte 2 of an EMCY message is the error register. The node's object takes it even when the master
// ignores the message, as it does before initialisation or for an unlisted node; true means the
// master recorded it.
bool CanopenFirmware::RaiseEmcy(uint8_t id, const std::array<uint8_t, 8>& emcy) {
    SimNode* node = Node(id);
    if (node == nullptr || !node->Online() || node->State() == NmtState::Stopped) return false;
    node->Dictionary().SetNumber(kErrorRegister, 0, emcy[2]);
    if (!initialised_ || listed_.count(id) == 0) return false;
    lastEmcy_[id] = Emcy{emcy, true};
    Bytes record = {id};
    record.insert(record.end(), emcy.begin(), emcy.end());
    QueueEvent(event_flag::kEmcy, std::move(record));
    return true;
}

// --- node monitoring --------------------------------------------------------------------------

namespace {

// Moves a periodic schedule past `now`; returns the last time it fired, or nullopt.
std::optional<uint64_t> CatchUp(uint64_t& next, uint64_t period, uint64_t now) {
    // The zero test also protects the division below.
    if (next > now || period == 0) return std::nullopt;
    // Whole periods are skipped at once. With next 100, period 50 and now 230, the last firing was
    // at 200 and the next is due at 250.
    const uint64_t last = next + (now - next) / period * period;
    next = last + period;
    return last;
}

}  // namespace

void CanopenFirmware::AdvanceMonitoring() {
    for (auto& [id, g] : guarding_) {
        // CatchUp runs before the NodeAnswers test, so the request schedule moves on while the
        // node is silent. An answer is dated to the last request, not to now_.
        if (auto last = CatchUp(g.nextRequest, g.guardMs, now_); last && NodeAnswers(id)) {
            g.lastAnswer = *last;
            g.failed = false;
        }
        // The failed flag limits this to one event per outage; the next answer clears it. Answers
        // are taken in first, so a large step in time does not report a node that kept answering.
        if (!g.failed && now_ - g.lastAnswer >= static_cast<uint64_t>(g.guardMs) * g.lifeFactor) {
            g.failed = true;
            QueueEvent(event_flag::kNmtError, {id, nmt_error::kGuardingTimeout});
        }
    }
    for (auto& [id, h] : heartbeat_) {
        const SimNode* node = Node(id);
        const uint16_t producerMs = node != nullptr ? node->HeartbeatProducerMs() : 0;
        if (producerMs != 0 && NodeAnswers(id)) {
            // The producer schedule is anchored to the last beat the first time round and after
            // each interruption.
            if (h.nextBeat == 0) h.nextBeat = h.lastBeat + producerMs;
            if (auto last = CatchUp(h.nextBeat, producerMs, now_)) {
                h.lastBeat = *last;
                h.failed = false;
            }
        } else {
            // Forgetting the schedule lets a returning node, perhaps with another producer time,
            // start a new one.
            h.nextBeat = 0;
        }
        // A beat exactly consumerMs old is still in time: with a last beat at 4000 and 1500 ms
        // allowed, 5500 passes and 5501 fails. Guarding, by contrast, fails on reaching its limit.
        if (!h.failed && now_ - h.lastBeat > h.consumerMs) {
            h.failed = true;
            QueueEvent(event_flag::kNmtError, {id, nmt_error::kHeartbeatTimeout});
        }
    }
}

// --- SDO --------------------------------------------------------------------------------------

Bytes CanopenFirmware::ExecuteSdoAbort(ByteView r) {
    uploads_.erase(r[1]);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecuteSdoWrite(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t index = Le16(r, 2);
    const uint8_t sub = r[4];
    SimNode* node = Node(id);
    if (!NodeAnswers(id) || node->State() == NmtState::Stopped)
        return DataReply(r, AbortRecord(index, sub, abort_code::kTimeout));
    if (uint32_t abort = node->Dictionary().SdoWrite(index, sub, r.subspan(7)); abort != 0)
        return DataReply(r, AbortRecord(index, sub, abort));
    return DataReply(r, SdoRecord(sdo_cs::kDownloadResponse, index, sub));
}

// Values up to 248 bytes come in one reply, longer ones in segments.
Bytes CanopenFirmware::ExecuteSdoRead(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t index = Le16(r, 2);
    const uint8_t sub = r[4];
    SimNode* node = Node(id);
    if (!NodeAnswers(id) || node->State() == NmtState::Stopped)
        return DataReply(r, AbortRecord(index, sub, abort_code::kTimeout));
    Bytes value;
    if (uint32_t abort = node->Dictionary().SdoRead(index, sub, value); abort != 0)
        return DataReply(r, AbortRecord(index, sub, abort));
    if (value.size() <= kMaxWholeSdoValue) {
        const uint8_t kind = value.size() >= 1 && value.size() <= 4
                                 ? sdo_cs::Expedited(sdo_cs::kUploadExpedited, value.size())
                                 : sdo_cs::kWholeValue;
        Bytes record = SdoRecord(kind, index, sub);
        record.insert(record.end(), value.begin(), value.end());
        return DataReply(r, record);
    }
    uploads_[id] = Upload{index, sub, std::move(value), 0};
    return NextSegment(id);
}

Bytes CanopenFirmware::AnswerNextSegment(ByteView r) {
    return NextSegment(r[1]);
}

// The next segment of the node's running upload: kind 0x41 for the first, 0x00 after it.
Bytes CanopenFirmware::NextSegment(uint8_t id) {
    auto it = uploads_.find(id);
    if (it == uploads_.end()) return reply::Status(kNextSegment, id, status::kNoResult);
    Upload& up = it->second;
    Bytes record = SdoRecord(up.offset == 0 ? sdo_cs::kFirstSegment : sdo_cs::kFollowingSegment,
                             up.index, up.subIndex);
    // Each segment repeats the total length of the value, not the length of the segment.
    PutLe32(record, static_cast<uint32_t>(up.data.size()));
    // The lower bound of 1 guarantees progress even if the configured size is 0. At an effective
    // size of 200, a 500-byte value goes out as 200, 200 and 100 bytes.
    const size_t segment = std::clamp<size_t>(config_.segmentSize, 1, kMaxSegmentData);
    const size_t take = std::min(segment, up.data.size() - up.offset);
    record.insert(record.end(), up.data.begin() + static_cast<std::ptrdiff_t>(up.offset),
                  up.data.begin() + static_cast<std::ptrdiff_t>(up.offset + take));
    up.offset += take;
    // Erasing ends the life of up, so the record has to be finished by now. A further request then
    // gets kNoResult.
    if (up.offset >= up.data.size()) uploads_.erase(it);
    // The reply carries the code of the read command even when kNextSegment asked for it.
    return reply::Data(kSdoRead, id, record);
}

}  // namespace fieldbus::sim::canopen
