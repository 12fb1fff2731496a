// The firmware's PDO and SYNC handling: the PDO table of the node list, PDO data packed from and
// into the nodes' mapped objects, transmission by remote request, SYNC, event timer and change
// of data, remote polling, and the five cyclic SYNC entries.
#include <algorithm>

#include "sim/canopen/firmware.h"
#include "sim/canopen/firmware_replies.h"

namespace fieldbus::sim::canopen {

using namespace command;

namespace {

constexpr uint16_t kMaxPdoNumber = 512;
constexpr uint8_t kMaxMappedEntries = 8;
constexpr uint8_t kLastSynchronousType = 240;
constexpr uint8_t kFirstEventType = 254;
constexpr uint8_t kNoDataFlag = 0xFF;
// The direction byte of the PDO commands: 0 receive PDO, 1 transmit PDO.
constexpr uint8_t kTransmitDirection = 1;
// Bit 31 of a PDO's COB-ID entry: the PDO does not exist.
constexpr uint32_t kCobIdInvalidBit = 0x80000000u;
// Mapping entries below this index are the data-type dummies: they occupy bits, hold nothing.
constexpr uint16_t kFirstRealObject = 0x1000;
// EMCY of a receive PDO shorter than its mapping: error code 0x8210, error register
// "communication" + "generic".
constexpr std::array<uint8_t, 8> kPdoLengthEmcy = {0x10, 0x82, 0x11, 0, 0, 0, 0, 0};
// A periodic timer fires at most this often per Advance; a huge jump of virtual time is
// not replayed one period at a time.
constexpr unsigned kMaxCatchUp = 10000;

// The node is in the upper half, the direction in bit 15 and the number below it: transmit PDO 3
// of node 5 has the key 0x00058003. The COB-ID is left out, so the state survives a change of
// identifier.
uint32_t RuntimeKey(uint8_t node, const PdoConfig& pdo) {
    return (static_cast<uint32_t>(node) << 16) | (pdo.transmit ? 0x8000u : 0u) | pdo.number;
}

// The low byte of a mapping entry is its length in bits: 0x60000110 and 0x60000208 together give
// 16 + 8 = 24 bits.
size_t MappedBits(const PdoConfig& pdo) {
    size_t bits = 0;
    for (uint8_t k = 0; k < pdo.entryCount; ++k) bits += pdo.mapping[k] & 0xFF;
    return bits;
}

bool IsEventDriven(uint8_t type) {
    return type >= kFirstEventType;
}

}  // namespace

CanopenFirmware::PdoRef CanopenFirmware::FindPdo(uint16_t cobId, std::optional<bool> transmit) {
    // With no direction given, transmit PDOs win if both directions use the same COB-ID. The
    // result points into the node list and is only good until that list changes; a null pdo means
    // nothing was found.
    for (bool tx : {true, false}) {
        if (transmit && *transmit != tx) continue;
        for (auto& [id, config] : listed_)
            for (PdoConfig& pdo : tx ? config.txPdos : config.rxPdos)
                if (pdo.cobId == cobId) return {id, &pdo};
    }
    return {};
}

void CanopenFirmware::ForgetPdoRuntime(uint8_t node) {
    // The upper half of the key is the node. Going on from the iterator that erase returns avoids
    // stepping from a removed element.
    for (auto it = pdoRuntime_.begin(); it != pdoRuntime_.end();)
        it = (it->first >> 16) == node ? pdoRuntime_.erase(it) : std::next(it);
}

CanopenFirmware::PdoRuntime& CanopenFirmware::RuntimeOf(uint8_t node, const PdoConfig& pdo) {
    // The first access creates a default state, so callers need not check whether one exists.
    return pdoRuntime_[RuntimeKey(node, pdo)];
}

Bytes CanopenFirmware::PdoData(uint8_t node, const PdoConfig& pdo) {
    // Without a mapping there are no objects to collect from, so the bytes kept by StorePdoData
    // are the PDO's content.
    if (pdo.entryCount == 0) return RuntimeOf(node, pdo).rawData;
    const SimNode* sim = Node(node);
    uint64_t packed = 0;
    size_t bit = 0;
    // Entries are packed from the lowest bit upwards. A 4-bit 0x5 followed by an 8-bit 0xAB gives
    // 0xAB5, sent as the two bytes 0xB5 0x0A. Stopping at 64 bits keeps the frame at 8 bytes and
    // the shifts defined.
    for (uint8_t k = 0; k < pdo.entryCount && bit < 64; ++k) {
        const uint32_t entry = pdo.mapping[k];
        const size_t length = entry & 0xFF;
        const uint16_t index = static_cast<uint16_t>(entry >> 16);
        uint64_t value = 0;
        // Dummy entries and objects the node lacks contribute zero bits but still take up their
        // length, so later entries keep their place.
        if (sim != nullptr && index >= kFirstRealObject)
            value = sim->Dictionary().Number(index, static_cast<uint8_t>(entry >> 8)).value_or(0);
        // A shift by 64 would be undefined, hence the test; a full-width value needs no mask
        // anyway.
        if (length < 64) value &= (uint64_t{1} << length) - 1;
        packed |= value << bit;
        bit += length;
    }
    // A partly used last byte is sent whole: 12 bits take 2 bytes.
    return LeBytes(packed, (std::min<size_t>(bit, 64) + 7) / 8);
}

void CanopenFirmware::StorePdoData(uint8_t node, const PdoConfig& pdo, ByteView data) {
    SimNode* sim = Node(node);
    // Without a mapping or a simulated node there is nowhere to unpack to, so the raw bytes are
    // kept.
    if (pdo.entryCount == 0 || sim == nullptr) {
        RuntimeOf(node, pdo).rawData.assign(data.begin(), data.end());
        return;
    }
    const uint64_t packed = LeValue(data);
    size_t bit = 0;
    // The reverse of the packing in PdoData; both loops must walk the entries in the same way, or
    // values would land in the wrong objects.
    for (uint8_t k = 0; k < pdo.entryCount && bit < 64; ++k) {
        const uint32_t entry = pdo.mapping[k];
        const size_t length = entry & 0xFF;
        const uint16_t index = static_cast<uint16_t>(entry >> 16);
        uint64_t value = packed >> bit;
        if (length < 64) value &= (uint64_t{1} << length) - 1;
        // A dummy entry discards its bits, but bit still advances past them.
        if (index >= kFirstRealObject)
            sim->Dictionary().SetNumber(index, static_cast<uint8_t>(entry >> 8), value);
        bit += length;
    }
}

bool CanopenFirmware::TransmitTxPdo(uint8_t node, const PdoConfig& pdo) {
    // PDOs are exchanged only in the Operational state. False tells the caller that nothing was
    // sent and that the last data is unchanged.
    if (!NodeAnswers(node) || nodes_[node]->State() != NmtState::Operational) return false;
    // The master's copy is kept by COB-ID and marked as unread. Clearing changed keeps a type 0
    // PDO quiet until its data is set again.
    lastData_[pdo.cobId] = LastData{PdoData(node, pdo), true};
    RuntimeOf(node, pdo).changed = false;
    return true;
}

void CanopenFirmware::DeliverRxPdo(uint8_t node, const PdoConfig& pdo, ByteView data) {
    if (!NodeAnswers(node) || nodes_[node]->State() != NmtState::Operational) return;
    // A frame longer than the mapping is accepted, a shorter one is dropped whole: 2 bytes for 24
    // mapped bits raise the EMCY and store nothing. An empty mapping accepts any length.
    if (data.size() * 8 < MappedBits(pdo)) {
        RaiseEmcy(node, kPdoLengthEmcy);
        return;
    }
    StorePdoData(node, pdo, data);
}

// What a configuring master writes into the node: communication and mapping objects.
void CanopenFirmware::WritePdoToNode(uint8_t node, const PdoConfig& pdo) {
    SimNode* sim = Node(node);
    if (sim == nullptr) return;
    ObjectDictionary& od = sim->Dictionary();
    const uint16_t comm = PdoCommunicationObject(pdo.transmit, pdo.number);
    const uint16_t map = PdoMappingObject(pdo.transmit, pdo.number);
    // The identifier is written with bit 31 clear, which makes a PDO valid again that was disabled
    // on removal.
    od.SetNumber(comm, 1, pdo.cobId);
    od.SetNumber(comm, 2, pdo.transmissionType);
    if (pdo.transmit) od.SetNumber(comm, 5, pdo.eventTimer);
    // CANopen remaps a PDO by setting the entry count to 0, writing the entries and restoring the
    // count last, so that a half-written mapping is never active.
    od.SetNumber(map, 0, 0);
    for (uint8_t k = 0; k < pdo.entryCount; ++k)
        od.SetNumber(map, static_cast<uint8_t>(k + 1), pdo.mapping[k]);
    od.SetNumber(map, 0, pdo.entryCount);
}

void CanopenFirmware::InstallPdo(uint8_t node, PdoConfig pdo) {
    // The list stays sorted by PDO number with one entry per number, so installing an existing
    // number replaces it. The node should already be listed, because listed_[node] would otherwise
    // create an entry.
    auto& list = pdo.transmit ? listed_[node].txPdos : listed_[node].rxPdos;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const PdoConfig& p) { return p.number >= pdo.number; });
    if (it != list.end() && it->number == pdo.number)
        *it = pdo;
    else
        list.insert(it, pdo);
    PdoRuntime& rt = RuntimeOf(node, pdo);
    // A newly installed PDO starts clean: raw data, a pending write and the SYNC count of a
    // predecessor with the same number are dropped.
    rt = PdoRuntime{};
    rt.nextEvent = now_ + pdo.eventTimer;
    WritePdoToNode(node, pdo);
}

