// fieldbus powermeter: the meters of a power-meter gateway through libSableW_PM.so. The gateway
// is the one in --slot N, else the first the library finds; on the simulated backplane an empty
// slot (slot 1 when none is chosen) gets the simulated gateway: meters 1 to 3 on its bus and 4
// listed but dropped off it after the first poll, so its record keeps those values.
//
//   fieldbus powermeter modules             the slots holding a gateway
//   fieldbus powermeter list                the meter-ID list with each meter's status
//   fieldbus powermeter read METER INDEX    one value (0 to 35) with its name and unit
//   fieldbus powermeter record METER        all 36 values as a table
#include <CLI/CLI.hpp>
#include <bit>
#include <cstdio>
#include <memory>

#include "SableW_PM.h"
#include "platform/sable.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/powermeter_gateway/meter_values.h"
#include "sim/sable/sable_control.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

namespace pm = sim::powermeter;

// Taken only when no --slot was given and SablePM_TotalModule reports no gateway.
constexpr uint8_t kSimulatedSlot = 1;
constexpr uint8_t kDroppedMeter = 4;

// Each subcommand returns through here, on failure too: in JSON mode the collected calls and
// fields are written only when Output::Finish runs, so a plain return would leave them unprinted.
int Finish(bool ok) {
    Output::Get().Finish(ok);
    return ok ? kExitOk : kExitFailed;
}

// The library call runs while the arguments are evaluated, so its code is reported whether it
// succeeded or not. Handing the code back lets the caller report and test it in one expression.
int32_t Show(const std::string& call, int32_t code) {
    Output::Get().Call(MakeCall(ResultFamily::Powermeter, call, code));
    return code;
}

// Any value other than SABLEPM_METER_ANSWERS reads as not answering; the number stays in the text
// so that such values can still be told apart.
std::string StatusText(uint8_t status) {
    return std::to_string(status) +
           (status == SABLEPM_METER_ANSWERS ? " (answers)" : " (does not answer)");
}

// One gateway, activated; closed when it goes (and a simulated one taken out again).
class Gateway {
  public:
    // Closes before removing, so the library lets go of the slot while the module is still in it.
    // active_ stays false after a refused activation, and inserted_ stays false for a module that
    // was there before, which is left in place.
    ~Gateway() {
        if (active_) Show(Call("CloseModule"), SablePM_CloseModule(slot_));
        if (inserted_) sim::sable::RemoveModule(slot_);
    }

    // An explicit slot wins, then the first one the library reports, then kSimulatedSlot. With a
    // gateway in slot 2, --slot 3 gives 3 and no option gives 2; with no gateway and no option the
    // result is 1.
    bool Open(int chosenSlot) {
        uint8_t count = 0, slots[SABLEPM_MAX_SLOTS] = {};
        SablePM_TotalModule(&count, slots);
        int slot = chosenSlot >= 0 ? chosenSlot : (count > 0 ? slots[0] : kSimulatedSlot);
        slot_ = static_cast<uint8_t>(slot);
        char name[SABLE_MODULE_NAME_SIZE] = {};
        // The slot itself is queried because a chosen slot may be empty or hold some other kind of
        // module. Only an empty one is filled; a foreign module is refused before anything is
        // activated.
        const uint16_t kind = sim::sable::QueryModuleName(slot_, name);
        if (kind == SABLE_KIND_NONE) {
            auto gateway = std::make_shared<pm::PowerMeterGateway>();
            gateway->ConfigureExample();
            sim::sable::InsertModule(slot_, gateway);
            // The meter goes offline before RunCycle, so that cycle already runs without it.
            gateway->SetMeterOnline(kDroppedMeter, false);
            gateway->RunCycle();
            // Set before the activation below, so that the destructor takes the simulated module
            // out again even when the library refuses to activate it.
            inserted_ = true;
            Output::Get().Note("simulated controller: power-meter gateway in slot " +
                               std::to_string(slot) +
                               ", meters 1 to 3 on its bus, 4 listed but off it");
        } else if (kind != SABLE_KIND_POWER_METER_GATEWAY) {
            std::fprintf(stderr, "slot %d holds \"%s\", not a power-meter gateway\n", slot, name);
            return false;
        }
        active_ = Show(Call("ActiveModule"), SablePM_ActiveModule(slot_)) == SABLEPM_RES_OK;
        return active_;
    }

    uint8_t Slot() const { return slot_; }
    std::string Call(const std::string& operation, const std::string& arguments = "") const {
        return "SablePM_" + operation + "(slot " + std::to_string(slot_) +
               (arguments.empty() ? "" : ", " + arguments) + ")";
    }

  private:
    uint8_t slot_ = 0;
    bool active_ = false;
    bool inserted_ = false;
};

}  // namespace

