// The CANopen family's bad-argument sweep: the shared rows, and the four phases that run them
// (before InitMaster, initialised, initialised without a node id of its own, after
// ShutdownMaster). See canopen_sweep.h.
#include "tests/sweep/canopen_sweep.h"

#include <string>

#include "CanopenResults.h"
#include "tests/sweep/export_list.h"

namespace canopen_sweep {

// Only its address matters: the Install rows pass it as a valid, non-null callback, so a refusal
// in such a row comes from the state or number of the interface and not from the pointer.
void FIELDBUS_CALL NoCallback() {}

std::string EdsFile(const char* name) {
    // FIELDBUS_EDS_DATA is a directory given at build time without a trailing slash, so the
    // separator is added here. A file that does not exist is not noticed here, which the row for a
    // missing file relies on.
    return std::string(FIELDBUS_EDS_DATA) + "/" + name;
}

uint16_t FailedLoad(const CanopenApi& a, uint8_t no, uint8_t node, const void* path) {
    // The first call is the one under test. Its result is kept and handed back to the row, which
    // compares it with the documented one.
    const uint16_t first = a.EDS_Load(no, node, path, 0, 0, 1);
    // The null path tells a repeated result from a new load. A fresh load with it would give
    // RES_INVALID_ARGUMENT (see EdsRows), so getting RES_EDS_FILE twice shows that the second call
    // only collected the waiting result. Without this call the result would still be waiting and
    // the next EDS row would receive it instead of its own.
    EXPECT_EQ(a.EDS_Load(no, kNode, nullptr, 0, 0, 1), first) << "the waiting result";
    return first;
}

namespace {

using canopen_suite::CanopenSuite;
using canopen_suite::WaitFor;

// The COB-ID used wherever a row needs an acceptable one, 385 in decimal. It has to stay below the
// values in kTooLargeCobIds, or rows that expect another result would be refused for their COB-ID
// first.
constexpr uint16_t kCobId = 0x181;
// 128 is the first value above the CANopen node range of 1 to 127, and 255 is the largest a
// uint8_t holds, so both ends of the refused range are covered.
constexpr uint8_t kTooLargeNodes[] = {128, 255};
// 2047 (0x7FF) still fits an 11-bit CAN identifier, yet it is expected to be refused, so the range
// check is stricter than the identifier's width. 0xFFFF is the largest value of the parameter's
// type.
constexpr uint16_t kTooLargeCobIds[] = {2047, 0xFFFF};

// Every shared operation that names an interface, with arguments that are right for node kNode
// of an initialised interface.
const std::vector<InterfaceCall>& SharedInterfaceCalls() {
    // Because the arguments are right, the interface itself is the only reason left for a refusal.
    // InterfaceCalls() reuses the table for refused numbers, for the unused interface and for the
    // phases without a master, with a different expected result each time. The entry names become
    // row names and so also count for EveryExportHasARow. The table is built on first use and
    // shared afterwards, so callers must copy it before adding to it.
    static const std::vector<InterfaceCall> calls = {
        {"SetMasterMode", SWEEP_CALL(a.SetMasterMode(no, 0, 1))},
        {"GetMasterMode", SWEEP_CALL(a.GetMasterMode(no, &o.byte, 1))},
        {"GetFirmwareVersion", SWEEP_CALL(a.GetFirmwareVersion(no, &o.word, 1))},
        {"AddNode", SWEEP_CALL(a.AddNode(no, kNode, 0, 0, 0, 1))},
        {"RemoveNode", SWEEP_CALL(a.RemoveNode(no, kNode, 1))},
        {"ScanNode", SWEEP_CALL(a.ScanNode(no, 1, 127, o.data, 1))},
        {"GetNodeList", SWEEP_CALL(a.GetNodeList(no, o.data, 1))},
        {"NMTChangeState", SWEEP_CALL(a.NMTChangeState(no, kNode, 1, 1))},
        {"NMTGetState", SWEEP_CALL(a.NMTGetState(no, kNode, &o.byte, 1))},
        {"NMTGuarding", SWEEP_CALL(a.NMTGuarding(no, kNode, 100, 3, 1))},
        {"NMTHeartbeat", SWEEP_CALL(a.NMTHeartbeat(no, kNode, 100, 0, 1))},
        {"SDOReadData", SWEEP_CALL(a.SDOReadData(no, kNode, 0x1018, 4, &o.dword, o.data, 1))},
        {"SDOReadFile", SWEEP_CALL(a.SDOReadFile(no, kNode, 0x1018, 4, 0, 16, &o.dword, o.data))},
        {"SDOWriteData",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 1, o.data, &o.word, o.all, 1))},
        {"SDOAbortTransmit", SWEEP_CALL(a.SDOAbortTransmit(no, kNode, 0x1018, 4, 0x08000000, 1))},
        {"PDOWrite", SWEEP_CALL(a.PDOWrite(no, kCobId, 0, 1, o.data, 1))},
        {"PDORemote", SWEEP_CALL(a.PDORemote(no, kCobId, &o.byte, o.data, 1))},
        {"SetPDORemotePolling", SWEEP_CALL(a.SetPDORemotePolling(no, 1, o.words, 100, 1))},
        {"GetPDOLastData", SWEEP_CALL(a.GetPDOLastData(no, kCobId, &o.byte, &o.byte2, o.data, 1))},
        {"GetMultiPDOData",
         SWEEP_CALL(a.GetMultiPDOData(no, 1, o.words, o.flags, o.lengths, o.all, 1))},
        {"GetRxPDOID", SWEEP_CALL(a.GetRxPDOID(no, kNode, &o.byte, o.words, 1))},
        {"GetTxPDOID", SWEEP_CALL(a.GetTxPDOID(no, kNode, &o.byte, o.words, 1))},
        {"InstallPDO", SWEEP_CALL(a.InstallPDO(no, kNode, kCobId, 1, 1, 1))},
        {"DynamicPDO", SWEEP_CALL(a.DynamicPDO(no, kNode, kCobId, 1, 1, 0x60000108, 1))},
        {"RemovePDO", SWEEP_CALL(a.RemovePDO(no, kNode, 1, 1, 1))},
        {"ChangePDOID", SWEEP_CALL(a.ChangePDOID(no, kCobId, 0x182, 1))},
        {"GetPDOMapInfo", SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, &o.byte, &o.byte2,
                                                     &o.word2, &o.byte3, o.dwords, 1))},
        {"InstallPDO_List",
         SWEEP_CALL(a.InstallPDO_List(no, kNode, kCobId, 1, 1, 255, 0, 1, o.dwords, 1))},
        {"RemovePDO_List", SWEEP_CALL(a.RemovePDO_List(no, kNode, 1, 1, 1))},
        {"PDOUseEntry", SWEEP_CALL(a.PDOUseEntry(no, kCobId, 1, 1))},
        {"PDOTxType", SWEEP_CALL(a.PDOTxType(no, kCobId, 255, 1))},
        {"PDOEventTimer", SWEEP_CALL(a.PDOEventTimer(no, kCobId, 100, 1))},
        {"ChangeSYNCID", SWEEP_CALL(a.ChangeSYNCID(no, kNode, 0x80, 1))},
        {"SetSYNC_List", SWEEP_CALL(a.SetSYNC_List(no, kNode, 0x80, 1))},
        {"GetSYNCID", SWEEP_CALL(a.GetSYNCID(no, kNode, &o.word, 1))},
        {"SendSYNCMsg", SWEEP_CALL(a.SendSYNCMsg(no, 0x80, 100, 0, 1))},
        {"GetCyclicSYNCInfo", SWEEP_CALL(a.GetCyclicSYNCInfo(no, o.words, o.words2, o.dwords, 1))},
        {"ChangeEMCYID", SWEEP_CALL(a.ChangeEMCYID(no, kNode, 0x85, 1))},
        {"SetEMCY_List", SWEEP_CALL(a.SetEMCY_List(no, kNode, 0x85, 1))},
        {"GetEMCYID", SWEEP_CALL(a.GetEMCYID(no, kNode, &o.word, 1))},
        {"ReadLastEMCY", SWEEP_CALL(a.ReadLastEMCY(no, kNode, &o.byte, o.data, 1))},
        {"InstallEMCYISR", SWEEP_CALL(a.InstallEMCYISR(no, &NoCallback))},
        {"RemoveEMCYISR", SWEEP_CALL(a.RemoveEMCYISR(no))},
        {"InstallNMTErrISR", SWEEP_CALL(a.InstallNMTErrISR(no, &NoCallback))},
        {"RemoveNMTErrISR", SWEEP_CALL(a.RemoveNMTErrISR(no))},
        {"InstallReadSDOISR", SWEEP_CALL(a.InstallReadSDOISR(no, &NoCallback))},
        {"RemoveReadSDOISR", SWEEP_CALL(a.RemoveReadSDOISR(no))},
        {"InstallWriteSDOISR", SWEEP_CALL(a.InstallWriteSDOISR(no, &NoCallback))},
        {"RemoveWriteSDOISR", SWEEP_CALL(a.RemoveWriteSDOISR(no))},
        {"InstallRxPDOISR", SWEEP_CALL(a.InstallRxPDOISR(no, &NoCallback))},
        {"RemoveRxPDOISR", SWEEP_CALL(a.RemoveRxPDOISR(no))},
        {"InstallRemotePDOISR", SWEEP_CALL(a.InstallRemotePDOISR(no, &NoCallback))},
        {"RemoveRemotePDOISR", SWEEP_CALL(a.RemoveRemotePDOISR(no))},
        {"ResponseMasterSDO", SWEEP_CALL(a.ResponseMasterSDO(no, 0, 0x2000, 0, 1, o.data))},
        {"ResponseMasterPDO", SWEEP_CALL(a.ResponseMasterPDO(no, kCobId, 1, o.data))},
    };
    return calls;
}

