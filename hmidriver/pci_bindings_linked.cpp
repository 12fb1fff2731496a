// This build has PellamU and the board driver: "Pellam" boards go through PellamU, "Kestrel"
// boards through the driver's CAN-port functions.
#include "PellamU.h"
#include "hmidriver/pci_bindings.h"
#include "platform/kestrel.h"

namespace fieldbus::calder {

void BindPciLibraries(Libraries& l) {
    l.pellam = {Pellam_InitMaster,     Pellam_ShutdownMaster, Pellam_AddNode,
                Pellam_NMTChangeState, Pellam_SDOReadData,    Pellam_SDOWriteData,
                Pellam_PDOWrite,       Pellam_PDORemote,      Pellam_InstallPDO_List};
    l.kestrel.OpenBoard = Kestrel_OpenBoard;
    l.kestrel.CloseBoard = Kestrel_CloseBoard;
    l.kestrel.ResetPort = Kestrel_ResetPort;
    l.kestrel.ConfigurePort = Kestrel_ConfigurePort;
    l.kestrel.WaitingFrames = Kestrel_WaitingFrames;
    l.kestrel.ReceiveFrame = Kestrel_ReceiveFrame;
    l.kestrel.SendFrame = Kestrel_SendFrame;
}

}  // namespace fieldbus::calder
