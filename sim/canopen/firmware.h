// The CANopen master firmware of an interface (USB converter, PCI board or slot module) as a
// model without any transport: request payloads of the command table go in, reply payloads come
// out, and virtual time is pushed in by the owner. Behind it lies a simulated CANopen network
// of slave nodes.
//
// Two reply modes: the USB converter answers a command only when the host polls for its result
// (0x60); the PCI board and the slot module push each reply unasked when the command is done.
// The framing (serial frames, mailboxes) belongs to the transport that owns the model.
//
// Not thread-safe: the owner serialises every call (the pty converter holds a lock).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/canopen/bytes.h"
#include "sim/canopen/node.h"
#include "sim/canopen/object_dictionary.h"

namespace fieldbus::sim::canopen {

struct FirmwareCommand;

// Command codes of the interface protocol.
namespace command {
constexpr uint8_t kInitMaster = 0x02;
constexpr uint8_t kShutdownMaster = 0x03;
constexpr uint8_t kGetFirmwareVersion = 0x05;
constexpr uint8_t kSetMasterMode = 0x06;
constexpr uint8_t kGetMasterMode = 0x07;
constexpr uint8_t kScanNode = 0x08;
constexpr uint8_t kGetNodeList = 0x09;
constexpr uint8_t kAddNode = 0x0A;
constexpr uint8_t kRemoveNode = 0x0B;
constexpr uint8_t kNmtGuarding = 0x0C;
constexpr uint8_t kNmtHeartbeat = 0x0D;
constexpr uint8_t kNmtChangeState = 0x0E;
constexpr uint8_t kNmtGetState = 0x0F;
constexpr uint8_t kSdoRead = 0x10;
constexpr uint8_t kSdoWrite = 0x11;
constexpr uint8_t kSdoAbort = 0x12;
constexpr uint8_t kInstallPdo = 0x13;
constexpr uint8_t kRemovePdo = 0x14;
constexpr uint8_t kGetRxPdoIds = 0x15;
constexpr uint8_t kGetTxPdoIds = 0x16;
constexpr uint8_t kChangeSyncId = 0x17;
constexpr uint8_t kChangeEmcyId = 0x18;
constexpr uint8_t kGetSyncId = 0x19;
constexpr uint8_t kGetEmcyId = 0x1A;
constexpr uint8_t kReadLastEmcy = 0x1B;
constexpr uint8_t kInstallPdoList = 0x1C;
constexpr uint8_t kRemovePdoList = 0x1D;
constexpr uint8_t kSetSyncList = 0x1E;
constexpr uint8_t kSetEmcyList = 0x1F;
constexpr uint8_t kGetCyclicSyncInfo = 0x20;
constexpr uint8_t kNextSegment = 0x22;
constexpr uint8_t kSetPdoRemotePolling = 0x23;
constexpr uint8_t kGetMultiPdoData = 0x24;
constexpr uint8_t kGetCanStatus = 0x27;
constexpr uint8_t kPdoWrite = 0x30;
constexpr uint8_t kPdoRemote = 0x31;
constexpr uint8_t kChangePdoId = 0x32;
constexpr uint8_t kDynamicPdo = 0x33;
constexpr uint8_t kPdoUseEntry = 0x34;
constexpr uint8_t kPdoTxType = 0x35;
constexpr uint8_t kPdoEventTimer = 0x36;
constexpr uint8_t kGetPdoMapInfo = 0x37;
constexpr uint8_t kGetPdoLastData = 0x38;
constexpr uint8_t kSendSyncMsg = 0x39;
constexpr uint8_t kEventPoll = 0x40;
constexpr uint8_t kResponseMasterSdo = 0x41;
constexpr uint8_t kResponseMasterPdo = 0x42;
constexpr uint8_t kMasterSendBootupMsg = 0x49;
constexpr uint8_t kResultPoll = 0x60;
}  // namespace command

// Status codes the firmware answers in status replies (byte 3, or byte 4 for COB-ID commands).
namespace status {
constexpr uint8_t kOk = 0;
constexpr uint8_t kBusy = 40;              // still running: poll again
constexpr uint8_t kInvalidArgument = 100;  // a parameter out of range or a request of wrong length
constexpr uint8_t kNotInitialised = 101;   // the master has not been started with InitMaster
constexpr uint8_t kNodeNotListed = 102;    // the node is not in the master's node list
constexpr uint8_t kSdoAborted = 103;       // an SDO write the command needed was aborted
constexpr uint8_t kNoAnswer = 104;         // the node did not answer
constexpr uint8_t kUnknownCommand = 105;
constexpr uint8_t kNoSuchPdo = 106;         // no installed PDO with that COB-ID / number
constexpr uint8_t kTableFull = 107;         // all five cyclic SYNC entries in use
constexpr uint8_t kListenOnly = 108;        // master mode 1 sends nothing on the bus
constexpr uint8_t kNoRequestPending = 109;  // 0x41/0x42 without a request to the master to answer
constexpr uint8_t kNoResult = 110;          // result poll for a command neither running nor done
}  // namespace status

// Event flags of the event reply (byte 3), records in this order.
namespace event_flag {
constexpr uint8_t kBootUp = 0x40;
constexpr uint8_t kEmcy = 0x20;
constexpr uint8_t kNmtError = 0x10;
constexpr uint8_t kMasterReadSdo = 0x08;
constexpr uint8_t kMasterWriteSdo = 0x04;
constexpr uint8_t kMasterRemotePdo = 0x02;
constexpr uint8_t kMasterRxPdo = 0x01;
}  // namespace event_flag

// Error codes of NMT error events.
namespace nmt_error {
constexpr uint8_t kGuardingTimeout = 1;   // no guarding answer within guard time x life time factor
constexpr uint8_t kHeartbeatTimeout = 2;  // no heartbeat within the consumer time
}  // namespace nmt_error

// NMTChangeState state codes (the CiA 301 NMT command specifiers).
namespace nmt_command {
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kStop = 0x02;
constexpr uint8_t kEnterPreOperational = 0x80;
constexpr uint8_t kResetNode = 0x81;
constexpr uint8_t kResetCommunication = 0x82;
}  // namespace nmt_command

// AddNode mode byte.
namespace add_mode {
constexpr uint8_t kAddOnly = 0;  // into the node list without asking the node
constexpr uint8_t kCheck = 1;    // only when the node answers
constexpr uint8_t kConfigure =
    2;  // like kCheck, and forget the node's earlier PDO/SYNC/EMCY set-up
}  // namespace add_mode

// SetMasterMode values.
namespace master_mode {
constexpr uint8_t kNormal = 0;
constexpr uint8_t kListenOnly = 1;
}  // namespace master_mode

// Bit-rate codes of InitMaster: 0..7 = 10, 20, 50, 125, 250, 500, 800, 1000 kbit/s.
constexpr uint8_t kBitRateCodeCount = 8;
uint32_t BitRateKbit(uint8_t code);

enum class ReplyMode {
    AnswerOnPoll,  // USB converter: a command's reply is sent as the answer to its result poll
    PushWhenDone,  // PCI board, slot module: the reply is pushed as soon as the command is done
};

struct FirmwareConfig {
    ReplyMode mode = ReplyMode::AnswerOnPoll;
    uint16_t firmwareVersion = 0x0105;
    // How long each command runs, by command code; a result poll meanwhile answers status 40.
    std::array<uint32_t, 256> durationMs = DefaultDurations();
    // How long the firmware waits for a node that does not answer before it gives up.
    uint32_t noAnswerMs = 20;
    uint8_t segmentSize = 244;    // data bytes per segment of a segmented SDO upload (1..244)
    size_t eventCapacity = 1024;  // events held per kind until polled; the oldest go first
    bool pushBusyAnswer = false;  // push mode: push a status-40 reply when a slow command starts
    uint8_t multiPdoLimit = 25;   // GetMultiPDOData COB-IDs per request (50 on PCI boards)