// The event getters name no interface: null outputs, and empty rings, in every phase.
const std::vector<Row>& EventGetterRows() {
    // These rows ignore the interface number they are given. Each null row passes exactly one null
    // pointer and valid ones for the rest, so that pointer alone explains RES_INVALID_ARGUMENT.
    // The rows with no event expect RES_NO_DATA, which holds only while nothing in the sweep
    // causes an event; a new row that does so would break them.
    static const std::vector<Row> rows = {
        {"GetEMCYData without InterfaceNo", SWEEP_CALL(a.GetEMCYData(nullptr, &o.byte2, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetEMCYData without NodeId", SWEEP_CALL(a.GetEMCYData(&o.byte, nullptr, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetEMCYData without EmcyData", SWEEP_CALL(a.GetEMCYData(&o.byte, &o.byte2, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetEMCYData with no event", SWEEP_CALL(a.GetEMCYData(&o.byte, &o.byte2, o.data)),
         RES_NO_DATA},
        {"GetNMTError without InterfaceNo", SWEEP_CALL(a.GetNMTError(nullptr, &o.byte2, &o.byte3)),
         RES_INVALID_ARGUMENT},
        {"GetNMTError without NodeId", SWEEP_CALL(a.GetNMTError(&o.byte, nullptr, &o.byte3)),
         RES_INVALID_ARGUMENT},
        {"GetNMTError without ErrCode", SWEEP_CALL(a.GetNMTError(&o.byte, &o.byte2, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetNMTError with no event", SWEEP_CALL(a.GetNMTError(&o.byte, &o.byte2, &o.byte3)),
         RES_NO_DATA},
        {"GetMasterReadSDOEvent without InterfaceNo",
         SWEEP_CALL(a.GetMasterReadSDOEvent(nullptr, &o.word, &o.byte2)), RES_INVALID_ARGUMENT},
        {"GetMasterReadSDOEvent without Index",
         SWEEP_CALL(a.GetMasterReadSDOEvent(&o.byte, nullptr, &o.byte2)), RES_INVALID_ARGUMENT},
        {"GetMasterReadSDOEvent without SubIndex",
         SWEEP_CALL(a.GetMasterReadSDOEvent(&o.byte, &o.word, nullptr)), RES_INVALID_ARGUMENT},
        {"GetMasterReadSDOEvent with no event",
         SWEEP_CALL(a.GetMasterReadSDOEvent(&o.byte, &o.word, &o.byte2)), RES_NO_DATA},
        {"GetMasterWriteSDOEvent without InterfaceNo",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(nullptr, &o.word, &o.byte2, &o.byte3, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterWriteSDOEvent without Index",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(&o.byte, nullptr, &o.byte2, &o.byte3, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterWriteSDOEvent without SubIndex",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(&o.byte, &o.word, nullptr, &o.byte3, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterWriteSDOEvent without DataLen",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(&o.byte, &o.word, &o.byte2, nullptr, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterWriteSDOEvent without Data",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(&o.byte, &o.word, &o.byte2, &o.byte3, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetMasterWriteSDOEvent with no event",
         SWEEP_CALL(a.GetMasterWriteSDOEvent(&o.byte, &o.word, &o.byte2, &o.byte3, o.data)),
         RES_NO_DATA},
        {"GetMasterRemotePDOEvent without InterfaceNo",
         SWEEP_CALL(a.GetMasterRemotePDOEvent(nullptr, &o.word)), RES_INVALID_ARGUMENT},
        {"GetMasterRemotePDOEvent without CobId",
         SWEEP_CALL(a.GetMasterRemotePDOEvent(&o.byte, nullptr)), RES_INVALID_ARGUMENT},
        {"GetMasterRemotePDOEvent with no event",
         SWEEP_CALL(a.GetMasterRemotePDOEvent(&o.byte, &o.word)), RES_NO_DATA},
        {"GetMasterRxPDOEvent without InterfaceNo",
         SWEEP_CALL(a.GetMasterRxPDOEvent(nullptr, &o.word, &o.byte2, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterRxPDOEvent without CobId",
         SWEEP_CALL(a.GetMasterRxPDOEvent(&o.byte, nullptr, &o.byte2, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterRxPDOEvent without DataLen",
         SWEEP_CALL(a.GetMasterRxPDOEvent(&o.byte, &o.word, nullptr, o.data)),
         RES_INVALID_ARGUMENT},
        {"GetMasterRxPDOEvent without Data",
         SWEEP_CALL(a.GetMasterRxPDOEvent(&o.byte, &o.word, &o.byte2, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetMasterRxPDOEvent with no event",
         SWEEP_CALL(a.GetMasterRxPDOEvent(&o.byte, &o.word, &o.byte2, o.data)), RES_NO_DATA},
    };
    return rows;
}

// Operations whose node id is a wait key, called with node `node`.
using NodeCall = std::function<uint16_t(const CanopenApi&, uint8_t no, Outputs&, uint8_t node)>;
// Like SWEEP_CALL, but with the node as a fourth parameter, so one entry can be run with several
// node ids. The lambda captures nothing: the expression may use only its parameters, constants and
// statics.
#define SWEEP_NODE_CALL(expression)                                                  \
    [](const CanopenApi& a, uint8_t no, Outputs& o [[maybe_unused]], uint8_t node) { \
        return static_cast<uint16_t>(expression);                                    \
    }
const std::vector<std::pair<const char*, NodeCall>>& NodeKeyedCalls() {
    // InitialisedRows() combines each entry with each value in kTooLargeNodes, so these 23 calls
    // give 46 rows. All arguments other than the node are right, which leaves the node as the one
    // reason for RES_OUT_OF_RANGE.
    static const std::vector<std::pair<const char*, NodeCall>> calls = {
        {"AddNode", SWEEP_NODE_CALL(a.AddNode(no, node, 0, 0, 0, 1))},
        {"RemoveNode", SWEEP_NODE_CALL(a.RemoveNode(no, node, 1))},
        {"NMTChangeState", SWEEP_NODE_CALL(a.NMTChangeState(no, node, 1, 1))},
        {"NMTGetState", SWEEP_NODE_CALL(a.NMTGetState(no, node, &o.byte, 1))},
        {"NMTGuarding", SWEEP_NODE_CALL(a.NMTGuarding(no, node, 100, 3, 1))},
        {"NMTHeartbeat", SWEEP_NODE_CALL(a.NMTHeartbeat(no, node, 100, 0, 1))},
        {"SDOReadData", SWEEP_NODE_CALL(a.SDOReadData(no, node, 0x1018, 4, &o.dword, o.data, 1))},
        {"SDOReadFile",
         SWEEP_NODE_CALL(a.SDOReadFile(no, node, 0x1018, 4, 0, 16, &o.dword, o.data))},
        {"SDOWriteData",
         SWEEP_NODE_CALL(a.SDOWriteData(no, node, 0x2000, 0, 1, o.data, &o.word, o.all, 1))},
        {"SDOAbortTransmit",
         SWEEP_NODE_CALL(a.SDOAbortTransmit(no, node, 0x1018, 4, 0x08000000, 1))},
        {"GetRxPDOID", SWEEP_NODE_CALL(a.GetRxPDOID(no, node, &o.byte, o.words, 1))},
        {"GetTxPDOID", SWEEP_NODE_CALL(a.GetTxPDOID(no, node, &o.byte, o.words, 1))},
        {"InstallPDO", SWEEP_NODE_CALL(a.InstallPDO(no, node, kCobId, 1, 1, 1))},
        {"RemovePDO", SWEEP_NODE_CALL(a.RemovePDO(no, node, 1, 1, 1))},
        {"InstallPDO_List",
         SWEEP_NODE_CALL(a.InstallPDO_List(no, node, kCobId, 1, 1, 255, 0, 1, o.dwords, 1))},
        {"RemovePDO_List", SWEEP_NODE_CALL(a.RemovePDO_List(no, node, 1, 1, 1))},
        {"ChangeSYNCID", SWEEP_NODE_CALL(a.ChangeSYNCID(no, node, 0x80, 1))},
        {"SetSYNC_List", SWEEP_NODE_CALL(a.SetSYNC_List(no, node, 0x80, 1))},
        {"GetSYNCID", SWEEP_NODE_CALL(a.GetSYNCID(no, node, &o.word, 1))},
        {"ChangeEMCYID", SWEEP_NODE_CALL(a.ChangeEMCYID(no, node, 0x85, 1))},
        {"SetEMCY_List", SWEEP_NODE_CALL(a.SetEMCY_List(no, node, 0x85, 1))},
        {"GetEMCYID", SWEEP_NODE_CALL(a.GetEMCYID(no, node, &o.word, 1))},
        {"ReadLastEMCY", SWEEP_NODE_CALL(a.ReadLastEMCY(no, node, &o.byte, o.data, 1))},
    };
    return calls;
}

// Operations whose COB-ID is a wait key, called with COB-ID `cob`.
using CobIdCall = std::function<uint16_t(const CanopenApi&, uint8_t no, Outputs&, uint16_t cob)>;
// The swept parameter is a uint16_t here: a value such as 2047 would be cut to 255 in the uint8_t
// used for nodes.
#define SWEEP_COB_CALL(expression)                                                   \
    [](const CanopenApi& a, uint8_t no, Outputs& o [[maybe_unused]], uint16_t cob) { \
        return static_cast<uint16_t>(expression);                                    \
    }
const std::vector<std::pair<const char*, CobIdCall>>& CobIdKeyedCalls() {
    // Combined with kTooLargeCobIds in InitialisedRows(), so 10 calls give 20 rows. ChangePDOID
    // takes two COB-IDs; the old one stays at the valid kCobId, so a refusal can only come from
    // the new one.
    static const std::vector<std::pair<const char*, CobIdCall>> calls = {
        {"PDOWrite", SWEEP_COB_CALL(a.PDOWrite(no, cob, 0, 1, o.data, 1))},
        {"PDORemote", SWEEP_COB_CALL(a.PDORemote(no, cob, &o.byte, o.data, 1))},
        {"GetPDOLastData", SWEEP_COB_CALL(a.GetPDOLastData(no, cob, &o.byte, &o.byte2, o.data, 1))},
        {"DynamicPDO", SWEEP_COB_CALL(a.DynamicPDO(no, kNode, cob, 1, 1, 0x60000108, 1))},
        {"ChangePDOID (new COB-ID)", SWEEP_COB_CALL(a.ChangePDOID(no, kCobId, cob, 1))},
        {"GetPDOMapInfo", SWEEP_COB_CALL(a.GetPDOMapInfo(no, cob, &o.word, &o.byte, &o.byte2,
                                                         &o.word2, &o.byte3, o.dwords, 1))},
        {"PDOUseEntry", SWEEP_COB_CALL(a.PDOUseEntry(no, cob, 1, 1))},
        {"PDOTxType", SWEEP_COB_CALL(a.PDOTxType(no, cob, 255, 1))},
        {"PDOEventTimer", SWEEP_COB_CALL(a.PDOEventTimer(no, cob, 100, 1))},
        {"SendSYNCMsg", SWEEP_COB_CALL(a.SendSYNCMsg(no, cob, 100, 0, 1))},
    };
    return calls;
}

// Variable parts beyond what the protocol carries: RES_INVALID_LENGTH, nothing sent.
const std::vector<Row>& LengthRows() {
    // Several operations are tried with the first length past their limit and again with the
    // largest value of the parameter's type. The large ones also claim more than Outputs holds:
    // 255 COB-IDs against words[128], 255 entries against dwords[64], 0xFFFFFFFF bytes against
    // data[1024]. The length must therefore be refused before any data is read. With 0xFFFFFFFF, a
    // size computed in 32 bits would wrap as well: adding 8 gives 7, which looks acceptable.
    static const std::vector<Row> rows = {
        {"SDOWriteData of 249 bytes",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 249, o.data, &o.word, o.all, 1)),
         RES_INVALID_LENGTH},
        {"SDOWriteData of 4 GiB",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 0xFFFFFFFF, o.data, &o.word, o.all, 1)),
         RES_INVALID_LENGTH},
        {"PDOWrite of 9 bytes", SWEEP_CALL(a.PDOWrite(no, kCobId, 0, 9, o.data, 1)),
         RES_INVALID_LENGTH},
        {"PDOWrite of 255 bytes", SWEEP_CALL(a.PDOWrite(no, kCobId, 0, 255, o.data, 1)),
         RES_INVALID_LENGTH},
        {"SetPDORemotePolling of 126 COB-IDs",
         SWEEP_CALL(a.SetPDORemotePolling(no, 126, o.words, 100, 1)), RES_INVALID_LENGTH},
        {"SetPDORemotePolling of 255 COB-IDs",
         SWEEP_CALL(a.SetPDORemotePolling(no, 255, o.words, 100, 1)), RES_INVALID_LENGTH},
        {"InstallPDO_List of 9 entries",
         SWEEP_CALL(a.InstallPDO_List(no, kNode, kCobId, 1, 1, 255, 0, 9, o.dwords, 1)),
         RES_INVALID_LENGTH},
        {"InstallPDO_List of 255 entries",
         SWEEP_CALL(a.InstallPDO_List(no, kNode, kCobId, 1, 1, 255, 0, 255, o.dwords, 1)),
         RES_INVALID_LENGTH},
        {"ResponseMasterSDO read answer of 0 bytes",
         SWEEP_CALL(a.ResponseMasterSDO(no, 0, 0x2000, 0, 0, o.data)), RES_INVALID_LENGTH},
        {"ResponseMasterSDO read answer of 5 bytes",
         SWEEP_CALL(a.ResponseMasterSDO(no, 0, 0x2000, 0, 5, o.data)), RES_INVALID_LENGTH},
        {"ResponseMasterPDO of 9 bytes", SWEEP_CALL(a.ResponseMasterPDO(no, kCobId, 9, o.data)),
         RES_INVALID_LENGTH},
        {"ResponseMasterPDO of 255 bytes", SWEEP_CALL(a.ResponseMasterPDO(no, kCobId, 255, o.data)),
         RES_INVALID_LENGTH},
    };
    return rows;
}

// A pointer the operation needs is null: RES_INVALID_ARGUMENT, nothing sent.
const std::vector<Row>& NullPointerRows() {
    // The rows leave out the expected result, which aggregate initialisation then sets to 0.
    // InitialisedRows() takes only the name and call from here and supplies RES_INVALID_ARGUMENT,
    // so this table must not be passed to a Run function directly. Each row has a single null
    // pointer, so each pointer's check is tested separately.
    static const std::vector<Row> rows = {
        {"GetMasterMode without Mode", SWEEP_CALL(a.GetMasterMode(no, nullptr, 1))},
        {"GetFirmwareVersion without Version", SWEEP_CALL(a.GetFirmwareVersion(no, nullptr, 1))},
        {"ScanNode without NodeList", SWEEP_CALL(a.ScanNode(no, 1, 127, nullptr, 1))},
        {"GetNodeList without NodeList", SWEEP_CALL(a.GetNodeList(no, nullptr, 1))},
        {"NMTGetState without State", SWEEP_CALL(a.NMTGetState(no, kNode, nullptr, 1))},
        {"SDOReadData without DataLen",
         SWEEP_CALL(a.SDOReadData(no, kNode, 0x1018, 4, nullptr, o.data, 1))},
        {"SDOReadData without Data",
         SWEEP_CALL(a.SDOReadData(no, kNode, 0x1018, 4, &o.dword, nullptr, 1))},
        {"SDOReadFile without ReadLen",
         SWEEP_CALL(a.SDOReadFile(no, kNode, 0x1018, 4, 0, 16, nullptr, o.data))},
        {"SDOReadFile without Data",
         SWEEP_CALL(a.SDOReadFile(no, kNode, 0x1018, 4, 0, 16, &o.dword, nullptr))},
        {"SDOWriteData without Data",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 1, nullptr, &o.word, o.all, 1))},
        {"SDOWriteData without RespLen",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 1, o.data, nullptr, o.all, 1))},
        {"SDOWriteData without RespData",
         SWEEP_CALL(a.SDOWriteData(no, kNode, 0x2000, 0, 1, o.data, &o.word, nullptr, 1))},
        {"PDOWrite without Data", SWEEP_CALL(a.PDOWrite(no, kCobId, 0, 1, nullptr, 1))},
        {"PDORemote without DataLen", SWEEP_CALL(a.PDORemote(no, kCobId, nullptr, o.data, 1))},
        {"PDORemote without Data", SWEEP_CALL(a.PDORemote(no, kCobId, &o.byte, nullptr, 1))},
        {"SetPDORemotePolling without CobIdList",
         SWEEP_CALL(a.SetPDORemotePolling(no, 1, nullptr, 100, 1))},
        {"GetPDOLastData without IsNew",
         SWEEP_CALL(a.GetPDOLastData(no, kCobId, nullptr, &o.byte2, o.data, 1))},
        {"GetPDOLastData without DataLen",
         SWEEP_CALL(a.GetPDOLastData(no, kCobId, &o.byte, nullptr, o.data, 1))},
        {"GetPDOLastData without Data",
         SWEEP_CALL(a.GetPDOLastData(no, kCobId, &o.byte, &o.byte2, nullptr, 1))},
        {"GetMultiPDOData without CobIdList",
         SWEEP_CALL(a.GetMultiPDOData(no, 1, nullptr, o.flags, o.lengths, o.all, 1))},
        {"GetMultiPDOData without IsNewList",
         SWEEP_CALL(a.GetMultiPDOData(no, 1, o.words, nullptr, o.lengths, o.all, 1))},
        {"GetMultiPDOData without DataLenList",
         SWEEP_CALL(a.GetMultiPDOData(no, 1, o.words, o.flags, nullptr, o.all, 1))},
        {"GetMultiPDOData without DataAll",
         SWEEP_CALL(a.GetMultiPDOData(no, 1, o.words, o.flags, o.lengths, nullptr, 1))},
        {"GetRxPDOID without Count", SWEEP_CALL(a.GetRxPDOID(no, kNode, nullptr, o.words, 1))},
        {"GetRxPDOID without CobIdList", SWEEP_CALL(a.GetRxPDOID(no, kNode, &o.byte, nullptr, 1))},
        {"GetTxPDOID without Count", SWEEP_CALL(a.GetTxPDOID(no, kNode, nullptr, o.words, 1))},
        {"GetTxPDOID without CobIdList", SWEEP_CALL(a.GetTxPDOID(no, kNode, &o.byte, nullptr, 1))},
        {"GetPDOMapInfo without MapWord1",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, nullptr, &o.byte, &o.byte2, &o.word2, &o.byte3,
                                    o.dwords, 1))},
        {"GetPDOMapInfo without MapByte1",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, nullptr, &o.byte2, &o.word2, &o.byte3,
                                    o.dwords, 1))},
        {"GetPDOMapInfo without MapByte2",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, &o.byte, nullptr, &o.word2, &o.byte3,
                                    o.dwords, 1))},
        {"GetPDOMapInfo without MapWord2",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, &o.byte, &o.byte2, nullptr, &o.byte3,
                                    o.dwords, 1))},
        {"GetPDOMapInfo without EntryCount",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, &o.byte, &o.byte2, &o.word2, nullptr,
                                    o.dwords, 1))},
        {"GetPDOMapInfo without EntryList",
         SWEEP_CALL(a.GetPDOMapInfo(no, kCobId, &o.word, &o.byte, &o.byte2, &o.word2, &o.byte3,
                                    nullptr, 1))},
        {"InstallPDO_List without EntryList",
         SWEEP_CALL(a.InstallPDO_List(no, kNode, kCobId, 1, 1, 255, 0, 1, nullptr, 1))},
        {"GetSYNCID without CobId", SWEEP_CALL(a.GetSYNCID(no, kNode, nullptr, 1))},
        {"GetEMCYID without CobId", SWEEP_CALL(a.GetEMCYID(no, kNode, nullptr, 1))},
        {"GetCyclicSYNCInfo without CobIdList",
         SWEEP_CALL(a.GetCyclicSYNCInfo(no, nullptr, o.words2, o.dwords, 1))},
        {"GetCyclicSYNCInfo without PeriodList",
         SWEEP_CALL(a.GetCyclicSYNCInfo(no, o.words, nullptr, o.dwords, 1))},
        {"GetCyclicSYNCInfo without SyncCountList",
         SWEEP_CALL(a.GetCyclicSYNCInfo(no, o.words, o.words2, nullptr, 1))},
        {"ReadLastEMCY without IsNew", SWEEP_CALL(a.ReadLastEMCY(no, kNode, nullptr, o.data, 1))},
        {"ReadLastEMCY without EmcyData",
         SWEEP_CALL(a.ReadLastEMCY(no, kNode, &o.byte, nullptr, 1))},
        {"ResponseMasterSDO read answer without Data",
         SWEEP_CALL(a.ResponseMasterSDO(no, 0, 0x2000, 0, 4, nullptr))},
        {"ResponseMasterPDO without Data", SWEEP_CALL(a.ResponseMasterPDO(no, kCobId, 1, nullptr))},
    };
    return rows;
}

