/* DeviceNet through a USB converter (Tessel): put two slaves into the master's scan list, show
 * the scan list, start the slaves and exchange polled I/O data with the loopback slave.
 *
 * Usage: devicenet_scanlist_io [COM-port-number] (default 2). With the simulated converter:
 *   fieldbus-sim --devicenet-usb 2 &   (then export the FIELDBUS_COM_PATTERN it prints)
 * Its slave MAC ID 10 answers every output byte plus one; MAC ID 11 has 2 bytes each way. */
#include <stdio.h>
#include <stdlib.h>

#include "Tessel.h"

static int check(const char* what, uint16_t result) {
    printf("%-40s -> %u\n", what, (unsigned)result);
    return result == DNET_RES_OK;
}

static void print_bytes(const char* what, const uint8_t* data, uint16_t length) {
    printf("%s", what);
    for (uint16_t i = 0; i < length; ++i) printf(" %02X", data[i]);
    printf("\n");
}

int main(int argc, char** argv) {
    const uint8_t port = (uint8_t)(argc > 1 ? atoi(argv[1]) : 2);
    if (!check("Tessel_ActiveModule", Tessel_ActiveModule(port))) return 1;

    /* The converter keeps its scan list: start from an empty one. ClearAllConfig answers with
     * the converter's status word, not a result code. */
    printf("%-40s -> %u\n", "Tessel_ClearAllConfig (status word)",
           (unsigned)Tessel_ClearAllConfig(port));
    int ok = check("Tessel_AddDevice 10", Tessel_AddDevice(port, 10, 0)) &&
             check("Tessel_AddIOConnection 10 polled 4/4",
                   Tessel_AddIOConnection(port, 10, DNET_CONNECTION_POLLED, 4, 4, 10)) &&
             check("Tessel_AddDevice 11", Tessel_AddDevice(port, 11, 0)) &&
             check("Tessel_AddIOConnection 11 polled 2/2",
                   Tessel_AddIOConnection(port, 11, DNET_CONNECTION_POLLED, 2, 2, 10));

    uint16_t count = 0;
    uint8_t macIds[TESSEL_MAX_SCAN_LIST_RECORDS], conTypes[TESSEL_MAX_SCAN_LIST_RECORDS];
    uint16_t inputLens[TESSEL_MAX_SCAN_LIST_RECORDS], outputLens[TESSEL_MAX_SCAN_LIST_RECORDS];
    uint16_t eprs[TESSEL_MAX_SCAN_LIST_RECORDS];
    ok = ok && check("Tessel_GetScanList", Tessel_GetScanList(port, &count, macIds, conTypes,
                                                              inputLens, outputLens, eprs));
    for (uint16_t i = 0; ok && i < count; ++i)
        printf("scan list: MAC ID %u connection 0x%02X input %u output %u EPR %u\n",
               (unsigned)macIds[i], (unsigned)conTypes[i], (unsigned)inputLens[i],
               (unsigned)outputLens[i], (unsigned)eprs[i]);

    const uint8_t out[4] = {0x10, 0x20, 0x30, 0x40};
    uint8_t in[TESSEL_MAX_REPLY_DATA];
    uint16_t length = 0;
    ok = ok && check("Tessel_StartAllDevice", Tessel_StartAllDevice(port)) &&
         check("Tessel_WriteOutputData 10",
               Tessel_WriteOutputData(port, 10, DNET_CONNECTION_POLLED, sizeof out, out));
    if (ok) print_bytes("output to MAC ID 10:", out, sizeof out);
    ok = ok && check("Tessel_ReadInputData 10",
                     Tessel_ReadInputData(port, 10, DNET_CONNECTION_POLLED, &length, in));
    if (ok) print_bytes("input of MAC ID 10:", in, length);
    ok = ok && check("Tessel_ReadInputData 11",
                     Tessel_ReadInputData(port, 11, DNET_CONNECTION_POLLED, &length, in));
    if (ok) print_bytes("input of MAC ID 11:", in, length);

    check("Tessel_StopAllDevice", Tessel_StopAllDevice(port));
    check("Tessel_CloseModule", Tessel_CloseModule(port));
    return ok ? 0 : 1;
}
