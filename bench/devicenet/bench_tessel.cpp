// libTessel.so over a pseudo-terminal against the USB DeviceNet converter emulator:
//   TesselReadInputData  a ReadInputData of a polled slave's 4 input bytes, through the library
//   TesselRawRoundTrip   the floor: the same request bytes written to the port and the same
//                        reply read back, no library
// Counters carry the figures (medians of single calls); bench/run puts them in its table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Tessel.h"
#include "bench/support/measure.h"
#include "platform/os/os.h"
#include "platform/serial/serial_port.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"

namespace {

using fieldbus::bench::ReportMedian;
using fieldbus::bench::Seconds;

namespace usb = fieldbus::sim::usb;
namespace dnet = fieldbus::sim::devicenet;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPort = 4;
constexpr uint8_t kSlave = 10;

struct World {
    fieldbus::sim::canopen::ComPatternFolder folder;
    std::unique_ptr<usb::UsbConverter> converter;
    Bytes request;           // the ReadInputData frame the library wrote
    size_t replyLength = 0;  // the bytes of its reply
    bool ok = false;
};
World* theWorld = nullptr;

// The converter on kPort with one polled slave (4 in, 2 out), configured and started.
bool StartWorld(World& world) {
    if (!world.folder.Ok()) return false;
    usb::UsbConverterOptions options;
    options.portNumber = kPort;
    world.converter = std::make_unique<usb::UsbConverter>(options);
    if (!world.converter->Start()) return false;
    dnet::SimulatedSlave slave;
    slave.macId = kSlave;
    slave.connections = {{dnet::kPolled, {4, 2}}};
    world.converter->Module().AttachSlave(slave);
    world.converter->Module().SetInputData(kSlave, dnet::kPolled, {1, 2, 3, 4});
    return Tessel_ActiveModule(kPort) == 0 && Tessel_SetMasterMACID(kPort, 5) == 0 &&
           Tessel_SetBaudRate(kPort, 2) == 0 && Tessel_AddDevice(kPort, kSlave, 0) == 0 &&
           Tessel_AddIOConnection(kPort, kSlave, dnet::kPolled, 4, 2, 10) == 0 &&
           Tessel_StartAllDevice(kPort) == 0;
}

void TesselReadInputData(benchmark::State& state) {
    if (!theWorld->ok) return state.SkipWithError("set-up");
    uint16_t length = 0;
    std::array<uint8_t, TESSEL_MAX_REPLY_DATA> data{};
    theWorld->converter->TakeRequests();
    if (Tessel_ReadInputData(kPort, kSlave, dnet::kPolled, &length, data.data()) != 0 ||
        length != 4)
        return state.SkipWithError("read failed");
    const std::vector<Bytes> sent = theWorld->converter->TakeRequests();
    if (sent.size() != 1) return state.SkipWithError("one request frame expected");
    theWorld->request = sent.front();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const uint16_t r = Tessel_ReadInputData(kPort, kSlave, dnet::kPolled, &length, data.data());
        samples.push_back(Seconds(Clock::now() - start) * 1e6);
        if (r != 0 || length != 4) return state.SkipWithError("read failed");
    }
    ReportMedian(state, samples);
}
BENCHMARK(TesselReadInputData)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Writes the request and reads until `expect` bytes have come (0: until 50 ms of silence).
long Exchange(fieldbus::serial::SerialPort& port, const Bytes& request, size_t expect) {
    if (port.Write(request.data(), request.size()) != static_cast<long>(request.size())) return -1;
    std::array<uint8_t, 1024> buffer{};
    size_t got = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp && (expect == 0 || got < expect)) {
        const long n = port.ReadFor(buffer.data(), buffer.size(), expect == 0 ? 50 : 100);
        if (n < 0) return -1;
        if (n == 0 && expect == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

void TesselRawRoundTrip(benchmark::State& state) {
    if (!theWorld->ok || theWorld->request.empty()) return state.SkipWithError("set-up");
    Tessel_CloseModule(kPort);
    auto port = fieldbus::serial::SerialPort::Open(fieldbus::os::ComPortPath(kPort),
                                                   fieldbus::serial::LineSettings{},
                                                   fieldbus::serial::Timeouts{0, 100});
    if (!port) return state.SkipWithError("port");
    const long reply = Exchange(*port, theWorld->request, 0);
    if (reply <= 0) return state.SkipWithError("no reply");
    theWorld->replyLength = static_cast<size_t>(reply);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (Exchange(*port, theWorld->request, theWorld->replyLength) != reply)
            return state.SkipWithError("short reply");
        samples.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    ReportMedian(state, samples);
    state.counters["request_bytes"] = double(theWorld->request.size());
    state.counters["reply_bytes"] = double(reply);
}
BENCHMARK(TesselRawRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    world.ok = StartWorld(world);
    theWorld = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