    static std::array<uint32_t, 256> DefaultDurations();
};

// A PDO as the master has it installed for a node.
struct PdoConfig {
    uint16_t number = 0;    // 1..512
    bool transmit = false;  // true: the node's transmit PDO (the master receives it)
    uint16_t cobId = 0;
    uint8_t transmissionType = 255;
    uint16_t eventTimer = 0;
    uint8_t entryCount = 0;
    std::array<uint32_t, 8> mapping{};  // CiA 301 mapping words; the first entryCount are used
    bool fromList = false;  // installed by InstallPDO_List (part of the node's configuration list)

    std::vector<uint32_t> Entries() const {
        return {mapping.begin(), mapping.begin() + entryCount};
    }
};

// What the master keeps per node of its node list.
struct NodeConfig {
    uint8_t nodeId = 0;
    uint8_t addMode = 0;
    uint16_t addValue1 = 0;  // heartbeat producer time set in the node (ms, 0 = leave it)
    uint16_t addValue2 = 0;  // heartbeat consumer time of the master (ms, 0 = not monitored)
    std::optional<uint16_t> syncCobId;  // SetSYNC_List
    std::optional<uint16_t> emcyCobId;  // SetEMCY_List
    std::vector<PdoConfig> rxPdos;      // ascending number
    std::vector<PdoConfig> txPdos;      // ascending number

