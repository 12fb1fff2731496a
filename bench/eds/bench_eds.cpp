#include <benchmark/benchmark.h>

#include <string>

#include "Marlow.h"
#include "canopen/core/eds/eds_configure.h"
#include "canopen/core/eds/eds_text.h"
#include "sim/canopen/pty_converter.h"

namespace {

using namespace fieldbus::canopen;

const std::string kLargest = std::string(FIELDBUS_EDS_DATA) + "/e35_large.eds";
constexpr uint8_t kNode = 3;

// Takes every request of the walk and sends nothing.
class NullTarget final : public EdsNodeTarget {
  public:
    Result AddNode() override { return kOk; }
    Result StartNode() override { return kOk; }
    Result SetSyncCobId(uint16_t) override { return kOk; }
    Result SetEmcyCobId(uint16_t) override { return kOk; }
    Result InstallPdo(const EdsPdo&) override {
        ++pdos;
        return kOk;
    }
    // Any other answer would end the PDO walk before its next InstallPdo.
    Result Reachable() override { return kOk; }
    unsigned pdos = 0;
};

void ReadFile(benchmark::State& state) {
    for (auto _ : state) {
        EdsText text(kLargest, kNode);
        benchmark::DoNotOptimize(text.Load());
    }
}
BENCHMARK(ReadFile)->Unit(benchmark::kMicrosecond);

// The reader alone: the file read and every lookup of the configuration walk.
void ReadAndWalk(benchmark::State& state) {
    unsigned pdos = 0;
    for (auto _ : state) {
        EdsText text(kLargest, kNode);
        text.Load();
        NullTarget target;
        benchmark::DoNotOptimize(ConfigureNode(text, target));
        // The target is new in each pass, so this is one pass's count, not a sum: 4 PDOs report 4
        // after any number of iterations.
        pdos = target.pdos;
    }
    state.counters["pdos"] = pdos;
}
BENCHMARK(ReadAndWalk)->Unit(benchmark::kMicrosecond);

void WalkOnly(benchmark::State& state) {
    EdsText text(kLargest, kNode);
    text.Load();
    for (auto _ : state) {
        NullTarget target;
        benchmark::DoNotOptimize(ConfigureNode(text, target));
    }
}
BENCHMARK(WalkOnly)->Unit(benchmark::kMicrosecond);

// A synchronous load through the library into the emulator's node, over the pseudo-terminal.
void SynchronousLoadAgainstEmulator(benchmark::State& state) {
    using namespace fieldbus::sim::canopen;
    ComPatternFolder folder;
    ConverterOptions options;
    options.portNumber = 1;
    PtyConverter converter(options);
    std::string error;
    // The order matters: the firmware is asked for a node only once the converter has started.
    if (!folder.Ok() || !converter.Start(&error) ||
        converter.Firmware()->AttachNodeFromEds(kNode, kLargest, &error) == nullptr) {
        state.SkipWithError(("no converter: " + error).c_str());
        return;
    }
    if (Marlow_InitMaster(1, 0, 5, 1) != RES_OK) {
        state.SkipWithError("InitMaster failed");
        return;
    }
    for (auto _ : state) {
        if (Marlow_EDS_Load(1, kNode, kLargest.c_str(), 0, 0, 1) != RES_OK) {
            state.SkipWithError("EDS_Load failed");
            // Leaves only the loop, so the shutdown below still runs after a failed load.
            break;
        }
    }
    Marlow_ShutdownMaster(1);
    converter.Stop();
}
// Wall time is measured because CPU time would leave out the waits for replies.
BENCHMARK(SynchronousLoadAgainstEmulator)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
