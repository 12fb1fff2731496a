// SableW_PM's bad-argument sweep: every export with a slot above 7, null outputs, meters that are
// not listed, value indices out of range, values the gateway refuses, before ActiveModule, on an
// active module and after CloseModule. After every row the driver's journal shows whether a
// frame was sent: only where a row says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SableW_PM.h"
#include "platform/sable.h"
#include "sim/powermeter_gateway/gateway_module.h"
#include "sim/sable/sable_control.h"
#include "tests/sweep/export_list.h"

namespace {

namespace sable = fieldbus::sim::sable;
namespace pm = fieldbus::sim::powermeter;

constexpr uint8_t kSlot = 2;
// The only meter SetUp gives the gateway. kUnlisted must stay out of that list, or the rows
// expecting SABLEPM_RES_NO_METER would find a meter.
constexpr uint8_t kMeter = 5;
constexpr uint8_t kUnlisted = 99;
// The library's result for a driver refusal is the base plus the driver's code, so these three can
// be compared directly with what a call returns.
constexpr int32_t kNotOpen = SABLEPM_RES_DRIVER_BASE + sable::kNotOpen;
constexpr int32_t kInvalidSlot = SABLEPM_RES_DRIVER_BASE + sable::kInvalidSlot;
constexpr int32_t kNoModule = SABLEPM_RES_DRIVER_BASE + sable::kNoModule;

struct Outputs {
    // Starts at a value other than 0 so that CountZero holds only if the call itself wrote the 0.
    // The same goes for length and LengthZero.
    uint8_t byte = 77;
    uint8_t bytes[256] = {};
    uint16_t length = 77;
    uint32_t value = 0;
    float floats[SABLEPM_VALUE_COUNT] = {};
};

// Filled by position, so a row may stop after `expected`: it then must send no frame and has no
// output checked. A row that sets `zeroed` has to spell out `frames` first.
struct Row {
    std::string name;
    std::function<int32_t(uint8_t slot, Outputs&)> call;
    int32_t expected;
    // Frames the row sends to the gateway in kSlot (0: nothing may be sent).
    unsigned frames = 0;
    // The count or length output that a failing row must set to 0 (none: nothing to look at).
    std::function<bool(const Outputs&)> zeroed;
};

// Wraps one call in a lambda without captures, so the expression may use only `slot`, `o` and
// names that need no capture, such as constants and statics. Many rows use just one of the two
// parameters, hence maybe_unused.
#define PM_CALL(expression) \
    [](uint8_t slot [[maybe_unused]], Outputs& o [[maybe_unused]]) -> int32_t { return expression; }

bool LengthZero(const Outputs& o) {
    return o.length == 0;
}
bool CountZero(const Outputs& o) {
    return o.byte == 0;
}

// Every command, with arguments the gateway takes.
struct Command {
    const char* name;
    std::function<int32_t(uint8_t slot, Outputs&)> call;
};
// Each command is reused with two targets: AlwaysRows sends it to slot 8, and ClosedRows to a slot
// that is not open. The arguments must therefore be acceptable, so that the slot is the only
// reason to fail.
const std::vector<Command>& Commands() {
    // Static so that the SetPMIDs lambda can use it without a capture and after this function has
    // returned.
    static const uint8_t ids[] = {kMeter};
    static const std::vector<Command> commands = {
        {"GetFirmwareVersion", PM_CALL(SablePM_GetFirmwareVersion(slot))},
        {"SetPMIDs", [](uint8_t slot, Outputs&) { return SablePM_SetPMIDs(slot, 1, ids); }},
        {"GetPMIDs", PM_CALL(SablePM_GetPMIDs(slot, &o.byte, o.bytes))},
        {"SetBaudRate", PM_CALL(SablePM_SetBaudRate(slot, SABLEPM_BAUD_125K))},
        {"GetBaudRate", PM_CALL(SablePM_GetBaudRate(slot, &o.byte))},
        {"SetAutoRespTime", PM_CALL(SablePM_SetAutoRespTime(slot, 500))},
        {"GetAutoRespTime", PM_CALL(SablePM_GetAutoRespTime(slot, o.bytes))},
        {"GetCANStatus", PM_CALL(SablePM_GetCANStatus(slot, &o.byte))},
        {"StartAutoResp", PM_CALL(SablePM_StartAutoResp(slot))},
        {"StopAutoResp", PM_CALL(SablePM_StopAutoResp(slot))},
    };
    return commands;
}

// The meter-data functions, for meter `kMeter`.
const std::vector<Command>& MeterDataCalls() {
    // Kept apart from Commands because the expected answers differ: on slot 8 these give
    // SABLEPM_RES_INVALID_ARGUMENT, not the driver's code. ClosedRows adds no row for them on a
    // slot that is not open.
    static const std::vector<Command> calls = {
        {"GetPowerMeterStatus", PM_CALL(SablePM_GetPowerMeterStatus(slot, kMeter, &o.byte))},
        {"ReadData", PM_CALL(SablePM_ReadData(slot, kMeter, 0, &o.value))},
        {"ReadAllData_BYTE", PM_CALL(SablePM_ReadAllData_BYTE(slot, kMeter, &o.length, o.bytes))},
        {"ReadAllData_FLOAT",
         PM_CALL(SablePM_ReadAllData_FLOAT(slot, kMeter, &o.length, o.floats))},
    };
    return calls;
}

// Rows for slot 8 and for null pointers, in every phase: nothing is sent or read.
std::vector<Row> AlwaysRows() {
    // The null-pointer rows use the slot under test and expect the same code in every phase, so
    // the pointer check must come before anything that depends on the slot being open.
    std::vector<Row> rows = {
        {"TotalModule without Count", PM_CALL(SablePM_TotalModule(nullptr, o.bytes)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"TotalModule without Slots", PM_CALL(SablePM_TotalModule(&o.byte, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetDLLVersion needs no module", PM_CALL(SablePM_GetDLLVersion()), 257},
        {"ActiveModule of slot 8", PM_CALL(SablePM_ActiveModule(8)), kInvalidSlot},
        {"ActiveModule of the empty slot 6", PM_CALL(SablePM_ActiveModule(6)), kNoModule},
        {"CloseModule of slot 8", PM_CALL(SablePM_CloseModule(8)), kInvalidSlot},
        {"ResetFirmware of slot 8", PM_CALL(SablePM_ResetFirmware(8)), kInvalidSlot},
        {"SetPMIDs without IDs", PM_CALL(SablePM_SetPMIDs(slot, 1, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetPMIDs without Count", PM_CALL(SablePM_GetPMIDs(slot, nullptr, o.bytes)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetBaudRate without BaudRate", PM_CALL(SablePM_GetBaudRate(slot, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetAutoRespTime without Time", PM_CALL(SablePM_GetAutoRespTime(slot, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetCANStatus without Status", PM_CALL(SablePM_GetCANStatus(slot, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"GetPowerMeterStatus without Status",
         PM_CALL(SablePM_GetPowerMeterStatus(slot, kMeter, nullptr)), SABLEPM_RES_INVALID_ARGUMENT},
        {"ReadData without Value", PM_CALL(SablePM_ReadData(slot, kMeter, 0, nullptr)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"ReadAllData_BYTE without Length",
         PM_CALL(SablePM_ReadAllData_BYTE(slot, kMeter, nullptr, o.bytes)),
         SABLEPM_RES_INVALID_ARGUMENT},
        {"ReadAllData_FLOAT without Count",
         PM_CALL(SablePM_ReadAllData_FLOAT(slot, kMeter, nullptr, o.floats)),
         SABLEPM_RES_INVALID_ARGUMENT},
    };
    // This row and the next two pass a valid count or length with a null buffer. The call must
    // fail and still set that output to 0, so a caller that ignores the result does not go on to
    // use a stale count.
    rows.push_back({"GetPMIDs without IDs", PM_CALL(SablePM_GetPMIDs(slot, &o.byte, nullptr)),
                    SABLEPM_RES_INVALID_ARGUMENT, 0, CountZero});
    rows.push_back({"ReadAllData_BYTE without Buffer",
                    PM_CALL(SablePM_ReadAllData_BYTE(slot, kMeter, &o.length, nullptr)),
                    SABLEPM_RES_INVALID_ARGUMENT, 0, LengthZero});
    rows.push_back({"ReadAllData_FLOAT without Buffer",
                    PM_CALL(SablePM_ReadAllData_FLOAT(slot, kMeter, &o.length, nullptr)),
                    SABLEPM_RES_INVALID_ARGUMENT, 0, LengthZero});
    // The lambda copies the command's function and ignores the slot Run passes in, calling with 8
    // instead.
    for (const Command& c : Commands())
        rows.push_back({std::string(c.name) + " on slot 8",
                        [call = c.call](uint8_t, Outputs& o) { return call(8, o); }, kInvalidSlot});
    for (const Command& c : MeterDataCalls())
        rows.push_back({std::string(c.name) + " on slot 8",
                        [call = c.call](uint8_t, Outputs& o) { return call(8, o); },
                        SABLEPM_RES_INVALID_ARGUMENT});
    return rows;
}

// A slot that is not open: every command's send fails, nothing reaches the gateway.
std::vector<Row> ClosedRows() {
    std::vector<Row> rows = AlwaysRows();
    // Only GetPMIDs has a count to check here. For the others the null function pointer makes an
    // empty std::function, which Run skips.
    for (const Command& c : Commands())
        rows.push_back({std::string(c.name) + " on a slot not open", c.call, kNotOpen, 0,
                        std::string(c.name) == "GetPMIDs" ? CountZero : nullptr});
    return rows;
}

std::vector<Row> ActiveRows() {
    std::vector<Row> rows = AlwaysRows();
    // Each row has one fault: the unlisted-meter rows use value index 0, and the bad-index rows
    // use the listed meter. The last three expect one frame, because the gateway can refuse only a
    // request that has reached it.
    const std::vector<Row> more = {
        {"GetPowerMeterStatus of an unlisted meter",
         PM_CALL(SablePM_GetPowerMeterStatus(slot, kUnlisted, &o.byte)), SABLEPM_RES_NO_METER},
        {"ReadData of an unlisted meter", PM_CALL(SablePM_ReadData(slot, kUnlisted, 0, &o.value)),
         SABLEPM_RES_NO_METER},
        {"ReadAllData_BYTE of an unlisted meter",
         PM_CALL(SablePM_ReadAllData_BYTE(slot, kUnlisted, &o.length, o.bytes)),
         SABLEPM_RES_NO_METER, 0, LengthZero},
        {"ReadAllData_FLOAT of an unlisted meter",
         PM_CALL(SablePM_ReadAllData_FLOAT(slot, kUnlisted, &o.length, o.floats)),
         SABLEPM_RES_NO_METER, 0, LengthZero},
        {"ReadData of value 36", PM_CALL(SablePM_ReadData(slot, kMeter, 36, &o.value)),
         SABLEPM_RES_BAD_VALUE_INDEX},
        {"ReadData of value 65535", PM_CALL(SablePM_ReadData(slot, kMeter, 0xFFFF, &o.value)),
         SABLEPM_RES_BAD_VALUE_INDEX},
        // Values the gateway refuses: its error code, unchanged.
        {"SetBaudRate 8", PM_CALL(SablePM_SetBaudRate(slot, 8)), pm::kErrBadBitRate, 1},
        {"SetPMIDs of 46 meters",
         [](uint8_t slot, Outputs&) {
             uint8_t ids[46];
             // Fills in 1 to 46, all different, so the refusal can only be about the number of
             // meters and not about a duplicate.
             for (uint8_t i = 0; i < 46; ++i) ids[i] = static_cast<uint8_t>(i + 1);
             return SablePM_SetPMIDs(slot, 46, ids);
         },
         pm::kErrTooManyMeters, 1},
        {"SetPMIDs of one meter twice",
         [](uint8_t slot, Outputs&) {
             // Two entries are far below the 46 refused above, which leaves the repeated ID as the
             // only fault.
             const uint8_t ids[] = {kMeter, kMeter};
             return SablePM_SetPMIDs(slot, 2, ids);
         },
         pm::kErrDuplicateMeter, 1},
    };
    // All rows of a phase run against the same gateway, so a new row that changes its meter list
    // would affect the rows after it.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

struct PmSweep : ::testing::Test {
    void SetUp() override {
        sable::ResetBackplane();
        gateway = std::make_shared<pm::PowerMeterGateway>();
        // The meter is both attached and stored in the ID list before the gateway goes into the
        // slot, so the library meets a gateway that is already set up.
        gateway->AttachMeter(kMeter);
        gateway->StoreMeterIds({kMeter});
        sable::InsertModule(kSlot, gateway);
    }
    void TearDown() override { sable::ResetBackplane(); }

    // Counts over all slots, so a frame sent to a slot other than kSlot is noticed too.
    size_t FramesSent() {
        size_t frames = 0;
        for (uint8_t s = 0; s < SABLE_SLOT_COUNT; ++s) frames += sable::SentFrames(s).size();
        return frames;
    }
    void Run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // New for each row, so an output written by one row cannot satisfy the check of the
            // next.
            Outputs out;
            // The journals are not cleared between rows and the total keeps growing, so only the
            // difference belongs to this row: 3 before and 4 after is one frame. Frames sent
            // before Run do not count either.
            const size_t before = FramesSent();
            // EXPECT and not ASSERT, so that a failing row is reported by name and the remaining
            // rows still run.
            EXPECT_EQ(row.call(kSlot, out), row.expected) << row.name;
            EXPECT_EQ(FramesSent() - before, row.frames) << row.name << ": frames sent";
            if (row.zeroed) {
                EXPECT_TRUE(row.zeroed(out)) << row.name << ": count or length not 0";
            }
        }
    }

    std::shared_ptr<pm::PowerMeterGateway> gateway;
};

// The gateway is in the slot but nobody has opened it, so commands must answer kNotOpen and not
// kNoModule.
TEST_F(PmSweep, BeforeActiveModule) {
    Run(ClosedRows());
}

TEST_F(PmSweep, ActiveModule) {
    // ASSERT stops here if the slot does not open; otherwise the rows would fail for that reason
    // and hide it.
    ASSERT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    Run(ActiveRows());
}

// Every export of the library's .def file is the subject of at least one row of the phases.
TEST(PmSweepTable, EveryExportHasARow) {
    std::vector<std::string> names;
    // The tables are only built, not run, so no fixture is needed. Only the first word counts:
    // "GetPMIDs without Count" covers GetPMIDs, so a row's name must start with the exact export
    // name without its prefix.
    for (const std::vector<Row>& phase : {ClosedRows(), ActiveRows()})
        for (const Row& row : phase) names.push_back(row.name);
    EXPECT_TRUE(sweep::CoversTheDeliverablesExports(names));
}

// Uses the same table as before opening: a closed slot must answer just like one that was never
// opened.
TEST_F(PmSweep, AfterCloseModule) {
    ASSERT_EQ(SablePM_ActiveModule(kSlot), SABLEPM_RES_OK);
    ASSERT_EQ(SablePM_CloseModule(kSlot), SABLEPM_RES_OK);
    Run(ClosedRows());
}

}  // namespace