    const PdoConfig* Pdo(bool transmit, uint16_t number) const;
};

struct SyncEntry {
    uint16_t cobId = 0;
    uint16_t periodMs = 0;
    uint32_t count = 0;  // SYNC messages still to send; 0 = without end
};

// An answer the host gave (0x41/0x42) to a request that the network addressed to the master.
struct MasterAnswer {
    enum class Kind { SdoRead, SdoWrite, SdoAbort, RemotePdo } kind;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint16_t cobId = 0;
    Bytes data;  // the value read, the abort code, or the PDO data
};

class CanopenFirmware {
  public:
    explicit CanopenFirmware(FirmwareConfig config = {});

    // --- interface side ---------------------------------------------------------------------
    // One request payload; returns what the interface sends at once (answers to result polls,
    // event polls and next-segment requests; in push mode also every finished command).
    std::vector<Bytes> Handle(ByteView request, uint64_t nowMs);
    // Moves virtual time on: finishes commands, sends SYNCs, PDOs and heartbeats, checks node
    // monitoring. Returns the replies pushed meanwhile (push mode only).
    std::vector<Bytes> Advance(uint64_t nowMs);

    FirmwareConfig& Config() { return config_; }
    void SetCommandDuration(uint8_t code, uint32_t ms) { config_.durationMs[code] = ms; }

    // --- the simulated network --------------------------------------------------------------
    // A node plugged into the bus; it boots (a boot-up event when the master runs). Replaces
    // any node with that id. Node ids are 1 to 127.
    SimNode& AttachNode(uint8_t id);
    SimNode& AttachNode(uint8_t id, ObjectDictionary od);
    // The node described by an EDS file, its $NODEID values resolved for `id`; nullptr when the
    // file cannot be read.
    SimNode* AttachNodeFromEds(uint8_t id, const std::string& path, std::string* error = nullptr);
    bool DetachNode(uint8_t id);
    SimNode* Node(uint8_t id);
    const SimNode* Node(uint8_t id) const;

    // The node resets itself (as after a power cycle): defaults, boot-up, pre-operational.
    bool NodeBoots(uint8_t id);
    // The node sends an EMCY message (error code, error register, five manufacturer bytes). The
    // master takes it when the node is in its node list; false otherwise.
    bool RaiseEmcy(uint8_t node, const std::array<uint8_t, 8>& emcy);
    // The producer of transmit PDO `cobId` gets new process data (unpacked into its mapped
    // objects, or kept as the PDO's data when nothing is mapped); an event-driven PDO (type
    // 254/255) is sent at once. False when no installed transmit PDO has that COB-ID.
    bool SetPdoData(uint16_t cobId, ByteView data);
    // From now on the producer's data change every `periodMs`: a counter 1, 2, 3, ... in the
    // PDO's bytes (little-endian). 0 stops it.
    bool AnimatePdo(uint16_t cobId, uint32_t periodMs);
    void SetCanStatus(const std::array<uint8_t, 4>& bytes) { canStatus_ = bytes; }
    const std::array<uint8_t, 4>& CanStatus() const { return canStatus_; }

    // Requests of other nodes to the master (it needs a node id of its own, else false).
    bool RequestMasterSdoRead(uint16_t index, uint8_t subIndex);
    bool RequestMasterSdoWrite(uint16_t index, uint8_t subIndex, ByteView data);  // 1..4 bytes
    bool RequestMasterRemotePdo(uint16_t cobId);
    bool SendMasterRxPdo(uint16_t cobId, ByteView data);  // 0..8 bytes
    std::vector<MasterAnswer> TakeMasterAnswers();

