// The one table of the fieldbus command's families. A new family adds its file and one row.
#include "tools/fieldbus/families.h"

#include "tools/fieldbus/command_tree.h"

namespace fieldbus::tools {

std::span<const Family> Families() {
    static constexpr Family kFamilies[] = {
        {"canopen", "CANopen master: nodes, NMT, SDO, PDO, SYNC, EMCY, events, EDS files",
         AddCanopenCommands},
        {"devicenet", "DeviceNet master: modules, scan list, I/O, explicit messages, search",
         AddDevicenetCommands},
        {"firmware", "firmware of the USB DeviceNet converter: information and download",
         AddFirmwareCommands},
        {"powermeter", "power-meter gateway: its meters and their values", AddPowermeterCommands},
        {"hmi", "HMI driver: tags read and written as the HMI runtime does", AddHmiCommands},
        {"demo", "a guided tour of every library over the simulated world", AddDemoCommands},
    };
    return kFamilies;
}

}  // namespace fieldbus::tools
