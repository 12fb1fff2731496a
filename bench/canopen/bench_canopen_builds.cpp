// The PCI-board build (libPellamU.so, the simulated computer's CANopen board) and the slot build
// (libQuorraW_API.so, the simulated backplane's CANopen module). Their emulators run in this
// process, so the waiting figures are the calling thread's own CPU time, beside the whole
// process's (the library's event thread and the emulator included):
//   PellamWaitCpu200ms, QuorraWaitCpu200ms  one blocking SDO read whose reply is lost, with a
//                         200 ms FunctionTimeout: CPU while the call waits for its time-out
//   QuorraAckWaitCpu      a blocking read whose acknowledgement comes 80 ms late: CPU over it
//   QuorraMultiPdoFast    GetMultiPDOData_Fast of 8 mapped PDOs from the dual-port memory (its
//                         short bounded look at the busy bytes), per call and its CPU share
//   QuorraMultiPdoFastHeld  the same while one record stays busy: CPU until its time-out
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "PellamU.h"
#include "QuorraW_API.h"
#include "bench/support/measure.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "sim/sable/sable_control.h"

namespace {

using fieldbus::bench::ProcessCpuSeconds;
using fieldbus::bench::ThreadCpuSeconds;

namespace sim = fieldbus::sim::canopen;
namespace computer = fieldbus::sim::kestrel;
namespace backplane = fieldbus::sim::sable;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kBoard = 4;
constexpr uint8_t kSlot = 2;
constexpr uint8_t kNode = 5;
constexpr uint32_t kWaitMs = 200;
constexpr uint8_t kSdoRead = 0x10;
constexpr unsigned kPdos = 8;

// One build's calls for the wait.
struct Build {
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t, uint8_t, uint8_t, uint8_t);
    uint16_t(FIELDBUS_CALL* AddNode)(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t);
    uint16_t(FIELDBUS_CALL* SDOReadData)(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t*, uint8_t*,
                                         uint8_t);
    void(FIELDBUS_CALL* SetFunctionTimeout)(uint8_t, uint32_t);
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t);
};

// Each blocking read loses its reply (the emulator's fault) and waits for its time-out.
template <typename LoseReplies>
void WaitCpu(benchmark::State& state, const Build& b, uint8_t no, LoseReplies&& loseReplies) {
    if (b.InitMaster(no, 0x7F, 5, 1) != RES_OK || b.AddNode(no, kNode, 0, 0, 0, 1) != RES_OK)
        return state.SkipWithError("set-up");
    b.SetFunctionTimeout(no, kWaitMs);
    double thread = 0, process = 0, wall = 0;
    uint32_t length = 0;
    uint8_t data[1024];
    for (auto _ : state) {
        loseReplies();
        const double thread0 = ThreadCpuSeconds(), process0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        const uint16_t r = b.SDOReadData(no, kNode, 0x1018, 1, &length, data, 1);
        thread += ThreadCpuSeconds() - thread0;
        process += ProcessCpuSeconds() - process0;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        if (r != RES_TIMEOUT) return state.SkipWithError("the read did not time out");
    }
    state.counters["wait_ms"] = 1000.0 * wall / double(state.iterations());
    state.counters["cpu_pct_of_wait"] = 100.0 * thread / wall;
    state.counters["process_cpu_pct"] = 100.0 * process / wall;
    b.ShutdownMaster(no);
}

#define BUILD_CALLS(prefix)                                             \
    Build {                                                             \
        &prefix##_InitMaster, &prefix##_AddNode, &prefix##_SDOReadData, \
            &prefix##_SetFunctionTimeout, &prefix##_ShutdownMaster      \
    }

