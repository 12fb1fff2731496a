/* CANopen through a USB converter (Marlow): start the master, add and start node 5, read its
 * identity object by SDO, install its first transmit PDO and request it.
 *
 * Usage: canopen_sdo_pdo [COM-port-number] (default 1). With the simulated converter:
 *   fieldbus-sim --port 1 --node 5 &   (then export the FIELDBUS_COM_PATTERN it prints) */
#include <stdio.h>
#include <stdlib.h>

#include "Marlow.h"

static int check(const char* what, uint16_t result) {
    printf("%-40s -> %u\n", what, (unsigned)result);
    return result == RES_OK;
}

int main(int argc, char** argv) {
    const uint8_t port = (uint8_t)(argc > 1 ? atoi(argv[1]) : 1);
    const uint8_t node = 5;
    if (!check("Marlow_InitMaster 500 kbit/s",
               Marlow_InitMaster(port, 0, CANOPEN_BAUD_500K, CANOPEN_BLOCKING)))
        return 1;
    int ok = check("Marlow_AddNode",
                   Marlow_AddNode(port, node, CANOPEN_ADD_CHECK, 0, 0, CANOPEN_BLOCKING)) &&
             check("Marlow_NMTChangeState start",
                   Marlow_NMTChangeState(port, node, CANOPEN_NMT_START, CANOPEN_BLOCKING));

    uint32_t length = 0;
    uint8_t data[1023];
    if (ok &&
        check("Marlow_SDOReadData 0x1018 sub 1",
              Marlow_SDOReadData(port, node, 0x1018, 1, &length, data, CANOPEN_BLOCKING)) &&
        length == 4)
        printf("vendor id 0x%08lX\n",
               (unsigned long)(data[0] | (data[1] << 8) | ((uint32_t)data[2] << 16) |
                               ((uint32_t)data[3] << 24)));
    else
        ok = 0;

    const uint16_t tpdo = (uint16_t)(0x180 + node);
    const uint32_t mapping[] = {0x60000110}; /* 0x6000 sub 1, 16 bits */
    uint8_t pdoLength = 0, pdo[8];
    ok = ok &&
         check("Marlow_InstallPDO_List transmit PDO 1",
               Marlow_InstallPDO_List(port, node, tpdo, 1, 1, 254, 0, 1, mapping,
                                      CANOPEN_BLOCKING)) &&
         check("Marlow_PDORemote", Marlow_PDORemote(port, tpdo, &pdoLength, pdo, CANOPEN_BLOCKING));
    if (ok) printf("PDO 0x%03X: %u bytes\n", tpdo, (unsigned)pdoLength);

    check("Marlow_ShutdownMaster", Marlow_ShutdownMaster(port));
    return ok ? 0 : 1;
}