    // --- inspection -------------------------------------------------------------------------
    bool MasterInitialised() const { return initialised_; }
    uint8_t MasterNodeId() const { return masterNodeId_; }
    uint8_t BitRateCode() const { return bitRateCode_; }
    uint8_t MasterMode() const { return masterMode_; }
    std::vector<uint8_t> ListedNodes() const;
    // The node's entry in the master's node list (PDOs, SYNC and EMCY COB-IDs), or nullptr.
    const NodeConfig* Configuration(uint8_t node) const;
    std::array<SyncEntry, 5> SyncEntries() const;
    // The data last sent by PDOWrite on `cobId`.
    std::optional<Bytes> LastWrittenPdo(uint16_t cobId) const;
    // The data the master last received on transmit PDO `cobId` (nullopt: none yet).
    std::optional<Bytes> ReceivedPdo(uint16_t cobId) const;
    // Boot-up messages the master sent of its own (MasterSendBootupMsg).
    uint32_t MasterBootUpsSent() const { return masterBootUps_; }
    // Events waiting for the next event polls.
    size_t PendingEvents() const;
    uint64_t Now() const { return now_; }

  private:
    struct Running {
        uint64_t dueMs = 0;
        Bytes request;
        std::optional<Bytes> reply;
    };
    struct Upload {
        uint16_t index = 0;
        uint8_t subIndex = 0;
        Bytes data;
        size_t offset = 0;
    };
    struct Guarding {
        uint16_t guardMs = 0;
        uint8_t lifeFactor = 0;
        uint64_t nextRequest = 0;
        uint64_t lastAnswer = 0;
        bool failed = false;
    };
    struct Heartbeat {
        uint16_t consumerMs = 0;
        uint64_t nextBeat = 0;  // when the node's next heartbeat is due
        uint64_t lastBeat = 0;
        bool failed = false;
    };
    struct LastData {
        Bytes data;
        bool fresh = false;
    };
    struct SyncSlot {
        SyncEntry entry;
        uint64_t next = 0;
    };
    struct Animation {
        uint32_t periodMs = 0;
        uint64_t next = 0;
        uint32_t counter = 0;
    };
    struct PdoRuntime {  // per installed PDO, by (node, direction, number)
        Bytes rawData;
        uint64_t nextEvent = 0;
        uint32_t syncCount = 0;
        bool changed = false;
        std::optional<Bytes> pendingWrite;  // PDOWrite to be sent with the next SYNC
    };
    struct PendingMasterSdo {
        bool write = false;
        uint16_t index = 0;
        uint8_t subIndex = 0;
    };
    struct Emcy {
        std::array<uint8_t, 8> bytes{};
        bool fresh = false;
    };

    // The command loop (firmware.cpp) runs each request through its row of the command table
    // (firmware_commands.cpp), which names the handlers below.
    friend std::span<const FirmwareCommand> CommandTable();
    std::optional<uint16_t> KeyOf(ByteView request) const;
    uint32_t DurationOf(ByteView request);
    Bytes Execute(ByteView request);
    // Replies to `request` under its key.
    Bytes StatusReply(ByteView request, uint8_t status) const;
    Bytes DataReply(ByteView request, ByteView data) const;

    // Handlers of the master, its answers and the polls (firmware.cpp).
    Bytes ExecuteInitMaster(ByteView request);
    Bytes ExecuteShutdownMaster(ByteView request);
    Bytes ExecuteGetFirmwareVersion(ByteView request);
    Bytes ExecuteSetMasterMode(ByteView request);
    Bytes ExecuteGetMasterMode(ByteView request);
    Bytes ExecuteGetCanStatus(ByteView request);
    Bytes ExecuteMasterSendBootupMsg(ByteView request);
    Bytes ExecuteResponseMasterSdo(ByteView request);
    Bytes ExecuteResponseMasterPdo(ByteView request);
    Bytes AnswerEventPoll(ByteView request);
    Bytes AnswerResultPoll(ByteView request);
    // Handlers of the node list, NMT, SYNC/EMCY identifiers and SDO (firmware_network.cpp).
    Bytes ExecuteScanNode(ByteView request);
    Bytes ExecuteGetNodeList(ByteView request);
    Bytes ExecuteAddNode(ByteView request);
    Bytes ExecuteRemoveNode(ByteView request);
    Bytes ExecuteNmtGuarding(ByteView request);
    Bytes ExecuteNmtHeartbeat(ByteView request);
    Bytes ExecuteNmtChangeState(ByteView request);
    Bytes ExecuteNmtGetState(ByteView request);
    Bytes ExecuteSdoRead(ByteView request);
    Bytes ExecuteSdoWrite(ByteView request);
    Bytes ExecuteSdoAbort(ByteView request);
    Bytes ExecuteChangeSyncOrEmcyId(ByteView request);
    Bytes ExecuteGetSyncOrEmcyId(ByteView request);
    Bytes ExecuteReadLastEmcy(ByteView request);
    Bytes ExecuteSetSyncOrEmcyList(ByteView request);
    Bytes AnswerNextSegment(ByteView request);
    // Handlers of PDOs and SYNC (firmware_pdo.cpp).
    Bytes ExecuteInstallPdo(ByteView request);
    Bytes ExecuteRemovePdo(ByteView request);
    Bytes ExecuteGetPdoIds(ByteView request);
    Bytes ExecuteGetCyclicSyncInfo(ByteView request);
    Bytes ExecuteSetPdoRemotePolling(ByteView request);
    Bytes ExecuteGetMultiPdoData(ByteView request);
    Bytes ExecutePdoWrite(ByteView request);
    Bytes ExecutePdoRemote(ByteView request);
    Bytes ExecuteChangePdoId(ByteView request);
    Bytes ExecuteDynamicPdo(ByteView request);
    Bytes ExecutePdoUseEntry(ByteView request);
    Bytes ExecutePdoTxType(ByteView request);
    Bytes ExecutePdoEventTimer(ByteView request);
    Bytes ExecuteGetPdoMapInfo(ByteView request);
    Bytes ExecuteGetPdoLastData(ByteView request);
    Bytes ExecuteSendSyncMsg(ByteView request);
    // Whether the node a command waits for will stay silent.
    bool NodeSilent(ByteView request);
    bool NodeSilentOrStopped(ByteView request);
    bool CheckedNodeSilent(ByteView request);  // AddNode: only when it asks the node
    bool PdoProducerSilent(ByteView request);

