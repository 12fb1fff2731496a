/* Power meters through a gateway module in a controller slot (SableW_PM): find the gateway,
 * list its meters with their status, and read one meter's values.
 *
 * Usage: powermeter_values [meter-ID] (default 2). With a simulated gateway in slot 2 (meters 1
 * to 4 on its bus):
 *   FIELDBUS_SIM_SLOTS=2=powermeter powermeter_values 2 */
#include <stdio.h>
#include <stdlib.h>

#include "SableW_PM.h"

static int check(const char* what, int32_t result) {
    printf("%-40s -> %ld\n", what, (long)result);
    return result == SABLEPM_RES_OK;
}

/* Value indexes of a meter record (the first of each group of the 36). */
static const struct {
    uint16_t index;
    const char* name;
    const char* unit;
} kShown[] = {
    {0, "voltage L1-N", "V"},       {6, "current L1", "A"},  {13, "active power total", "kW"},
    {25, "power factor total", ""}, {26, "frequency", "Hz"}, {27, "active energy import", "kWh"},
};

int main(int argc, char** argv) {
    const uint8_t meter = (uint8_t)(argc > 1 ? atoi(argv[1]) : 2);
    uint8_t count = 0, slots[SABLEPM_MAX_SLOTS];
    if (!check("SablePM_TotalModule", SablePM_TotalModule(&count, slots))) return 1;
    if (count == 0) {
        printf("no power-meter gateway in any slot\n");
        return 1;
    }
    const uint8_t slot = slots[0];
    printf("gateway in slot %u\n", (unsigned)slot);
    if (!check("SablePM_ActiveModule", SablePM_ActiveModule(slot))) return 1;

    uint8_t idCount = 0, ids[SABLEPM_MAX_METER_IDS];
    int ok = check("SablePM_GetPMIDs", SablePM_GetPMIDs(slot, &idCount, ids));
    for (uint8_t i = 0; ok && i < idCount; ++i) {
        uint8_t status = 0xFF;
        const int32_t r = SablePM_GetPowerMeterStatus(slot, ids[i], &status);
        printf("meter %u: %s\n", (unsigned)ids[i],
               r != SABLEPM_RES_OK               ? "status not readable"
               : status == SABLEPM_METER_ANSWERS ? "answers"
                                                 : "does not answer");
    }

    uint16_t valueCount = 0;
    float values[SABLEPM_VALUE_COUNT];
    ok = ok && check("SablePM_ReadAllData_FLOAT",
                     SablePM_ReadAllData_FLOAT(slot, meter, &valueCount, values));
    for (size_t i = 0; ok && i < sizeof kShown / sizeof kShown[0]; ++i)
        if (kShown[i].index < valueCount)
            printf("meter %u %-22s %.2f %s\n", (unsigned)meter, kShown[i].name,
                   (double)values[kShown[i].index], kShown[i].unit);

    /* One value alone, as its 32 bits: a floating-point number in the record. */
    uint32_t bits = 0;
    ok = ok && check("SablePM_ReadData value 6", SablePM_ReadData(slot, meter, 6, &bits));
    if (ok) printf("meter %u value 6 bits 0x%08lX\n", (unsigned)meter, (unsigned long)bits);

    check("SablePM_CloseModule", SablePM_CloseModule(slot));
    return ok ? 0 : 1;
}
