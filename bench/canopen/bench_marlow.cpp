// libMarlow.so over pseudo-terminals against converter emulators that run in processes of their
// own, so that what this process spends (its CPU time) is the library's alone:
//   RawRoundTrip          the floor: the request and result-poll frames of a 4-byte SDO read
//                         written to the port and the reply read back, no library
//   BlockingSdoRead       the same read through Marlow_SDOReadData (Block 1)
//   IdleInterfaceCpu      CPU of an open, initialised, idle interface (its reader and polls)
//   CadenceFloorCpu       a bare thread keeping the 2 ms event-poll pace
//   ProtocolPaceFloorCpu  the floor of an idle interface: that pace, each poll answered and its
//                         reply read as it arrives
//   NonBlockingThroughput PDORemote requests kept in flight on 50 COB-IDs, replies per second
//   WaitCpu200ms          CPU spent while one blocking read waits 200 ms for a slow reply (the
//                         process, and the calling thread alone)
//   EdsLoad               a synchronous EDS_Load of the largest EDS file into the emulator
//   DispatchStream        reply frames reassembled and dispatched in memory, against a copy
//   CopyStream            of the same bytes
// The waiting strategy is the library's (FIELDBUS_WAIT_STRATEGY); bench/run runs this program
// once per strategy and puts the figures side by side. Counters carry the figures; timings of
// single iterations go into medians.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Marlow.h"
#include "bench/support/measure.h"
#include "canopen/core/dispatcher.h"
#include "canopen/core/master_state.h"
#include "canopen/serial/frame_assembler.h"
#include "platform/os/os.h"
#include "platform/serial/serial_port.h"
#include "sim/canopen/pty_converter.h"
#include "tests/support/canopen_fakes.h"