const std::vector<Row>& EdsRows() {
    // The strings are static for two reasons: the lambdas of SWEEP_CALL have no captures and can
    // name only statics, and the rows call c_str() long after this function has returned.
    static const std::string missing = EdsFile("no_such_file.eds");
    // The path has 309 characters in all: 5 for the directory, 300 letters and 4 for the
    // extension. The file name alone is 304, above the 255 that common Linux file systems allow.
    static const std::string tooLong = "/tmp/" + std::string(300, 'a') + ".eds";
    // Used with node 128 only. The file has to be one that loads, so that the node id is what gets
    // refused.
    static const std::string minimal = EdsFile("cia301_minimal.eds");
    // "A" and a lone high surrogate, UTF-16 little-endian.
    static const uint8_t loneSurrogate[] = {'A', 0, 0x00, 0xD8, 0, 0};
    // The path parameter is a const void pointer, so narrow and UTF-16 paths go through the same
    // argument; the last two zero bytes of loneSurrogate end the UTF-16 text. The null-path row
    // calls EDS_Load directly while the others go through FailedLoad. The row after it expects
    // RES_EDS_FILE from its first call, so a null path must leave no result waiting.
    static const std::vector<Row> rows = {
        {"EDS_Load without Path", SWEEP_CALL(a.EDS_Load(no, kNode, nullptr, 0, 0, 1)),
         RES_INVALID_ARGUMENT},
        {"EDS_Load of a missing file", SWEEP_CALL(FailedLoad(a, no, kNode, missing.c_str())),
         RES_EDS_FILE},
        {"EDS_Load of a 300-character path", SWEEP_CALL(FailedLoad(a, no, kNode, tooLong.c_str())),
         RES_EDS_FILE},
        {"EDS_Load of a UTF-16 path with a lone surrogate",
         SWEEP_CALL(FailedLoad(a, no, kNode, loneSurrogate)), RES_EDS_FILE},
        {"EDS_Load for node 128", SWEEP_CALL(FailedLoad(a, no, 128, minimal.c_str())),
         RES_OUT_OF_RANGE},
    };
    return rows;
}