// --- commands keyed by node id ----------------------------------------------------------------

Bytes CanopenFirmware::ExecuteGetCyclicSyncInfo(ByteView r) {
    Bytes data;
    for (const SyncSlot& slot : sync_) {
        PutLe16(data, slot.entry.cobId);
        PutLe16(data, slot.entry.periodMs);
        PutLe32(data, slot.entry.count);
    }
    return DataReply(r, data);
}

// The listed transmit PDOs are asked for their data every period (0 stops it).
Bytes CanopenFirmware::ExecuteSetPdoRemotePolling(ByteView r) {
    const uint8_t count = r[1];
    remotePolled_.clear();
    for (uint8_t i = 0; i < count; ++i) remotePolled_.push_back(Le16(r, 2 + 2 * i));
    remotePollMs_ = Le16(r, 2 + 2 * count);
    if (remotePollMs_ == 0) remotePolled_.clear();
    nextRemotePoll_ = now_ + remotePollMs_;
    return StatusReply(r, status::kOk);
}

// The count, a flag byte and a length byte per COB-ID, then the data of all of them.
Bytes CanopenFirmware::ExecuteGetMultiPdoData(ByteView r) {
    const uint8_t count = r[1];
    if (count > config_.multiPdoLimit) return StatusReply(r, status::kInvalidArgument);
    Bytes flags, lengths, data;
    for (uint8_t i = 0; i < count; ++i) {
        auto it = lastData_.find(Le16(r, 2 + 2 * i));
        if (it == lastData_.end()) {
            flags.push_back(kNoDataFlag);
            lengths.push_back(0);
            continue;
        }
        flags.push_back(it->second.fresh ? 1 : 0);
        lengths.push_back(static_cast<uint8_t>(it->second.data.size()));
        data.insert(data.end(), it->second.data.begin(), it->second.data.end());
        it->second.fresh = false;
    }
    Bytes out = {count};
    out.insert(out.end(), flags.begin(), flags.end());
    out.insert(out.end(), lengths.begin(), lengths.end());
    out.insert(out.end(), data.begin(), data.end());
    return DataReply(r, out);
}