    Bytes NextSegment(uint8_t node);
    void ResetMaster();
    bool NodeAnswers(uint8_t id) const;
    void QueueEvent(uint8_t flag, Bytes record);
    void Boot(uint8_t id);
    void ApplyNmt(SimNode& node, uint8_t command);
    void ReapplyConfiguration(uint8_t id);
    void AdvanceMonitoring();
    void AdvancePdos();

    // PDO helpers (firmware_pdo.cpp)
    struct PdoRef {
        uint8_t node = 0;
        PdoConfig* pdo = nullptr;
    };
    PdoRef FindPdo(uint16_t cobId, std::optional<bool> transmit);
    PdoRuntime& RuntimeOf(uint8_t node, const PdoConfig& pdo);
    void ForgetPdoRuntime(uint8_t node);
    Bytes PdoData(uint8_t node, const PdoConfig& pdo);
    void StorePdoData(uint8_t node, const PdoConfig& pdo, ByteView data);
    bool TransmitTxPdo(uint8_t node, const PdoConfig& pdo);
    void DeliverRxPdo(uint8_t node, const PdoConfig& pdo, ByteView data);
    void WritePdoToNode(uint8_t node, const PdoConfig& pdo);
    void InstallPdo(uint8_t node, PdoConfig pdo);
    void FireSync(uint16_t cobId);

    FirmwareConfig config_;
    uint64_t now_ = 0;
    std::array<std::unique_ptr<SimNode>, 128> nodes_;

    bool initialised_ = false;
    uint8_t masterNodeId_ = 0;
    uint8_t bitRateCode_ = 0;
    uint8_t masterMode_ = master_mode::kNormal;
    std::array<uint8_t, 4> canStatus_{};
    uint32_t masterBootUps_ = 0;
    std::map<uint32_t, Running> running_;  // by (command code << 16) | key
    std::map<uint8_t, NodeConfig> listed_;
    std::map<uint8_t, Upload> uploads_;
    std::map<uint8_t, Guarding> guarding_;
    std::map<uint8_t, Heartbeat> heartbeat_;
    std::array<std::optional<Emcy>, 128> lastEmcy_;
    std::map<uint16_t, LastData> lastData_;
    std::map<uint16_t, Bytes> lastWritten_;
    std::map<uint32_t, PdoRuntime> pdoRuntime_;
    std::map<uint16_t, Animation> animations_;
    std::array<SyncSlot, 5> sync_{};
    std::vector<uint16_t> remotePolled_;
    uint16_t remotePollMs_ = 0;
    uint64_t nextRemotePoll_ = 0;
    std::array<std::deque<Bytes>, 7> events_;  // by flag bit, 0x40 first
    std::deque<PendingMasterSdo> masterSdoRequests_;
    std::deque<uint16_t> masterRemoteRequests_;
    std::vector<MasterAnswer> masterAnswers_;
};

}  // namespace fieldbus::sim::canopen