// The fixture builds lists of rows and runs them. The Rows methods combine the shared tables with
// those of ThisBuild() and set the expected result for the phase; the two Run methods then make
// the calls and check the requests the world recorded. RunUninitialised must start without a
// master on `no` and ends by initialising one, while RunInitialised needs a master from the start.
class CanopenSweep : public CanopenSuite {
  protected:
    // A reference, so the object ThisBuild() returns must outlive the fixture. The rows are copied
    // out of it and it is never changed here.
    const BuildSweep& build = ThisBuild();

    std::vector<InterfaceCall> InterfaceCalls() const {
        // A copy, because the shared table is a const static used by every later call. The build's
        // own operations are appended and so get the same interface checks as the shared ones.
        std::vector<InterfaceCall> calls = SharedInterfaceCalls();
        calls.insert(calls.end(), build.interfaceCalls.begin(), build.interfaceCalls.end());
        return calls;
    }

    // Rows that the interface numbers the build refuses, or does not have initialised, get.
    std::vector<Row> OtherInterfaceRows() const {
        // The rows made here ignore the interface number the runner passes and use their own. They
        // can therefore run in any phase, whether or not the world's interface has a master. With
        // 2 refused numbers and N interface calls the list has 2 * (3 + N) + N rows.
        std::vector<Row> rows;
        for (uint8_t bad : build.invalidInterfaces) {
            // std::to_string promotes the uint8_t to int, so interface 9 appears in the name as
            // the digit and not as a control character.
            const std::string on = " on interface " + std::to_string(bad);
            rows.push_back({"InitMaster" + on,
                            [bad](const CanopenApi& a, uint8_t, Outputs&) {
                                // Master node and bit rate are the ones the phases use
                                // successfully, so only the interface number can cause the
                                // refusal. `bad` is captured by value because the row runs after
                                // the loop has ended.
                                return a.InitMaster(bad, kMasterNode, kBitRate500k, 1);
                            },
                            RES_INVALID_PORT});
            rows.push_back(
                {"ShutdownMaster" + on,
                 [bad](const CanopenApi& a, uint8_t, Outputs&) { return a.ShutdownMaster(bad); },
                 RES_INVALID_PORT});
            rows.push_back({"SetFunctionTimeout" + on + " is ignored",
                            [bad](const CanopenApi& a, uint8_t, Outputs&) {
                                // The result of this call is not looked at: the lambda returns
                                // RES_OK itself, so comparing the result cannot fail. What tests
                                // the row is the check on requests and, where the build has one,
                                // refusedNumbersReached.
                                a.SetFunctionTimeout(bad, 1);
                                return uint16_t{RES_OK};
                            },
                            RES_OK});
            // The call is copied into each lambda. The vector from InterfaceCalls() is a temporary
            // that lives only as long as this loop, so a captured reference to `c` would dangle by
            // the time the row runs.
            for (const InterfaceCall& c : InterfaceCalls())
                rows.push_back({c.name + on,
                                [bad, call = c.call](const CanopenApi& a, uint8_t, Outputs& o) {
                                    // The refused number replaces the runner's, while the outputs
                                    // are still the runner's own.
                                    return call(a, bad, o);
                                },
                                RES_INVALID_PORT});
        }
        // This number must never be the world's own interface. In the initialised phase its rows
        // run while `no` has a master, so RES_NOT_INITIALISED there also shows that initialisation
        // is tracked for each interface separately.
        const uint8_t unused = build.unusedInterface;
        const std::string on = " on interface " + std::to_string(unused) + " (not initialised)";
        for (const InterfaceCall& c : InterfaceCalls())
            rows.push_back({c.name + on,
                            [unused, call = c.call](const CanopenApi& a, uint8_t, Outputs& o) {
                                return call(a, unused, o);
                            },
                            RES_NOT_INITIALISED});
        return rows;
    }

