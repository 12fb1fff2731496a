// The CANopen core's hot paths in memory: a reply dispatched into its slot and collected, a
// whole blocking operation against an interface that answers at once, and an event reply filed
// into the rings and taken by its getter. No ports, no threads: what the core itself costs.
#include <benchmark/benchmark.h>

#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

using namespace fieldbus::canopen;
using testing::Bytes;
using testing::CoreWorld;

static void DispatchAndCollectADataReply(benchmark::State& bench) {
    CoreWorld world;
    const SlotKey key{0, cmd::PDORemote, 0x181};
    const Bytes reply{0x31, 0x81, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t request[] = {0x31};
    for (auto _ : bench) {
        SendRequest(*world.state, key, request, true);
        world.Reply(reply);
        Reply out;
        benchmark::DoNotOptimize(WaitResult(*world.state, key, out));
        world.transport.sent.clear();
        world.transport.sentOn.clear();
    }
}
BENCHMARK(DispatchAndCollectADataReply);

static void BlockingSdoReadAnsweredAtOnce(benchmark::State& bench) {
    CoreWorld world;
    const Bytes reply{0x10, 0x05, 0x00, 0x43, 0x18, 0x10, 0x01, 0xD0, 0xD1, 0xD2, 0xD3};
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x60) world.Reply(reply);
    };
    uint32_t length = 0;
    uint8_t data[1024];
    for (auto _ : bench) {
        benchmark::DoNotOptimize(SDOReadData(*world.state, 1, 5, 0x1018, 1, &length, data, 1));
        world.transport.sent.clear();
        world.transport.sentOn.clear();
    }
}
BENCHMARK(BlockingSdoReadAnsweredAtOnce);

static void EventReplyFiledAndTaken(benchmark::State& bench) {
    CoreWorld world;
    const Bytes reply{0x40, 0, 0, 0x21, 0x06, 1,    2,    3,    4,   5,
                      6,    7, 8, 0x81, 0x01, 0x03, 0xE1, 0xE2, 0xE3};
    uint8_t ifNo = 0, node = 0, len = 0, bytes[8];
    uint16_t cobId = 0;
    for (auto _ : bench) {
        world.Reply(reply);
        benchmark::DoNotOptimize(GetEMCYData(*world.state, &ifNo, &node, bytes));
        benchmark::DoNotOptimize(GetMasterRxPDOEvent(*world.state, &ifNo, &cobId, &len, bytes));
    }
}
BENCHMARK(EventReplyFiledAndTaken);

BENCHMARK_MAIN();
