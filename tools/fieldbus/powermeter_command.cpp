// fieldbus powermeter: the meters of a power-meter gateway through libSableW_PM.so, against the
// simulated controller: a gateway in slot 1 with meters 1 to 3 on its bus and 4 listed but off
// it.
//
//   fieldbus powermeter list                 the meter-ID list with each meter's status
//   fieldbus powermeter read METER INDEX     one value (0 to 35) with its name and unit
//   fieldbus powermeter record METER         all 36 values as a table
#include "tools/fieldbus/powermeter_command.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "SableW_PM.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/sable_control.h"

namespace fieldbus::tools {

namespace {

namespace pm = sim::powermeter;

constexpr uint8_t kSlot = 1;

int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  fieldbus powermeter list\n"
                 "  fieldbus powermeter read METER INDEX   (INDEX 0 to 35)\n"
                 "  fieldbus powermeter record METER\n"
                 "The gateway runs simulated in this process.\n");
    return 2;
}

bool Number(const std::string& text, unsigned long max, unsigned long& out) {
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && out <= max;
}

// Starts the simulated controller and activates the gateway; false (with the result printed)
// when the library refuses.
bool StartWorld() {
    sim::sable::ResetBackplane();
    auto gateway = std::make_shared<pm::PowerMeterGateway>();
    gateway->ConfigureExample();
    sim::sable::InsertModule(kSlot, gateway);
    // Meter 4 drops off the bus after the first poll: its record keeps those values.
    gateway->SetMeterOnline(4, false);
    gateway->RunCycle();
    std::printf(
        "simulated controller: power-meter gateway in slot %u, meters 1 to 3 on its bus, "
        "4 listed but off it\n",
        kSlot);
    const int32_t r = SablePM_ActiveModule(kSlot);
    if (r != SABLEPM_RES_OK) std::printf("SablePM_ActiveModule -> %d\n", r);
    return r == SABLEPM_RES_OK;
}

int Failed(const char* call, int32_t result) {
    std::printf("%s -> %d\n", call, result);
    return 1;
}

const char* StatusText(uint8_t status) {
    return status == pm::kMeterAnswers ? "answers" : "does not answer";
}

int List() {
    uint8_t count = 0;
    uint8_t ids[SABLEPM_MAX_METER_IDS] = {};
    if (int32_t r = SablePM_GetPMIDs(kSlot, &count, ids); r != SABLEPM_RES_OK)
        return Failed("SablePM_GetPMIDs", r);
    std::printf("slot %u: %u meter(s)\n", kSlot, count);
    std::printf("  record  meter  status\n");
    for (uint8_t k = 0; k < count; ++k) {
        uint8_t status = 0;
        if (int32_t r = SablePM_GetPowerMeterStatus(kSlot, ids[k], &status); r != SABLEPM_RES_OK)
            return Failed("SablePM_GetPowerMeterStatus", r);
        std::printf("  %6u  %5u  %u (%s)\n", k, ids[k], status, StatusText(status));
    }
    return 0;
}

int Read(uint8_t meter, uint16_t index) {
    uint32_t bits = 0;
    if (int32_t r = SablePM_ReadData(kSlot, meter, index, &bits); r != SABLEPM_RES_OK)
        return Failed("SablePM_ReadData", r);
    const pm::ValueInfo& info = pm::kMeterValues[index];
    std::printf("meter %u value %u (%s): %.3f %s  [0x%08X]\n", meter, index, info.name,
                std::bit_cast<float>(bits), info.unit, bits);
    return 0;
}

int Record(uint8_t meter) {
    uint8_t status = 0;
    if (int32_t r = SablePM_GetPowerMeterStatus(kSlot, meter, &status); r != SABLEPM_RES_OK)
        return Failed("SablePM_GetPowerMeterStatus", r);
    uint16_t count = 0;
    float values[SABLEPM_VALUE_COUNT] = {};
    if (int32_t r = SablePM_ReadAllData_FLOAT(kSlot, meter, &count, values); r != SABLEPM_RES_OK)
        return Failed("SablePM_ReadAllData_FLOAT", r);
    std::printf("meter %u, status %u (%s)\n", meter, status, StatusText(status));
    std::printf("  %2s  %-24s %12s  %s\n", "#", "value", "reading", "unit");
    for (uint16_t v = 0; v < count && v < pm::kValueCount; ++v)
        std::printf("  %2u  %-24s %12.3f  %s\n", v, pm::kMeterValues[v].name, values[v],
                    pm::kMeterValues[v].unit);
    return 0;
}

}  // namespace

int Powermeter(const std::vector<std::string>& args) {
    unsigned long meter = 0, index = 0;
    const std::string command = args.empty() ? "" : args[0];
    const bool list = command == "list" && args.size() == 1;
    const bool read = command == "read" && args.size() == 3 && Number(args[1], 255, meter) &&
                      Number(args[2], SABLEPM_VALUE_COUNT - 1, index);
    const bool record = command == "record" && args.size() == 2 && Number(args[1], 255, meter);
    if (!list && !read && !record) return Usage();
    if (!StartWorld()) return 1;
    int result = 0;
    if (list) result = List();
    if (read) result = Read(static_cast<uint8_t>(meter), static_cast<uint16_t>(index));
    if (record) result = Record(static_cast<uint8_t>(meter));
    SablePM_CloseModule(kSlot);
    return result;
}

}  // namespace fieldbus::tools