    // Before InitMaster and after ShutdownMaster.
    std::vector<Row> UninitialisedRows() const {
        std::vector<Row> rows;
        // The names stay without a suffix here, as the interface is the world's own. The arguments
        // are valid, so the uninitialised state is the only ground for refusal.
        for (const InterfaceCall& c : InterfaceCalls())
            rows.push_back({c.name, c.call, RES_NOT_INITIALISED});
        // If this call were accepted, it would initialise the interface, and the rows after it
        // would no longer meet the state they expect. Its request would also come before that of
        // the InitMaster at the end of the phase.
        rows.push_back({"InitMaster with master node 128",
                        SWEEP_CALL(a.InitMaster(no, 128, kBitRate500k, 1)), RES_OUT_OF_RANGE});
        // The expected value is read from the world when the list is built, not when the row runs.
        rows.push_back({"GetVersion needs no initialised master", SWEEP_CALL(a.GetVersion()),
                        world->Version()});
        // Kept in a local because OtherInterfaceRows() returns a new vector each time: begin() and
        // end() of two separate calls would not form a range.
        std::vector<Row> other = OtherInterfaceRows();
        rows.insert(rows.end(), other.begin(), other.end());
        // Calling the function twice is fine here, since it returns a reference to one static
        // vector and both iterators belong to it.
        rows.insert(rows.end(), EventGetterRows().begin(), EventGetterRows().end());
        rows.insert(rows.end(), build.uninitialisedRows.begin(), build.uninitialisedRows.end());
        return rows;
    }

