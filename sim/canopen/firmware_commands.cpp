// The command table of the firmware: every command code it knows, one row each.
#include "sim/canopen/firmware_commands.h"

#include <array>

#include "sim/canopen/firmware.h"

namespace fieldbus::sim::canopen {

namespace {

using namespace command;
using F = CanopenFirmware;

constexpr ReplyKey kNodeKey{ReplyKey::NodeId};
constexpr ReplyKey kMasterKey{ReplyKey::MasterNodeId};
constexpr ReplyKey kNetworkKey{ReplyKey::Network};
constexpr ReplyKey CobIdAt(uint8_t at) {
    return {ReplyKey::CobId, at};
}

constexpr RequestLength kAnyLength{};
constexpr RequestLength Fixed(size_t n) {
    return {.fixed = n};
}
// `fixed` bytes and `each` bytes per item of the one-byte count at `countAt`.
constexpr RequestLength Counted(size_t fixed, uint8_t countAt, uint8_t each) {
    return {.fixed = fixed, .countAt = countAt, .countWidth = 1, .each = each};
}

// SDOWriteData: n data bytes after the u16 length n at byte 5.
constexpr RequestLength kSdoWriteLength{.fixed = 7, .countAt = 5, .countWidth = 2, .each = 1};
// GetCANStatus: sent with or without its 0x00 parameter byte.
constexpr RequestLength kCanStatusLength{.fixed = 2, .alsoFixed = 1};

constexpr bool kTransmits = true;

}  // namespace

// Columns after the handler, where a row has them: `bus` (kTransmits: refused in listen-only
// mode), `ms` (default run time), and the check of the node the command waits for.
std::span<const FirmwareCommand> CommandTable() {
    // clang-format off
    static constexpr FirmwareCommand kCommands[] = {
        // code                key          length              gate              handler                         bus         ms  waits for
        {kInitMaster,          kNodeKey,    Fixed(3),           Gate::None,       &F::ExecuteInitMaster,          false,      5},
        {kShutdownMaster,      kNodeKey,    kAnyLength,         Gate::AtOnce,     &F::ExecuteShutdownMaster},
        {kGetFirmwareVersion,  kMasterKey,  Fixed(1),           Gate::Master,     &F::ExecuteGetFirmwareVersion},
        {kSetMasterMode,       kMasterKey,  Fixed(2),           Gate::Master,     &F::ExecuteSetMasterMode},
        {kGetMasterMode,       kMasterKey,  Fixed(1),           Gate::Master,     &F::ExecuteGetMasterMode},
        {kScanNode,            kNetworkKey, Fixed(3),           Gate::Master,     &F::ExecuteScanNode,            false,      20},
        {kGetNodeList,         kNetworkKey, Fixed(1),           Gate::Master,     &F::ExecuteGetNodeList},
        {kAddNode,             kNodeKey,    Fixed(7),           Gate::Node,       &F::ExecuteAddNode,             false,      10, &F::CheckedNodeSilent},
        {kRemoveNode,          kNodeKey,    Fixed(2),           Gate::ListedNode, &F::ExecuteRemoveNode},
        {kNmtGuarding,         kNodeKey,    Fixed(5),           Gate::ListedNode, &F::ExecuteNmtGuarding,         kTransmits},
        {kNmtHeartbeat,        kNodeKey,    Fixed(6),           Gate::ListedNode, &F::ExecuteNmtHeartbeat,        kTransmits},
        {kNmtChangeState,      kNodeKey,    Fixed(3),           Gate::Master,     &F::ExecuteNmtChangeState,      kTransmits},
        {kNmtGetState,         kNodeKey,    Fixed(2),           Gate::Node,       &F::ExecuteNmtGetState,         kTransmits, 0,  &F::NodeSilent},
        {kSdoRead,             kNodeKey,    Fixed(5),           Gate::Node,       &F::ExecuteSdoRead,             kTransmits, 2,  &F::NodeSilentOrStopped},
        {kSdoWrite,            kNodeKey,    kSdoWriteLength,    Gate::Node,       &F::ExecuteSdoWrite,            kTransmits, 2,  &F::NodeSilentOrStopped},
        {kSdoAbort,            kNodeKey,    Fixed(9),           Gate::Node,       &F::ExecuteSdoAbort,            kTransmits},
        {kInstallPdo,          kNodeKey,    Fixed(7),           Gate::ListedNode, &F::ExecuteInstallPdo,          false,      2},
        {kRemovePdo,           kNodeKey,    Fixed(5),           Gate::ListedNode, &F::ExecuteRemovePdo},
        {kGetRxPdoIds,         kNodeKey,    Fixed(2),           Gate::ListedNode, &F::ExecuteGetPdoIds},
        {kGetTxPdoIds,         kNodeKey,    Fixed(2),           Gate::ListedNode, &F::ExecuteGetPdoIds},
        {kChangeSyncId,        kNodeKey,    Fixed(4),           Gate::Node,       &F::ExecuteChangeSyncOrEmcyId,  kTransmits, 0,  &F::NodeSilentOrStopped},
        {kChangeEmcyId,        kNodeKey,    Fixed(4),           Gate::Node,       &F::ExecuteChangeSyncOrEmcyId,  kTransmits, 0,  &F::NodeSilentOrStopped},
        {kGetSyncId,           kNodeKey,    Fixed(2),           Gate::Node,       &F::ExecuteGetSyncOrEmcyId},
        {kGetEmcyId,           kNodeKey,    Fixed(2),           Gate::Node,       &F::ExecuteGetSyncOrEmcyId},
        {kReadLastEmcy,        kNodeKey,    Fixed(2),           Gate::Node,       &F::ExecuteReadLastEmcy},
        {kInstallPdoList,      kNodeKey,    Counted(11, 10, 4), Gate::ListedNode, &F::ExecuteInstallPdo,          false,      2},
        {kRemovePdoList,       kNodeKey,    Fixed(5),           Gate::ListedNode, &F::ExecuteRemovePdo},
        {kSetSyncList,         kNodeKey,    Fixed(4),           Gate::ListedNode, &F::ExecuteSetSyncOrEmcyList},
        {kSetEmcyList,         kNodeKey,    Fixed(4),           Gate::ListedNode, &F::ExecuteSetSyncOrEmcyList},
        {kGetCyclicSyncInfo,   kNetworkKey, Fixed(1),           Gate::Master,     &F::ExecuteGetCyclicSyncInfo},
        {kNextSegment,         kNodeKey,    Fixed(2),           Gate::AtOnce,     &F::AnswerNextSegment},
        {kSetPdoRemotePolling, kNetworkKey, Counted(4, 1, 2),   Gate::Master,     &F::ExecuteSetPdoRemotePolling, kTransmits},
        {kGetMultiPdoData,     kNetworkKey, Counted(2, 1, 2),   Gate::Master,     &F::ExecuteGetMultiPdoData},
        {kGetCanStatus,        kMasterKey,  kCanStatusLength,   Gate::Master,     &F::ExecuteGetCanStatus},
        {kPdoWrite,            CobIdAt(1),  Counted(5, 4, 1),   Gate::Master,     &F::ExecutePdoWrite,            kTransmits},
        {kPdoRemote,           CobIdAt(1),  Fixed(3),           Gate::Master,     &F::ExecutePdoRemote,           kTransmits, 0,  &F::PdoProducerSilent},
        // keyed by the new COB-ID
        {kChangePdoId,         CobIdAt(3),  Fixed(5),           Gate::Master,     &F::ExecuteChangePdoId},
        // node id first, then the COB-ID
        {kDynamicPdo,          CobIdAt(2),  Fixed(10),          Gate::Master,     &F::ExecuteDynamicPdo},
        {kPdoUseEntry,         CobIdAt(1),  Fixed(4),           Gate::Master,     &F::ExecutePdoUseEntry},
        {kPdoTxType,           CobIdAt(1),  Fixed(4),           Gate::Master,     &F::ExecutePdoTxType},
        {kPdoEventTimer,       CobIdAt(1),  Fixed(5),           Gate::Master,     &F::ExecutePdoEventTimer},
        {kGetPdoMapInfo,       CobIdAt(1),  Fixed(3),           Gate::Master,     &F::ExecuteGetPdoMapInfo},
        {kGetPdoLastData,      CobIdAt(1),  Fixed(3),           Gate::Master,     &F::ExecuteGetPdoLastData},
        {kSendSyncMsg,         CobIdAt(1),  Fixed(9),           Gate::Master,     &F::ExecuteSendSyncMsg,         kTransmits},
        {kEventPoll,           kNetworkKey, kAnyLength,         Gate::AtOnce,     &F::AnswerEventPoll},
        {kResponseMasterSdo,   kNetworkKey, Fixed(9),           Gate::Master,     &F::ExecuteResponseMasterSdo},
        {kResponseMasterPdo,   kNetworkKey, Counted(4, 3, 1),   Gate::Master,     &F::ExecuteResponseMasterPdo},
        {kMasterSendBootupMsg, kMasterKey,  Fixed(1),           Gate::Master,     &F::ExecuteMasterSendBootupMsg, kTransmits},
        // the polled command's code and key, checked by the handler
        {kResultPoll,          kNetworkKey, kAnyLength,         Gate::AtOnce,     &F::AnswerResultPoll},
    };
    // clang-format on
    return kCommands;
}

const FirmwareCommand* FindCommand(uint8_t code) {
    static const std::array<const FirmwareCommand*, 256> kByCode = [] {
        std::array<const FirmwareCommand*, 256> byCode{};
        for (const FirmwareCommand& command : CommandTable()) byCode[command.code] = &command;
        return byCode;
    }();
    return kByCode[code];
}

bool LengthFits(const RequestLength& length, ByteView request) {
    if (length.fixed == 0) return true;
    if (length.alsoFixed != 0 && request.size() == length.alsoFixed) return true;
    size_t expected = length.fixed;
    if (length.countWidth != 0) {
        if (request.size() < size_t{length.countAt} + length.countWidth) return false;
        const size_t count =
            length.countWidth == 2 ? Le16(request, length.countAt) : request[length.countAt];
        expected += count * length.each;
    }
    return request.size() == expected;
}

std::array<uint32_t, 256> FirmwareConfig::DefaultDurations() {
    std::array<uint32_t, 256> durations{};
    for (const FirmwareCommand& command : CommandTable())
        durations[command.code] = command.defaultMs;
    return durations;
}

}  // namespace fieldbus::sim::canopen