namespace {

using fieldbus::bench::ProcessCpuSeconds;
using fieldbus::bench::ReportMedian;
using fieldbus::bench::Seconds;
using fieldbus::bench::ThreadCpuSeconds;

namespace sim = fieldbus::sim::canopen;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFastPort = 1;  // answers at once
constexpr uint8_t kSlowPort = 2;  // SDO replies 200 ms late
constexpr uint8_t kEdsPort = 3;   // a node built from the EDS file
constexpr uint8_t kNode = 5;
constexpr uint8_t kEdsNode = 3;
constexpr uint32_t kSlowReplyMs = 200;

std::string EdsPath() {
    const char* path = std::getenv("BENCH_EDS_FILE");
    return path != nullptr ? path : std::string(FIELDBUS_EDS_DATA) + "/e35_large.eds";
}

// A converter emulator in a child process: it starts, reports ready on a pipe and serves until
// its control pipe is closed.
class ConverterProcess {
  public:
    enum class Kind { Fast, Slow, Eds };
    bool Start(uint8_t port, Kind kind) {
        int ready[2], control[2];
        if (pipe(ready) != 0 || pipe(control) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(ready[0]);
            close(control[1]);
            sim::ConverterOptions options;
            options.portNumber = port;
            options.firmware.durationMs.fill(0);  // every command is done at once
            sim::PtyConverter converter(options);
            bool ok = converter.Start();
            if (ok && kind == Kind::Eds)
                ok = converter.Firmware()->AttachNodeFromEds(kEdsNode, EdsPath()) != nullptr;
            else if (ok)
                converter.Firmware()->AttachNode(kNode);
            if (ok && kind == Kind::Slow)
                converter.SetFaults(sim::FaultPlan{.onlyCode = 0x10, .delayMs = kSlowReplyMs});
            const char answer = ok ? 'y' : 'n';
            ssize_t ignored = write(ready[1], &answer, 1);
            char c;
            while (read(control[0], &c, 1) > 0) {
            }
            converter.Stop();
            (void)ignored;
            _exit(0);
        }
        close(ready[1]);
        close(control[0]);
        control_ = control[1];
        char answer = 'n';
        const bool ok = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        return ok;
    }
    ~ConverterProcess() {
        if (pid_ <= 0) return;
        close(control_);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    int control_ = -1;
};

struct World {
    sim::ComPatternFolder folder;
    ConverterProcess fast, slow, eds;
    bool ok = false;
};
World* theWorld = nullptr;

// --- the floor ------------------------------------------------------------------------------

Bytes Frame(const Bytes& payload) {
    Bytes frame{fieldbus::canopen::kFrameStart, static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// Writes the payloads as separate frames and reads until one reply of `code` has come.
bool Exchange(fieldbus::serial::SerialPort& port, const std::vector<Bytes>& payloads,
              uint8_t code) {
    for (const Bytes& p : payloads) {
        const Bytes frame = Frame(p);
        if (port.Write(frame.data(), frame.size()) != static_cast<long>(frame.size())) return false;
    }
    fieldbus::canopen::FrameAssembler assembler;
    std::array<uint8_t, 512> buffer{};
    bool done = false;
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (!done && Clock::now() < giveUp) {
        const long n = port.ReadFor(buffer.data(), buffer.size(), 100);
        if (n < 0) return false;
        assembler.Feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)),
                       [&](std::span<const uint8_t> reply) {
                           if ((reply[0] & 0x7F) == code) done = true;
                       });
    }
    return done;
}

void RawRoundTrip(benchmark::State& state) {
    if (!theWorld->ok) return state.SkipWithError("no converters");
    auto port = fieldbus::serial::SerialPort::Open(fieldbus::os::ComPortPath(kFastPort),
                                                   fieldbus::serial::LineSettings{},
                                                   fieldbus::serial::Timeouts{0, 100});
    if (!port) return state.SkipWithError("port");
    if (!Exchange(*port, {{0x02, 0x7F, 5}, {0x60, 0x02, 0x7F}}, 0x02) ||
        !Exchange(*port, {{0x0A, kNode, 0, 0, 0, 0, 0}, {0x60, 0x0A, kNode}}, 0x0A))
        return state.SkipWithError("set-up");
    const std::vector<Bytes> read{{0x10, kNode, 0x18, 0x10, 0x01}, {0x60, 0x10, kNode}};
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!Exchange(*port, read, 0x10)) return state.SkipWithError("no reply");
        samples.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    ReportMedian(state, samples);
    // The converter keeps the master initialised; the library starts it afresh.
    Exchange(*port, {{0x03}}, 0x03);
}
BENCHMARK(RawRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- through the library ----------------------------------------------------------------------

bool StartMaster(uint8_t port, uint8_t node) {
    return Marlow_InitMaster(port, 0x7F, 5, 1) == RES_OK &&
           Marlow_AddNode(port, node, 0, 0, 0, 1) == RES_OK;
}

void BlockingSdoRead(benchmark::State& state) {
    if (!theWorld->ok || !StartMaster(kFastPort, kNode)) return state.SkipWithError("set-up");
    uint32_t length = 0;
    uint8_t data[1024];
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const uint16_t r = Marlow_SDOReadData(kFastPort, kNode, 0x1018, 1, &length, data, 1);
        samples.push_back(Seconds(Clock::now() - start) * 1e6);
        if (r != RES_OK || length != 4) return state.SkipWithError("read failed");
    }
    ReportMedian(state, samples);
}
BENCHMARK(BlockingSdoRead)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void IdleInterfaceCpu(benchmark::State& state) {
    if (!theWorld->ok) return state.SkipWithError("no converters");
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        cpu += ProcessCpuSeconds() - cpu0;
        wall += Seconds(Clock::now() - start);
    }
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
}
BENCHMARK(IdleInterfaceCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// What the protocol's pace costs by itself on this machine, without the library: a thread that
// wakes every 2 ms and writes the 3-byte event poll to a pseudo-terminal whose other end takes it.
// With `readReplies` the other end answers each poll with an empty event reply, as a converter
// does, and the thread waits on the port between polls and reads each reply as it comes (so a
// reply is picked up at once): an idle interface cannot cost less than that, whatever its
// waiting. Only the pacing thread's CPU time is counted.
void PaceFloor(benchmark::State& state, bool readReplies) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return state.SkipWithError("openpty");
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        static constexpr uint8_t kNoEvents[] = {0x3A, 0x04, 0x40, 0x00, 0x00, 0x00};
        uint8_t sink[256];
        while (!stop.load()) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(master, sink, sizeof sink);
            if (n < 0) break;
            for (ssize_t at = 0; readReplies && at + 3 <= n; at += 3)
                if (write(master, kNoEvents, sizeof kNoEvents) < 0) break;
        }
    });
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        double threadCpu = 0;
        const auto start = Clock::now();
        std::thread pacer([&] {
            static constexpr uint8_t kPoll[] = {0x3A, 0x01, 0x40};
            uint8_t replies[256];
            timespec t0{}, t1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
            auto next = Clock::now();
            while (!done.load()) {
                next += std::chrono::milliseconds(2);
                while (readReplies) {
                    const auto now = Clock::now();
                    if (now >= next) break;
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now);
                    pollfd p{slave, POLLIN, 0};
                    if (poll(&p, 1, static_cast<int>(left.count())) > 0 &&
                        read(slave, replies, sizeof replies) < 0)
                        break;
                }
                if (!readReplies) std::this_thread::sleep_until(next);
                if (write(slave, kPoll, sizeof kPoll) < 0) break;
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
            threadCpu = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
        });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        done = true;
        pacer.join();
        cpu += threadCpu;
        wall += Seconds(Clock::now() - start);
    }
    stop = true;
    partner.join();
    close(master);
    close(slave);
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
}