    std::vector<Row> InitialisedRows() const {
        // (An initialised master's InitMaster with master node 128 is a row of each build:
        // whether its range is checked before the shortcut differs.)
        std::vector<Row> rows = OtherInterfaceRows();
        // Each pair gives one row per bad node, named for example "AddNode for node 128". The
        // lambda captures `call`, a structured binding, by copy; capturing one by name like this
        // needs C++20.
        for (const auto& [name, call] : NodeKeyedCalls())
            for (uint8_t node : kTooLargeNodes)
                rows.push_back({std::string(name) + " for node " + std::to_string(node),
                                [node, call](const CanopenApi& a, uint8_t no, Outputs& o) {
                                    // The runner calls every row with three arguments. This
                                    // wrapper adds the captured node as the fourth, which turns a
                                    // NodeCall into a Call.
                                    return call(a, no, o, node);
                                },
                                RES_OUT_OF_RANGE});
        for (const auto& [name, call] : CobIdKeyedCalls())
            for (uint16_t cob : kTooLargeCobIds)
                rows.push_back({std::string(name) + " for COB-ID " + std::to_string(cob),
                                [cob, call](const CanopenApi& a, uint8_t no, Outputs& o) {
                                    // The same adaptation for a COB-ID: the captured value goes in
                                    // last, behind the arguments from the runner.
                                    return call(a, no, o, cob);
                                },
                                RES_OUT_OF_RANGE});
        rows.insert(rows.end(), LengthRows().begin(), LengthRows().end());
        // The table's rows carry no usable expected result, so new rows are built here instead of
        // inserting the table as the others are.
        for (const Row& row : NullPointerRows())
            rows.push_back({row.name, row.call, RES_INVALID_ARGUMENT});
        // All arguments are right, so the call gets past their checks and fails for lack of stored
        // data. The runner's fence also requires that it answers without sending a request. The
        // row depends on no earlier row having completed a read that leaves a segment file behind.
        rows.push_back({"SDOReadFile without a segment file",
                        SWEEP_CALL(a.SDOReadFile(no, kNode, 0x1018, 4, 0, 16, &o.dword, o.data)),
                        RES_NO_DATA});
        // These rows can stand in the middle of the list because FailedLoad collects each waiting
        // result, leaving the interface idle for the rows that follow.
        rows.insert(rows.end(), EdsRows().begin(), EdsRows().end());
        rows.insert(rows.end(), EventGetterRows().begin(), EventGetterRows().end());
        rows.insert(rows.end(), build.initialisedRows.begin(), build.initialisedRows.end());
        return rows;
    }