// GetRxPDOID / GetTxPDOID: the COB-IDs of the node's installed PDOs of one direction.
Bytes CanopenFirmware::ExecuteGetPdoIds(ByteView r) {
    const NodeConfig& config = listed_.at(r[1]);
    Bytes data;
    for (const PdoConfig& pdo : r[0] == kGetTxPdoIds ? config.txPdos : config.rxPdos)
        PutLe16(data, pdo.cobId);
    return DataReply(r, data);
}

// RemovePDO / RemovePDO_List: by PDO number and direction; the node's PDO is switched off.
Bytes CanopenFirmware::ExecuteRemovePdo(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t number = Le16(r, 2);
    const uint8_t direction = r[4];
    if (direction > kTransmitDirection) return StatusReply(r, status::kInvalidArgument);
    auto& list = direction == kTransmitDirection ? listed_.at(id).txPdos : listed_.at(id).rxPdos;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const PdoConfig& p) { return p.number == number; });
    if (it == list.end()) return StatusReply(r, status::kNoSuchPdo);
    pdoRuntime_.erase(RuntimeKey(id, *it));
    if (SimNode* node = Node(id)) {
        const uint16_t comm = PdoCommunicationObject(direction == kTransmitDirection, number);
        if (auto cob = node->Dictionary().Number(comm, 1))
            node->Dictionary().SetNumber(comm, 1, *cob | kCobIdInvalidBit);
    }
    list.erase(it);
    return StatusReply(r, status::kOk);
}