// The bare pace: polls written every 2 ms, their replies never read.
void CadenceFloorCpu(benchmark::State& state) {
    PaceFloor(state, false);
}
BENCHMARK(CadenceFloorCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The pace with each reply read as it arrives.
void ProtocolPaceFloorCpu(benchmark::State& state) {
    PaceFloor(state, true);
}
BENCHMARK(ProtocolPaceFloorCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void NonBlockingThroughput(benchmark::State& state) {
    if (!theWorld->ok) return state.SkipWithError("no converters");
    constexpr unsigned kCobIds = 50;
    uint64_t replies = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(2);
        while (Clock::now() < end) {
            for (unsigned i = 0; i < kCobIds; ++i) {
                uint8_t length = 0, data[8];
                const uint16_t r =
                    Marlow_PDORemote(kFastPort, static_cast<uint16_t>(0x181 + i), &length, data, 0);
                // RES_SENT: in flight; RES_PENDING: still; anything else is its reply.
                if (r != RES_SENT && r != RES_PENDING) ++replies;
            }
        }
        wall += Seconds(Clock::now() - start);
    }
    state.counters["replies_per_s"] = double(replies) / wall;
}
BENCHMARK(NonBlockingThroughput)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void WaitCpu200ms(benchmark::State& state) {
    Marlow_ShutdownMaster(kFastPort);
    if (!theWorld->ok || !StartMaster(kSlowPort, kNode)) return state.SkipWithError("set-up");
    double cpu = 0, caller = 0, wall = 0;
    uint32_t length = 0;
    uint8_t data[1024];
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds(), caller0 = ThreadCpuSeconds();
        const auto start = Clock::now();
        const uint16_t r = Marlow_SDOReadData(kSlowPort, kNode, 0x1018, 1, &length, data, 1);
        cpu += ProcessCpuSeconds() - cpu0;
        caller += ThreadCpuSeconds() - caller0;
        wall += Seconds(Clock::now() - start);
        if (r != RES_OK) return state.SkipWithError("read failed");
    }
    state.counters["wait_ms"] = 1000.0 * wall / double(state.iterations());
    state.counters["cpu_pct_of_wait"] = 100.0 * cpu / wall;
    state.counters["caller_cpu_pct_of_wait"] = 100.0 * caller / wall;
    Marlow_ShutdownMaster(kSlowPort);
}
BENCHMARK(WaitCpu200ms)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void EdsLoad(benchmark::State& state) {
    if (!theWorld->ok || Marlow_InitMaster(kEdsPort, 0x7F, 5, 1) != RES_OK)
        return state.SkipWithError("set-up");
    const std::string path = EdsPath();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const uint16_t r = Marlow_EDS_Load(kEdsPort, kEdsNode, path.c_str(), 0, 0, 1);
        samples.push_back(Seconds(Clock::now() - start) * 1e6);
        if (r != RES_OK) return state.SkipWithError("EDS_Load failed");
    }
    ReportMedian(state, samples);
    state.counters["file_kib"] = double(std::filesystem::file_size(path)) / 1024.0;
    Marlow_ShutdownMaster(kEdsPort);
}
BENCHMARK(EdsLoad)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- dispatch in memory -----------------------------------------------------------------------

// A reply stream as a converter sends it while a master works: SDO data replies, busy and final
// status replies, PDO data replies and event replies with EMCY and Rx-PDO records, in frames.
Bytes RecordedStream(size_t& frames) {
    const std::vector<Bytes> replies{
        {0x10, kNode, 0, 0x43, 0x18, 0x10, 0x01, 0xD0, 0xD1, 0xD2, 0xD3},
        {0x90, kNode, 0, 0x28},
        {0x8A, kNode, 0, 0x00},
        {0x31, 0x81, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8},
        {0x40, 0, 0, 0x00},
        {0x40, 0, 0, 0x21, kNode, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 0x01, 0x03, 0xE1, 0xE2, 0xE3},
        {0x11, kNode, 0, 0x60, 0x00, 0x20, 0x00},
        {0x40, 0, 0, 0x00},
    };
    Bytes stream;
    frames = 0;
    for (unsigned round = 0; round < 512; ++round)
        for (const Bytes& r : replies) {
            const Bytes f = Frame(r);
            stream.insert(stream.end(), f.begin(), f.end());
            ++frames;
        }
    return stream;
}

void DispatchStream(benchmark::State& state) {
    fieldbus::canopen::testing::CoreWorld world;
    size_t frames = 0;
    const Bytes stream = RecordedStream(frames);
    fieldbus::canopen::FrameAssembler assembler;
    for (auto _ : state) {
        // Fed in the reader's 512-byte reads.
        for (size_t at = 0; at < stream.size(); at += 512) {
            const size_t n = std::min<size_t>(512, stream.size() - at);
            assembler.Feed(std::span<const uint8_t>(stream.data() + at, n),
                           [&](std::span<const uint8_t> p) {
                               fieldbus::canopen::Dispatch(*world.state, 0, p);
                           });
        }
        world.state->DiscardEventsExceptBootUp();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(DispatchStream)->Unit(benchmark::kMicrosecond);

void CopyStream(benchmark::State& state) {
    size_t frames = 0;
    const Bytes stream = RecordedStream(frames);
    Bytes copy(stream.size());
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 512) {
            const size_t n = std::min<size_t>(512, stream.size() - at);
            std::memcpy(copy.data() + at, stream.data() + at, n);
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(CopyStream)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The converters are forked before this process starts any thread.
    World world;
    world.ok = world.folder.Ok() && world.fast.Start(kFastPort, ConverterProcess::Kind::Fast) &&
               world.slow.Start(kSlowPort, ConverterProcess::Kind::Slow) &&
               world.eds.Start(kEdsPort, ConverterProcess::Kind::Eds);
    theWorld = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