    // On a master initialised without a node id of its own.
    static std::vector<Row> WithoutMasterNodeIdRows() {
        // The same calls with the same arguments are in SharedInterfaceCalls(); only the master's
        // node id of 0 makes the result differ. The list holds the install and remove calls of
        // four callbacks. The EMCY and NMT error callbacks are not among them.
        return {
            {"InstallReadSDOISR", SWEEP_CALL(a.InstallReadSDOISR(no, &NoCallback)),
             RES_MASTER_NODE_ZERO},
            {"RemoveReadSDOISR", SWEEP_CALL(a.RemoveReadSDOISR(no)), RES_MASTER_NODE_ZERO},
            {"InstallWriteSDOISR", SWEEP_CALL(a.InstallWriteSDOISR(no, &NoCallback)),
             RES_MASTER_NODE_ZERO},
            {"RemoveWriteSDOISR", SWEEP_CALL(a.RemoveWriteSDOISR(no)), RES_MASTER_NODE_ZERO},
            {"InstallRxPDOISR", SWEEP_CALL(a.InstallRxPDOISR(no, &NoCallback)),
             RES_MASTER_NODE_ZERO},
            {"RemoveRxPDOISR", SWEEP_CALL(a.RemoveRxPDOISR(no)), RES_MASTER_NODE_ZERO},
            {"InstallRemotePDOISR", SWEEP_CALL(a.InstallRemotePDOISR(no, &NoCallback)),
             RES_MASTER_NODE_ZERO},
            {"RemoveRemotePDOISR", SWEEP_CALL(a.RemoveRemotePDOISR(no)), RES_MASTER_NODE_ZERO},
        };
    }

