// PellamU's part of the CANopen sweep: boards above 15 are refused without calling the driver,
// board 6 is not in the computer; its own operations (network events, boot-up), the board reads
// that return the driver's codes, a ShutdownMaster that needs an initialised master, and an EDS
// load that starts on an uninitialised master (boards 0 to 7 only).
#include "PellamU.h"
#include "platform/kestrel.h"
#include "sim/kestrel/kestrel_control.h"
#include "tests/sweep/canopen_sweep.h"

namespace canopen_sweep {

namespace {
// Below 16, so the number passes the library's own check and the driver is the one to answer that
// there is no such board.
constexpr uint8_t kMissingBoard = 6;
// The first board number EDS_Load refuses. It is below 16, so this row tests the loader's own
// limit and not the general one.
constexpr uint8_t kNoLoadBoard = 8;
}  // namespace

// Expected codes depend on who refuses. A number above 15 gives the library's RES_INVALID_PORT;
// the missing board 6 gives the driver's KESTREL_NO_BOARD from the board reads, but the mapped
// RES_NO_BOARD from InitMaster.
const BuildSweep& ThisBuild() {
    // Static because the rows run after this function has returned, and the pointer from c_str()
    // must still be valid then.
    static const std::string minimal = EdsFile("cia301_minimal.eds");
    // Rows of the board reads, on the world's board `no` or on the board they name.
    static const std::vector<Row> boardReads = {
        {"TotalBoard counts the world's one board", SWEEP_CALL(Pellam_TotalBoard()), 1},
        {"GetBoardSwitchNo without SwitchNo", SWEEP_CALL(Pellam_GetBoardSwitchNo(no, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetBoardSwitchNo of board 16", SWEEP_CALL(Pellam_GetBoardSwitchNo(16, &o.byte)),
         RES_INVALID_PORT},
        {"GetBoardSwitchNo of board 255", SWEEP_CALL(Pellam_GetBoardSwitchNo(255, &o.byte)),
         RES_INVALID_PORT},
        {"GetBoardSwitchNo of the missing board 6 (the driver's code)",
         SWEEP_CALL(Pellam_GetBoardSwitchNo(kMissingBoard, &o.byte)), KESTREL_NO_BOARD},
        {"GetBoardInf without Info1",
         SWEEP_CALL(Pellam_GetBoardInf(no, nullptr, &o.dwords[1], &o.dwords[2], &o.dwords[3],
                                       &o.dwords[4], &o.dwords[5])),
         RES_INVALID_ARGUMENT},
        {"GetBoardInf without Info6",
         SWEEP_CALL(Pellam_GetBoardInf(no, &o.dwords[0], &o.dwords[1], &o.dwords[2], &o.dwords[3],
                                       &o.dwords[4], nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetBoardInf of board 16",
         SWEEP_CALL(Pellam_GetBoardInf(16, &o.dwords[0], &o.dwords[1], &o.dwords[2], &o.dwords[3],
                                       &o.dwords[4], &o.dwords[5])),
         RES_INVALID_PORT},
        {"GetBoardInf of the missing board 6 (the driver's code)",
         SWEEP_CALL(Pellam_GetBoardInf(kMissingBoard, &o.dwords[0], &o.dwords[1], &o.dwords[2],
                                       &o.dwords[3], &o.dwords[4], &o.dwords[5])),
         KESTREL_NO_BOARD},
        {"GetCANStatus without CanStatus", SWEEP_CALL(Pellam_GetCANStatus(no, nullptr)),
         RES_INVALID_ARGUMENT},
        {"GetCANStatus of board 16", SWEEP_CALL(Pellam_GetCANStatus(16, &o.byte)),
         RES_INVALID_PORT},
        {"GetCANStatus of the missing board 6 (the driver's code)",
         SWEEP_CALL(Pellam_GetCANStatus(kMissingBoard, &o.byte)), KESTREL_NO_BOARD},
        {"EDS_Load on board 8 (only boards 0 to 7 load)",
         SWEEP_CALL(a.EDS_Load(kNoLoadBoard, kNode, minimal.c_str(), 0, 0, 1)), RES_INVALID_PORT},
        {"EDS_Load on board 16", SWEEP_CALL(a.EDS_Load(16, kNode, minimal.c_str(), 0, 0, 1)),
         RES_INVALID_PORT},
        {"GetBootUpNodeAfterAdd without InterfaceNo",
         SWEEP_CALL(Pellam_GetBootUpNodeAfterAdd(nullptr, &o.byte2)), RES_INVALID_ARGUMENT},
        {"GetBootUpNodeAfterAdd without NodeId",
         SWEEP_CALL(Pellam_GetBootUpNodeAfterAdd(&o.byte, nullptr)), RES_INVALID_ARGUMENT},
        {"GetBootUpNodeAfterAdd with no event",
         SWEEP_CALL(Pellam_GetBootUpNodeAfterAdd(&o.byte, &o.byte2)), RES_NO_DATA},
    };
    // Built inside a lambda so that the shared rows and the driver-call check can be added before
    // the object becomes const. boardReads has to be initialised above, since the lambda copies
    // from it.
    static const BuildSweep build = [] {
        // The same call can appear in both phases with different results: GetCANStatus on the
        // world's board expects KESTREL_NOT_OPEN before InitMaster and RES_OK after it. On an
        // initialised master, InitMaster expects RES_OK even with master node 128, so a master
        // that is already up must be noticed before the node number is checked.
        BuildSweep b = {
            .invalidInterfaces = {16, 255},
            .unusedInterface = kMissingBoard,
            .interfaceCalls =
                {
                    {"CheckNetworkEvent", SWEEP_CALL(Pellam_CheckNetworkEvent(no, &o.byte, 1))},
                    {"InstallBootUpISR", SWEEP_CALL(Pellam_InstallBootUpISR(no, &NoCallback))},
                    {"RemoveBootUpISR", SWEEP_CALL(Pellam_RemoveBootUpISR(no))},
                    {"MasterSendBootupMsg", SWEEP_CALL(Pellam_MasterSendBootupMsg(no, 1))},
                },
            .uninitialisedRows =
                {
                    {"ShutdownMaster of a board not initialised", SWEEP_CALL(a.ShutdownMaster(no)),
                     RES_NOT_INITIALISED},
                    {"GetCANStatus of a board InitMaster has not opened (the driver's code)",
                     SWEEP_CALL(Pellam_GetCANStatus(no, &o.byte)), KESTREL_NOT_OPEN},
                    {"GetBoardSwitchNo needs no initialised master",
                     SWEEP_CALL(Pellam_GetBoardSwitchNo(no, &o.byte)), RES_OK},
                    {"EDS_Load before InitMaster ends with AddNode's result",
                     SWEEP_CALL(FailedLoad(a, no, kNode, minimal.c_str())), RES_NOT_INITIALISED},
                },
            .initialisedRows =
                {
                    {"CheckNetworkEvent without EventFlags",
                     SWEEP_CALL(Pellam_CheckNetworkEvent(no, nullptr, 1)), RES_INVALID_ARGUMENT},
                    {"GetCANStatus of the initialised board",
                     SWEEP_CALL(Pellam_GetCANStatus(no, &o.byte)), RES_OK},
                    {"ShutdownMaster of the missing board 6",
                     SWEEP_CALL(a.ShutdownMaster(kMissingBoard)), RES_NOT_INITIALISED},
                    {"InitMaster on the missing board 6 (the driver's code, mapped)",
                     SWEEP_CALL(a.InitMaster(kMissingBoard, kMasterNode, kBitRate500k, 1)),
                     RES_NO_BOARD},
                    {"EDS_Load on the missing board 6 ends with AddNode's result",
                     SWEEP_CALL(FailedLoad(a, kMissingBoard, kNode, minimal.c_str())),
                     RES_NOT_INITIALISED},
                    {"InitMaster of an initialised master with master node 128 returns at once",
                     SWEEP_CALL(a.InitMaster(no, 128, kBitRate500k, 1)), RES_OK},
                    {"InitMaster of an initialised master returns at once",
                     SWEEP_CALL(a.InitMaster(no, kMasterNode, kBitRate500k, 1)), RES_OK},
                },
        };
        // A board number above 15 is refused before the driver is called.
        b.refusedNumbersReached = [] {
            // A row's result code cannot show whether the library refused the number itself or
            // passed it on to the driver. The simulator's count of calls with invalid boards can,
            // so it must still be 0 after boards such as 16 and 255 were tried.
            const uint32_t calls = fieldbus::sim::kestrel::InvalidBoardCalls();
            // Text is produced only for a count other than 0; two such calls give "2 driver calls
            // for boards above 15".
            return calls == 0 ? std::string()
                              : std::to_string(calls) + " driver calls for boards above 15";
        };
        // The board reads expect the same codes whether or not the master is initialised, so a
        // copy goes into both phases. They follow the phase's own rows. A row whose result changes
        // with InitMaster must not go into boardReads, but into the list of its phase.
        b.uninitialisedRows.insert(b.uninitialisedRows.end(), boardReads.begin(), boardReads.end());
        b.initialisedRows.insert(b.initialisedRows.end(), boardReads.begin(), boardReads.end());
        return b;
    }();
    // Every call returns the same object, built on the first one, so callers may keep the
    // reference.
    return build;
}

}  // namespace canopen_sweep