void AddPowermeterCommands(CLI::App& family, CommandTree& tree) {
    // Static because CLI11 keeps references to these variables and fills them during parsing,
    // after this function has returned; the command lambdas read them later still, without a
    // capture. A slot of -1 means that no --slot was given.
    static int slot = -1;
    static unsigned meter = 0, index = 0;
    family.add_option("--slot", slot, "the gateway in slot N (default: the first one)")
        ->transform(Range(0, 7));

    // Asks the library without opening a Gateway, so no simulated module is put into an empty
    // slot. When no gateway is found the table has no rows.
    tree.Leaf(family, "modules", "the slots that hold a power-meter gateway", [] {
        uint8_t count = 0, slots[SABLEPM_MAX_SLOTS] = {};
        const int32_t r = Show("SablePM_TotalModule()", SablePM_TotalModule(&count, slots));
        std::vector<std::vector<Json>> rows;
        // The second bound keeps the index inside slots whatever count the library reports.
        for (uint8_t i = 0; i < count && i < SABLEPM_MAX_SLOTS; ++i)
            rows.push_back({"slot " + std::to_string(slots[i])});
        Output::Get().Table("modules", {"module"}, rows);
        return Finish(r == SABLEPM_RES_OK);
    });

    tree.Leaf(family, "list", "the gateway's meter-ID list with each meter's status", [] {
        Gateway g;
        if (!g.Open(slot)) return Finish(false);
        uint8_t count = 0, ids[SABLEPM_MAX_METER_IDS] = {};
        if (Show(g.Call("GetPMIDs"), SablePM_GetPMIDs(g.Slot(), &count, ids)) != SABLEPM_RES_OK)
            return Finish(false);
        Output::Get().Note("slot " + std::to_string(g.Slot()) + ": " + std::to_string(count) +
                           " meter(s)");
        std::vector<std::vector<Json>> rows;
        for (uint8_t k = 0; k < count; ++k) {
            uint8_t status = 0;
            // Successful status calls are not reported one by one, since their result is in the
            // table; only a failing call is shown, and it ends the listing without a partial
            // table.
            const int32_t r = SablePM_GetPowerMeterStatus(g.Slot(), ids[k], &status);
            if (r != SABLEPM_RES_OK) {
                Show(g.Call("GetPowerMeterStatus", "meter " + std::to_string(ids[k])), r);
                return Finish(false);
            }
            rows.push_back({k, ids[k], StatusText(status)});
        }
        Output::Get().Table("meters", {"record", "meter", "status"}, rows);
        return Finish(true);
    });

    CLI::App* read = tree.Leaf(family, "read", "one value of a meter with its name and unit", [] {
        Gateway g;
        if (!g.Open(slot)) return Finish(false);
        uint32_t bits = 0;
        const int32_t r = Show(g.Call("ReadData", "meter " + std::to_string(meter) + ", value " +
                                                      std::to_string(index)),
                               SablePM_ReadData(g.Slot(), static_cast<uint8_t>(meter),
                                                static_cast<uint16_t>(index), &bits));
        if (r != SABLEPM_RES_OK) return Finish(false);
        // INDEX was limited to SABLEPM_VALUE_COUNT - 1 while parsing, which is what allows the
        // lookup without a check here.
        const pm::ValueInfo& info = pm::kMeterValues[index];
        // The library delivers the value as the raw bits of a 32-bit float, so they are
        // reinterpreted, not converted: 0x3F800000 becomes 1.0, where a cast would give
        // 1065353216.
        const float value = std::bit_cast<float>(bits);
        char text[160];
        std::snprintf(text, sizeof text, "meter %u value %u (%s): %.3f %s  [0x%08X]", meter, index,
                      info.name, static_cast<double>(value), info.unit, bits);
        // JSON output gets the reading as an unrounded number; the text form rounds to three
        // decimals and adds the raw bits in hexadecimal.
        Output::Get().Field("value",
                            Json{{"meter", meter},
                                 {"index", index},
                                 {"name", info.name},
                                 {"reading", value},
                                 {"unit", info.unit}},
                            text);
        return Finish(true);
    });
    read->add_option("METER", meter, "meter ID")->required()->transform(Range(0, 255));
    read->add_option("INDEX", index, "value index")
        ->required()
        ->transform(Range(0, SABLEPM_VALUE_COUNT - 1));

    CLI::App* record = tree.Leaf(family, "record", "all 36 values of a meter as a table", [] {
        Gateway g;
        if (!g.Open(slot)) return Finish(false);
        const auto id = static_cast<uint8_t>(meter);
        // The status is fetched before the values and shown with them, because a meter that no
        // longer answers can still have a record of older values.
        uint8_t status = 0;
        if (Show(g.Call("GetPowerMeterStatus", "meter " + std::to_string(meter)),
                 SablePM_GetPowerMeterStatus(g.Slot(), id, &status)) != SABLEPM_RES_OK)
            return Finish(false);
        uint16_t count = 0;
        float values[SABLEPM_VALUE_COUNT] = {};
        if (Show(g.Call("ReadAllData_FLOAT", "meter " + std::to_string(meter)),
                 SablePM_ReadAllData_FLOAT(g.Slot(), id, &count, values)) != SABLEPM_RES_OK)
            return Finish(false);
        Output::Get().Field("status", status,
                            "meter " + std::to_string(meter) + ", status " + StatusText(status));
        std::vector<std::vector<Json>> rows;
        // count is what the library says it filled, kValueCount bounds the table of names and
        // units; the loop respects both.
        for (uint16_t v = 0; v < count && v < pm::kValueCount; ++v) {
            char reading[32];
            // The reading goes into the row as text, so the column shows three decimals (230.1
            // gives "230.100") and in JSON it is a string, unlike the number that the read command
            // gives.
            std::snprintf(reading, sizeof reading, "%.3f", static_cast<double>(values[v]));
            rows.push_back({v, pm::kMeterValues[v].name, reading, pm::kMeterValues[v].unit});
        }
        Output::Get().Table("values", {"#", "value", "reading", "unit"}, rows);
        return Finish(true);
    });
    // Fills the same variable as METER of the read command; it is required in both, so neither
    // runs on the default 0.
    record->add_option("METER", meter, "meter ID")->required()->transform(Range(0, 255));
}

}  // namespace fieldbus::tools