    // Rows where no master is initialised: none may reach the interface, which the InitMaster
    // that ends the phase proves (its request must come first).
    void RunUninitialised(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Fresh, zeroed outputs for each row, so no row sees values written by the one before
            // and the COB-ID and entry lists that are passed in hold zeros.
            Outputs out;
            // EXPECT and not ASSERT: a wrong result is reported under the row's name and the
            // remaining rows still run.
            EXPECT_EQ(row.call(api, no, out), row.expected) << row.name;
        }
        // The phase's own fence. If it fails, the recorded requests prove nothing, so the method
        // stops here. ASSERT leaves only this method and not the test that called it, so code
        // added after the call in a test would still run.
        ASSERT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK);
        const std::vector<canopen_suite::Bytes> requests = world->TakeRequests();
        ASSERT_FALSE(requests.empty());
        // The first byte of a request is its code. Only the first request is compared, as those
        // after InitMaster's do not matter. If a row had sent a firmware request, the list would
        // start with 0x05 where 0x02 is expected. The check covers the phase as a whole and does
        // not say which row was at fault.
        EXPECT_EQ(requests.front().front(), kInitMasterCode)
            << "a request reached the interface before InitMaster";
        ExpectRefusedNumbersReachedNothing();
    }

    void ExpectRefusedNumbersReachedNothing() {
        // An empty std::function throws when called, so builds that cannot tell are skipped here.
        if (build.refusedNumbersReached) {
            // Comparing with an empty text makes a failure print what was reached.
            EXPECT_EQ(build.refusedNumbersReached(), "");
        }
    }

    // Rows on an initialised interface, each followed by a fence that must be the only request.
    void RunInitialised(const std::vector<Row>& rows) {
        // Drops the requests left over from initialising the master. Otherwise they would be
        // counted with the first row's fence and that row would fail.
        world->TakeRequests();
        for (const Row& row : rows) {
            Outputs out;
            EXPECT_EQ(row.call(api, no, out), row.expected) << row.name;
            uint16_t version = 0;
            // This call blocks until it is answered, so a request the row sent earlier should
            // already be recorded when it returns. If the fence fails, the counts for later rows
            // would mean little, so the phase ends here.
            ASSERT_EQ(api.GetFirmwareVersion(no, &version, 1), RES_OK)
                << "fence after " << row.name;
            // Taking the requests also empties the record, so the next row starts from nothing and
            // a stray request is charged to the row that sent it.
            const std::vector<canopen_suite::Bytes> requests = world->TakeRequests();
            ASSERT_FALSE(requests.empty()) << row.name;
            // The count is needed besides the code below. If the row "GetFirmwareVersion without
            // Version" did send its request, both entries would start with 0x05 and only the size
            // of 2 would show it.
            EXPECT_EQ(requests.size(), 1u) << row.name << " sent a request";
            // With a stray request of another kind the row's own code comes first, so this message
            // shows which code was sent.
            EXPECT_EQ(requests.front().front(), kFirmwareVersionCode)
                << row.name << " sent a request";
        }
        ExpectRefusedNumbersReachedNothing();
    }

    // The codes are compared with the first byte of a recorded request. They have to match what
    // the worlds record, or the fences would fail for every row.
    static constexpr uint8_t kInitMasterCode = 0x02;
    static constexpr uint8_t kShutdownCode = 0x03;
    static constexpr uint8_t kFirmwareVersionCode = 0x05;
};

TEST_P(CanopenSweep, BeforeInitMaster) {
    // No master has been started by this test, so the rows meet an interface on which InitMaster
    // has not been called. The master that the method initialises at the end is left running when
    // the test body returns.
    RunUninitialised(UninitialisedRows());
}

TEST_P(CanopenSweep, AfterShutdownMaster) {
    // Running the full list again after a start and a shutdown shows that ShutdownMaster brings
    // back the state from before InitMaster, with the same result for each row.
    StartMaster();
    ASSERT_EQ(api.ShutdownMaster(no), RES_OK);
    // The shutdown request is not awaited: it reaches the interface some time after the call.
    bool seen = false;
    // Without this wait a late shutdown request could be recorded during the rows and stand ahead
    // of InitMaster's, failing the phase for no fault of a row. Each poll empties the record, so
    // `seen` lives outside the lambda and is only ever set, never cleared.
    EXPECT_TRUE(WaitFor([&] {
        for (const canopen_suite::Bytes& request : world->TakeRequests())
            seen = seen || request.front() == kShutdownCode;
        return seen;
    }));
    RunUninitialised(UninitialisedRows());
}

TEST_P(CanopenSweep, Initialised) {
    StartMaster();
    // The rows expect a master with a node id of its own. With node id 0 the callback operations
    // would give RES_MASTER_NODE_ZERO, which the next test covers.
    RunInitialised(InitialisedRows());
}

// The master-as-responder callbacks need a master with a node id of its own.
TEST_P(CanopenSweep, InitialisedWithoutMasterNodeId) {
    // Initialises the master directly because the node id must be 0. The RES_OK also shows that 0
    // is accepted for the master, whereas 128 is refused.
    ASSERT_EQ(api.InitMaster(no, 0, kBitRate500k, 1), RES_OK);
    RunInitialised(WithoutMasterNodeIdRows());
}

// Every export of the build's .def file is the subject of at least one row of the phases.
TEST_P(CanopenSweep, EveryExportHasARow) {
    std::vector<std::string> names;
    // The lists are only built here and no row is called, so the test needs no master. It proves
    // that a row exists, not that it passes.
    for (const std::vector<Row>& phase :
         {UninitialisedRows(), InitialisedRows(), WithoutMasterNodeIdRows()})
        for (const Row& row : phase) names.push_back(row.name);
    // Only the row names are handed over. The shared rows begin with the name of the exported
    // function, so a new or renamed row should keep to that for its export to be found.
    EXPECT_TRUE(sweep::CoversTheDeliverablesExports(names));
}
// There is one parameter value per executable, so the name generator can ignore its argument and
// still give unique test names. GoogleTest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Sweep, CanopenSweep, ::testing::Values(canopen_suite::ThisWorld()),
                         [](const auto&) { return std::string(canopen_suite::ThisWorldName()); });

// This executable runs the world's adapter for its own fixtures only: the suite's fixtures,
// which the adapter instantiates, have no cases here.
#define ALLOW_SUITE_FIXTURE(fixture, ...) GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(fixture);
// The list macro applies ALLOW_SUITE_FIXTURE to each suite fixture; its further arguments, such as
// `unused`, are dropped by the variadic parameter. Without this, GoogleTest reports a failure for
// a fixture that is instantiated but has no TEST_P.
CANOPEN_SUITE_FIXTURES(ALLOW_SUITE_FIXTURE, unused)
#undef ALLOW_SUITE_FIXTURE

}  // namespace
}  // namespace canopen_sweep