// InstallPDO takes the node's own set-up of the PDO; InstallPDO_List brings its own.
Bytes CanopenFirmware::ExecuteInstallPdo(ByteView r) {
    const uint8_t id = r[1];
    PdoConfig pdo;
    pdo.cobId = Le16(r, 2);
    pdo.transmit = r[4] == kTransmitDirection;
    pdo.number = Le16(r, 5);
    if (pdo.cobId == 0 || pdo.cobId > kMaxCobId || r[4] > kTransmitDirection || pdo.number == 0 ||
        pdo.number > kMaxPdoNumber)
        return StatusReply(r, status::kInvalidArgument);
    if (r[0] == kInstallPdoList) {
        pdo.transmissionType = r[7];
        pdo.eventTimer = Le16(r, 8);
        pdo.entryCount = r[10];
        if (pdo.entryCount > kMaxMappedEntries) return StatusReply(r, status::kInvalidArgument);
        for (uint8_t k = 0; k < pdo.entryCount; ++k) pdo.mapping[k] = Le32(r, 11 + 4 * k);
        pdo.fromList = true;
    } else if (const SimNode* node = Node(id)) {
        const ObjectDictionary& od = node->Dictionary();
        const uint16_t comm = PdoCommunicationObject(pdo.transmit, pdo.number);
        const uint16_t map = PdoMappingObject(pdo.transmit, pdo.number);
        pdo.transmissionType = static_cast<uint8_t>(od.Number(comm, 2).value_or(255));
        pdo.eventTimer = static_cast<uint16_t>(od.Number(comm, 5).value_or(0));
        pdo.entryCount = static_cast<uint8_t>(
            std::min<uint64_t>(od.Number(map, 0).value_or(0), kMaxMappedEntries));
        for (uint8_t k = 0; k < pdo.entryCount; ++k)
            pdo.mapping[k] =
                static_cast<uint32_t>(od.Number(map, static_cast<uint8_t>(k + 1)).value_or(0));
    }
    InstallPdo(id, pdo);
    return StatusReply(r, status::kOk);
}

// --- commands keyed by COB-ID -----------------------------------------------------------------

