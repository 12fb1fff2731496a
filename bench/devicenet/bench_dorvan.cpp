// A Dorvan build (Dorvan_XPe or Dorvan_CE: this program is built once against each) over the
// slot-module driver stand-in, with a DeviceNet master module emulator in a slot:
//   DorvanAreaRead         ReadInputArea of 8 bytes, operations per second
//   DriverAreaRead         the floor: the driver's own read of the same 8 bytes
//   DorvanReceiveCmdWait   a command whose reply comes 200 ms late: the calling thread's CPU
//                          over the wait, and the ReceiveCmd polls the driver saw per wait
// The reply wait polls the driver as the build gives it (every 1 ms, or again at once).
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <memory>

#include "Dorvan.h"
#include "bench/support/measure.h"
#include "platform/sable.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/sable/sable_control.h"

namespace {

using fieldbus::bench::ThreadCpuSeconds;

namespace sable = fieldbus::sim::sable;
namespace dnet = fieldbus::sim::devicenet;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kSlot = 1;
constexpr uint32_t kReplyDelayMs = 200;

bool StartWorld() {
    sable::ResetBackplane();
    auto module = std::make_shared<dnet::DevicenetMasterModule>();
    dnet::SimulatedSlave slave;
    slave.macId = 10;
    slave.connections = {{dnet::kPolled, {4, 2}}};
    module->AttachSlave(slave);
    sable::InsertModule(kSlot, module);
    return Dorvan_ActiveModule(kSlot) == DNET_RES_OK && Dorvan_SetMasterMACID(kSlot, 5) == 0 &&
           Dorvan_SetBaudRate(kSlot, 2) == 0 && Dorvan_AddDevice(kSlot, 10, 0) == 0 &&
           Dorvan_AddIOConnection(kSlot, 10, dnet::kPolled, 4, 2, 10) == 0 &&
           Dorvan_StartAllDevice(kSlot) == 0;
}
bool worldOk = false;

void DorvanAreaRead(benchmark::State& state) {
    if (!worldOk) return state.SkipWithError("set-up");
    std::array<uint8_t, 8> data{};
    for (auto _ : state)
        if (Dorvan_ReadInputArea(kSlot, 0, data.size(), data.data()) != 0)
            return state.SkipWithError("read failed");
    state.counters["ops_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(DorvanAreaRead)->UseRealTime()->MinTime(1.0);

void DriverAreaRead(benchmark::State& state) {
    if (!worldOk) return state.SkipWithError("set-up");
    std::array<uint8_t, 8> data{};
    for (auto _ : state)
        if (Sable_DPRAMReadMultiByte(kSlot, 0, data.data(), data.size()) != 0)
            return state.SkipWithError("read failed");
    state.counters["ops_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(DriverAreaRead)->UseRealTime()->MinTime(1.0);

void DorvanReceiveCmdWait(benchmark::State& state) {
    if (!worldOk) return state.SkipWithError("set-up");
    sable::SetReplyDelay(kSlot, kReplyDelayMs);
    double cpu = 0, wall = 0;
    uint32_t polls = 0;
    for (auto _ : state) {
        const uint32_t polls0 = sable::CallCount(kSlot, sable::DriverCall::ReceiveCmd);
        const double cpu0 = ThreadCpuSeconds();
        const auto start = Clock::now();
        const uint16_t status = Dorvan_GetMasterStatus(kSlot);
        cpu += ThreadCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        polls += sable::CallCount(kSlot, sable::DriverCall::ReceiveCmd) - polls0;
        if (status == DNET_RES_NO_REPLY) return state.SkipWithError("no reply");
    }
    sable::SetReplyDelay(kSlot, 0);
    const double n = double(state.iterations());
    state.counters["wait_ms"] = 1000.0 * wall / n;
    state.counters["cpu_pct_of_wait"] = 100.0 * cpu / wall;
    state.counters["polls_per_wait"] = double(polls) / n;
}
BENCHMARK(DorvanReceiveCmdWait)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    worldOk = StartWorld();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sable::ResetBackplane();
    return 0;
}
