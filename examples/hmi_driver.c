/* The HMI driver (Calder) used as an HMI runtime uses it: open the driver, check the tags'
 * header and address texts, read a group of tags with one header, write one tag, read again,
 * close. The tags are SDO objects of CANopen node 5 behind a USB converter (board kind "Marlow").
 *
 * Usage: hmi_driver [COM-port-number] (default 1). With the simulated converter:
 *   fieldbus-sim --port 1 --node 5 &   (then export the FIELDBUS_COM_PATTERN it prints) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Calder.h"

/* Address texts "sub:index:node:bytes:1" (the last field 1: SDO access). */
static const char* const kTags[] = {
    "1:1018:5:4:1", /* identity object, vendor id */
    "0:1017:5:2:1", /* producer heartbeat time */
};
#define TAG_COUNT 2

/* Reads the group of tags and prints each value; 1 on success. */
static int read_group(char* header, int32_t* heartbeat) {
    char texts[TAG_COUNT][CALDER_MAX_ADDRESS + 1];
    char* addresses[TAG_COUNT];
    for (int i = 0; i < TAG_COUNT; ++i) {
        strncpy(texts[i], kTags[i], CALDER_MAX_ADDRESS);
        texts[i][CALDER_MAX_ADDRESS] = '\0';
        addresses[i] = texts[i];
    }
    int32_t error = 0, finishError = 0;
    const int32_t started = UDrvReadGroupStart(0, header, addresses, TAG_COUNT, &error);
    /* The runtime collects the group whatever the start said: values before a failing item are
     * good. */
    CalderValueRecord records[TAG_COUNT];
    memset(records, 0, sizeof records);
    UDrvReadGroupFinish(records, TAG_COUNT, &finishError);
    printf("%-40s -> %d (error %d)\n", "UDrvReadGroupStart", (int)started, (int)error);
    if (started != 1) return 0;
    for (int i = 0; i < TAG_COUNT; ++i)
        printf("tag %s = %ld\n", kTags[i], (long)records[i].value.integer);
    *heartbeat = records[1].value.integer;
    return 1;
}

int main(int argc, char** argv) {
    const int port = argc > 1 ? atoi(argv[1]) : 1;
    /* "Marlow:<COM port>:6": parameter 6 is the bit-rate index + 1 (500 kbit/s). */
    char header[CALDER_MAX_HEADER + 1];
    snprintf(header, sizeof header, "Marlow:%d:6", port);

    char version[CALDER_VERSION_SIZE];
    int32_t error = 0;
    UDrvOpen(0, 0, version, &error);
    printf("driver %s\n", version);

    /* What a runtime does when a tag is configured: the texts checked, the value kind asked. */
    UDrvValidHeader(header);
    const int32_t kind = UDrvGetType(header);
    printf("header %s: value kind %d%s\n", header, (int)kind,
           kind == CALDER_KIND_INTEGER ? " (integer)" : "");

    int32_t heartbeat = 0;
    int ok = kind == CALDER_KIND_INTEGER && read_group(header, &heartbeat);

    /* One write, then the group again to see it. */
    char address[CALDER_MAX_ADDRESS + 1] = "0:1017:5:2:1";
    CalderValueRecord value;
    memset(&value, 0, sizeof value);
    value.kind = CALDER_KIND_INTEGER;
    value.value.integer = heartbeat + 250;
    if (ok) {
        const int32_t written = UDrvWriteItemStart(0, header, address, &value, &error);
        printf("%-40s -> %d (error %d)\n", "UDrvWriteItemStart 0x1017", (int)written, (int)error);
        UDrvWriteItemFinish(&error);
        ok = written == 1 && read_group(header, &heartbeat) && heartbeat == value.value.integer;
        if (ok) printf("heartbeat written and read back: %ld\n", (long)heartbeat);
    }

    UDrvClose();
    return ok ? 0 : 1;
}