// Byte parameter 0 sends the data at once, any other value with the next SYNC.
Bytes CanopenFirmware::ExecutePdoWrite(ByteView r) {
    const uint16_t cob = Le16(r, 1);
    const uint8_t param = r[3];
    if (r[4] > kMaxPdoData) return StatusReply(r, status::kInvalidArgument);
    ByteView data = r.subspan(5);
    bool found = false;
    for (auto& [id, config] : listed_) {
        for (PdoConfig& pdo : config.rxPdos) {
            if (pdo.cobId != cob) continue;
            found = true;
            if (param == 0)
                DeliverRxPdo(id, pdo, data);
            else
                RuntimeOf(id, pdo).pendingWrite = Bytes(data.begin(), data.end());
        }
    }
    if (!found) return StatusReply(r, status::kNoSuchPdo);
    lastWritten_[cob] = Bytes(data.begin(), data.end());
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecutePdoRemote(ByteView r) {
    const uint16_t cob = Le16(r, 1);
    PdoRef ref = FindPdo(cob, true);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    if (!TransmitTxPdo(ref.node, *ref.pdo)) return StatusReply(r, status::kNoAnswer);
    return DataReply(r, lastData_[cob].data);
}

// A remote request to a producer that is offline or not operational goes unanswered.
bool CanopenFirmware::PdoProducerSilent(ByteView r) {
    PdoRef ref = FindPdo(Le16(r, 1), true);
    return ref.pdo != nullptr &&
           (!NodeAnswers(ref.node) || nodes_[ref.node]->State() != NmtState::Operational);
}

Bytes CanopenFirmware::ExecuteChangePdoId(ByteView r) {
    const uint16_t newCob = Le16(r, 3);
    if (newCob == 0 || newCob > kMaxCobId) return StatusReply(r, status::kInvalidArgument);
    PdoRef ref = FindPdo(Le16(r, 1), std::nullopt);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    ref.pdo->cobId = newCob;
    WritePdoToNode(ref.node, *ref.pdo);
    return StatusReply(r, status::kOk);
}

// Node id, COB-ID, direction, mapping position 1..8, mapping entry.
Bytes CanopenFirmware::ExecuteDynamicPdo(ByteView r) {
    const uint8_t id = r[1];
    const uint16_t cob = Le16(r, 2);
    const uint8_t direction = r[4];
    const uint8_t position = r[5];
    if (id < 1 || id > kMaxNodeId || direction > kTransmitDirection || position < 1 ||
        position > kMaxMappedEntries)
        return StatusReply(r, status::kInvalidArgument);
    auto listed = listed_.find(id);
    if (listed == listed_.end()) return StatusReply(r, status::kNodeNotListed);
    auto& list = direction == kTransmitDirection ? listed->second.txPdos : listed->second.rxPdos;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const PdoConfig& p) { return p.cobId == cob; });
    if (it == list.end()) return StatusReply(r, status::kNoSuchPdo);
    it->mapping[position - 1] = Le32(r, 6);
    it->entryCount = std::max(it->entryCount, position);
    WritePdoToNode(id, *it);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecutePdoUseEntry(ByteView r) {
    PdoRef ref = FindPdo(Le16(r, 1), std::nullopt);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    if (r[3] > kMaxMappedEntries) return StatusReply(r, status::kInvalidArgument);
    ref.pdo->entryCount = r[3];
    WritePdoToNode(ref.node, *ref.pdo);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecutePdoTxType(ByteView r) {
    PdoRef ref = FindPdo(Le16(r, 1), std::nullopt);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    ref.pdo->transmissionType = r[3];
    RuntimeOf(ref.node, *ref.pdo).syncCount = 0;
    WritePdoToNode(ref.node, *ref.pdo);
    return StatusReply(r, status::kOk);
}

Bytes CanopenFirmware::ExecutePdoEventTimer(ByteView r) {
    PdoRef ref = FindPdo(Le16(r, 1), std::nullopt);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    ref.pdo->eventTimer = Le16(r, 3);
    RuntimeOf(ref.node, *ref.pdo).nextEvent = now_ + ref.pdo->eventTimer;
    WritePdoToNode(ref.node, *ref.pdo);
    return StatusReply(r, status::kOk);
}

// PDO number, direction, transmission type, event timer, entry count, entries.
Bytes CanopenFirmware::ExecuteGetPdoMapInfo(ByteView r) {
    PdoRef ref = FindPdo(Le16(r, 1), std::nullopt);
    if (ref.pdo == nullptr) return StatusReply(r, status::kNoSuchPdo);
    Bytes data;
    PutLe16(data, ref.pdo->number);
    data.push_back(ref.pdo->transmit ? kTransmitDirection : 0);
    data.push_back(ref.pdo->transmissionType);
    PutLe16(data, ref.pdo->eventTimer);
    data.push_back(ref.pdo->entryCount);
    for (uint8_t k = 0; k < ref.pdo->entryCount; ++k) PutLe32(data, ref.pdo->mapping[k]);
    return DataReply(r, data);
}

Bytes CanopenFirmware::ExecuteGetPdoLastData(ByteView r) {
    auto it = lastData_.find(Le16(r, 1));
    if (it == lastData_.end()) return DataReply(r, Bytes{kNoDataFlag});
    Bytes data = {static_cast<uint8_t>(it->second.fresh ? 1 : 0)};
    data.insert(data.end(), it->second.data.begin(), it->second.data.end());
    it->second.fresh = false;
    return DataReply(r, data);
}

// Period 0 sends one SYNC now and removes the COB-ID's entry; otherwise the entry of that
// COB-ID is set, or a free one of the five.
Bytes CanopenFirmware::ExecuteSendSyncMsg(ByteView r) {
    const uint16_t cob = Le16(r, 1);
    const uint16_t period = Le16(r, 3);
    const uint32_t count = Le32(r, 5);
    if (cob == 0 || cob > kMaxCobId) return StatusReply(r, status::kInvalidArgument);
    auto same = std::find_if(sync_.begin(), sync_.end(), [&](const SyncSlot& s) {
        return s.entry.periodMs != 0 && s.entry.cobId == cob;
    });
    if (period == 0) {
        FireSync(cob);
        if (same != sync_.end()) *same = SyncSlot{};
        return StatusReply(r, status::kOk);
    }
    if (same == sync_.end())
        same = std::find_if(sync_.begin(), sync_.end(),
                            [](const SyncSlot& s) { return s.entry.periodMs == 0; });
    if (same == sync_.end()) return StatusReply(r, status::kTableFull);
    *same = SyncSlot{SyncEntry{cob, period, count}, now_ + period};
    return StatusReply(r, status::kOk);
}

// --- the bus over time ------------------------------------------------------------------------

void CanopenFirmware::FireSync(uint16_t cobId) {
    for (auto& [id, config] : listed_) {
        SimNode* node = Node(id);
        if (node == nullptr) continue;
        // The node reacts to the identifier in its own object; the one in the node list counts
        // only if the node has no such object.
        uint16_t nodeSync = node->SyncCobId();
        if (!node->Dictionary().Find(object_index::kSyncCobId, 0) && config.syncCobId)
            nodeSync = *config.syncCobId;
        if (nodeSync != cobId) continue;
        // Receive PDOs come before transmit PDOs, so data applied by this SYNC can already appear
        // in what the node sends on it.
        for (PdoConfig& pdo : config.rxPdos) {
            PdoRuntime& rt = RuntimeOf(id, pdo);
            if (rt.pendingWrite) {
                Bytes data = std::move(*rt.pendingWrite);
                // The pending write is used up even if the node is not operational and
                // DeliverRxPdo ignores it.
                rt.pendingWrite.reset();
                DeliverRxPdo(id, pdo, data);
            }
        }
        for (PdoConfig& pdo : config.txPdos) {
            if (pdo.transmissionType > kLastSynchronousType) continue;
            PdoRuntime& rt = RuntimeOf(id, pdo);
            if (pdo.transmissionType == 0) {
                if (rt.changed) TransmitTxPdo(id, pdo);
            } else if (++rt.syncCount >= pdo.transmissionType) {
                // With type 3 the PDO goes out on the 3rd, 6th and 9th SYNC. The count restarts
                // even when the node could not transmit.
                rt.syncCount = 0;
                TransmitTxPdo(id, pdo);
            }
        }
    }
}

bool CanopenFirmware::SetPdoData(uint16_t cobId, ByteView data) {
    PdoRef ref = FindPdo(cobId, true);
    if (ref.pdo == nullptr) return false;
    StorePdoData(ref.node, *ref.pdo, data);
    // This must precede the transmission, which clears the flag. If nothing is sent, the flag
    // stays set and a type 0 PDO goes out on a later SYNC.
    RuntimeOf(ref.node, *ref.pdo).changed = true;
    if (IsEventDriven(ref.pdo->transmissionType)) TransmitTxPdo(ref.node, *ref.pdo);
    return true;
}

bool CanopenFirmware::AnimatePdo(uint16_t cobId, uint32_t periodMs) {
    // Stopping returns whether an animation was running. Refusing to store period 0 also protects
    // the division in AdvancePdos.
    if (periodMs == 0) return animations_.erase(cobId) != 0;
    if (FindPdo(cobId, true).pdo == nullptr) return false;
    animations_[cobId] = Animation{periodMs, now_ + periodMs, 0};
    return true;
}

void CanopenFirmware::AdvancePdos() {
    // Animations run first, so the SYNCs, event timers and remote polls below already see the new
    // values.
    for (auto& [cob, anim] : animations_) {
        if (anim.next > now_) continue;
        // Missed periods are taken in one step: with next 300, period 100 and now 550, steps is 3,
        // next becomes 600 and the counter rises by 3, but the data is set only once.
        const uint64_t steps = (now_ - anim.next) / anim.periodMs + 1;
        anim.next += steps * anim.periodMs;
        anim.counter += static_cast<uint32_t>(steps);
        PdoRef ref = FindPdo(cob, true);
        if (ref.pdo == nullptr) continue;
        // The counter fills the PDO's present length; a PDO without any data yet gets 4 bytes.
        const size_t size = PdoData(ref.node, *ref.pdo).size();
        SetPdoData(cob, LeBytes(anim.counter, size == 0 ? 4 : size));
    }
    for (SyncSlot& slot : sync_) {
        // SYNCs are replayed one by one because each can advance counters and deliver pending
        // writes. The period is tested every time round, as the slot may be freed inside the loop.
        for (unsigned i = 0; slot.entry.periodMs != 0 && slot.next <= now_ && i < kMaxCatchUp;
             ++i) {
            FireSync(slot.entry.cobId);
            slot.next += slot.entry.periodMs;
            // A count of 0 on entry means no limit. Otherwise the last SYNC resets the slot, whose
            // period 0 then ends the loop.
            if (slot.entry.count != 0 && --slot.entry.count == 0) slot = SyncSlot{};
        }
        // When the cap was reached, the remaining backlog is dropped and the schedule restarts
        // from now.
        if (slot.entry.periodMs != 0 && slot.next <= now_) slot.next = now_ + slot.entry.periodMs;
    }
    for (auto& [id, config] : listed_) {
        for (PdoConfig& pdo : config.txPdos) {
            if (!IsEventDriven(pdo.transmissionType) || pdo.eventTimer == 0) continue;
            PdoRuntime& rt = RuntimeOf(id, pdo);
            if (rt.nextEvent > now_) continue;
            // Missed periods merge into one transmission and the deadline stays on its original
            // grid. It moves on even if the node cannot transmit.
            rt.nextEvent += ((now_ - rt.nextEvent) / pdo.eventTimer + 1) * pdo.eventTimer;
            TransmitTxPdo(id, pdo);
        }
    }
    if (remotePollMs_ != 0 && nextRemotePoll_ <= now_) {
        nextRemotePoll_ += ((now_ - nextRemotePoll_) / remotePollMs_ + 1) * remotePollMs_;
        for (uint16_t cob : remotePolled_) {
            // Polled identifiers are looked up anew each time, so one without a transmit PDO is
            // simply skipped.
            PdoRef ref = FindPdo(cob, true);
            if (ref.pdo != nullptr) TransmitTxPdo(ref.node, *ref.pdo);
        }
    }
}

}  // namespace fieldbus::sim::canopen