void PellamWaitCpu200ms(benchmark::State& state) {
    computer::ResetComputer();
    auto board = std::make_shared<computer::CanopenPciBoard>();
    computer::InsertBoard(kBoard, board);
    board->Firmware()->AttachNode(kNode);
    WaitCpu(state, BUILD_CALLS(Pellam), kBoard,
            [&] { board->SetFaults({.dropCode = kSdoRead, .dropReplies = 1}); });
    computer::ResetComputer();
}
BENCHMARK(PellamWaitCpu200ms)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void QuorraWaitCpu200ms(benchmark::State& state) {
    backplane::ResetBackplane();
    auto module = std::make_shared<sim::CanopenSlotModule>();
    backplane::InsertModule(kSlot, module);
    module->Firmware()->AttachNode(kNode);
    WaitCpu(state, BUILD_CALLS(Quorra), kSlot, [&] {
        sim::MailboxFaults faults;
        faults.dropCode = kSdoRead;
        faults.dropReplies = 1;
        module->SetFaults(faults);
    });
    backplane::ResetBackplane();
}
BENCHMARK(QuorraWaitCpu200ms)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each request's acknowledgement comes 80 ms late (within the 100 ms the send waits for it):
// the calling thread's CPU over a blocking read, nearly all of it the acknowledgement wait.
void QuorraAckWaitCpu(benchmark::State& state) {
    backplane::ResetBackplane();
    auto module = std::make_shared<sim::CanopenSlotModule>();
    backplane::InsertModule(kSlot, module);
    module->Firmware()->AttachNode(kNode);
    if (Quorra_InitMaster(kSlot, 0x7F, 5, 1) != RES_OK ||
        Quorra_AddNode(kSlot, kNode, 0, 0, 0, 1) != RES_OK)
        return state.SkipWithError("set-up");
    sim::MailboxFaults faults;
    faults.ackDelayMs = 80;
    module->SetFaults(faults);
    double cpu = 0, wall = 0;
    uint32_t length = 0;
    uint8_t data[1024];
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const auto start = Clock::now();
        const uint16_t r = Quorra_SDOReadData(kSlot, kNode, 0x1018, 1, &length, data, 1);
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpu0;
        if (r != RES_OK) return state.SkipWithError("read failed");
    }
    state.counters["call_ms"] = 1000.0 * wall / double(state.iterations());
    state.counters["cpu_pct_of_call"] = 100.0 * cpu / wall;
    Quorra_ShutdownMaster(kSlot);
    backplane::ResetBackplane();
}
BENCHMARK(QuorraAckWaitCpu)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void QuorraMultiPdoFast(benchmark::State& state) {
    backplane::ResetBackplane();
    auto module = std::make_shared<sim::CanopenSlotModule>();
    backplane::InsertModule(kSlot, module);
    module->Firmware()->AttachNode(kNode);
    if (Quorra_InitMaster(kSlot, 0x7F, 5, 1) != RES_OK) return state.SkipWithError("set-up");
    // COB-IDs 0x181.. in records 0..7, each holding 8 data bytes.
    sim::Bytes map{sim::kPdoRecordMapCode, 0, 0, 0};
    std::vector<uint16_t> ids;
    for (unsigned k = 0; k < kPdos; ++k) {
        const auto id = static_cast<uint16_t>(0x181 + k);
        ids.push_back(id);
        map.push_back(static_cast<uint8_t>(id & 0xFF));
        map.push_back(static_cast<uint8_t>(id >> 8));
        backplane::PokeDpram(kSlot, 2 + 11 * k, {0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    }
    module->InjectMessage(map);
    uint8_t lengths[kPdos] = {}, all[8 * kPdos] = {};
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp &&
           (Quorra_GetMultiPDOData_Fast(kSlot, kPdos, ids.data(), lengths, all) != RES_OK ||
            lengths[kPdos - 1] != 8)) {
    }
    if (lengths[kPdos - 1] != 8) return state.SkipWithError("no PDO records mapped");
    std::vector<double> samples;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const auto start = Clock::now();
        const uint16_t r = Quorra_GetMultiPDOData_Fast(kSlot, kPdos, ids.data(), lengths, all);
        const double us = std::chrono::duration<double>(Clock::now() - start).count() * 1e6;
        cpu += ThreadCpuSeconds() - cpu0;
        wall += us * 1e-6;
        samples.push_back(us);
        if (r != RES_OK) return state.SkipWithError("read failed");
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p90_us"] = samples[samples.size() * 9 / 10];
    state.counters["cpu_pct_of_call"] = 100.0 * cpu / wall;
    Quorra_ShutdownMaster(kSlot);
    backplane::ResetBackplane();
}
BENCHMARK(QuorraMultiPdoFast)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same call while one record's busy byte stays raised: it looks again, pass after pass
// with a yield between passes, until its 200 ms FunctionTimeout.
void QuorraMultiPdoFastHeld(benchmark::State& state) {
    backplane::ResetBackplane();
    auto module = std::make_shared<sim::CanopenSlotModule>();
    backplane::InsertModule(kSlot, module);
    if (Quorra_InitMaster(kSlot, 0x7F, 5, 1) != RES_OK) return state.SkipWithError("set-up");
    module->InjectMessage({sim::kPdoRecordMapCode, 0, 0, 0, 0x81, 0x01});
    backplane::PokeDpram(kSlot, 2, {0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    const uint16_t id = 0x181;
    uint8_t length = 0, data[8] = {};
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp &&
           (Quorra_GetMultiPDOData_Fast(kSlot, 1, &id, &length, data) != RES_OK || length != 8)) {
    }
    backplane::PokeDpram(kSlot, 2, {1});  // the record's busy byte, as the module raises it
    if (length != 8) return state.SkipWithError("set-up");
    Quorra_SetFunctionTimeout(kSlot, kWaitMs);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const auto start = Clock::now();
        const uint16_t r = Quorra_GetMultiPDOData_Fast(kSlot, 1, &id, &length, data);
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpu0;
        if (r != RES_TIMEOUT) return state.SkipWithError("the call did not time out");
    }
    state.counters["wait_ms"] = 1000.0 * wall / double(state.iterations());
    state.counters["cpu_pct_of_wait"] = 100.0 * cpu / wall;
    Quorra_ShutdownMaster(kSlot);
    backplane::ResetBackplane();
}
BENCHMARK(QuorraMultiPdoFastHeld)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
