// soak_traffic SECONDS [REPORT_SECONDS]: mixed traffic on every simulated device at once, each
// through its library, for SECONDS. One line per REPORT_SECONDS (default 60) with the operations
// done, the failures and the process's resident memory; a summary at the end. Exit status 0
// when no operation failed.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/canopen/pty_converter.h"
#include "tests/soak_traffic/device.h"

namespace soak {

bool ComPortsReady() {
    static fieldbus::sim::canopen::ComPatternFolder folder;
    return folder.Ok();
}

}  // namespace soak

namespace {

// VmRSS of /proc/self/status, in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The report goes to the standard output the program was started with; what the libraries write
// to the console themselves (QuorraW_API's trace lines) goes nowhere.
FILE* gReport = stdout;

constexpr std::chrono::milliseconds kRoundPause{1};

void Report(const char* label, long seconds,
            const std::vector<std::unique_ptr<soak::Tally>>& tallies) {
    uint64_t ops = 0, failures = 0;
    std::string parts;
    for (const auto& t : tallies) {
        ops += t->Ops();
        failures += t->Failures();
        parts += " " + t->Device() + "=" + std::to_string(t->Ops()) + "/" +
                 std::to_string(t->Failures());
    }
    std::fprintf(gReport, "%s %5ld s  operations %llu  failures %llu  rss %ld kB |%s\n", label,
                 seconds, static_cast<unsigned long long>(ops),
                 static_cast<unsigned long long>(failures), ResidentKb(), parts.c_str());
    std::fflush(gReport);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS [REPORT_SECONDS]\n", argv[0]);
        return 2;
    }
    const long seconds = std::strtol(argv[1], nullptr, 10);
    const long every = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 60;
    if (seconds <= 0 || every <= 0) {
        std::fprintf(stderr, "SECONDS and REPORT_SECONDS must be positive\n");
        return 2;
    }
    // Segment files and logs go into a scratch folder of the run.
    std::string folder = (std::filesystem::temp_directory_path() / "soak-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 2;
    std::filesystem::current_path(folder);

    // No trace viewer runs (Tessel writes no trace), and the console lines are dropped.
    setenv("FIELDBUS_TRACE_START", "0", 1);
    setenv("FIELDBUS_TRACE_OUTPUT", "/dev/null", 1);
    gReport = fdopen(dup(STDOUT_FILENO), "w");
    if (gReport == nullptr) return 2;
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);

    const long rssAtStart = ResidentKb();
    std::vector<std::unique_ptr<soak::Device>> devices;
    for (auto family :
         {soak::CanopenDevices, soak::DevicenetDevices, soak::PowerMeterDevices, soak::HmiDevices})
        for (auto& d : family()) devices.push_back(std::move(d));
    std::vector<std::unique_ptr<soak::Tally>> tallies;
    for (auto& d : devices) {
        std::string error;
        if (!d->Start(&error)) {
            std::fprintf(stderr, "soak: %s does not start: %s\n", d->Name(), error.c_str());
            return 1;
        }
        tallies.push_back(std::make_unique<soak::Tally>(d->Name()));
    }
    const long rssAfterSetUp = ResidentKb();
    std::fprintf(gReport,
                 "soak: %zu devices, %ld s; rss %ld kB at start, %ld kB with every device up\n",
                 devices.size(), seconds, rssAtStart, rssAfterSetUp);
    std::fflush(gReport);

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < devices.size(); ++i)
        threads.emplace_back([&, i] {
            // A pause between rounds keeps the in-process devices at a plant's pace rather
            // than at the processor's.
            for (uint64_t round = 0; !stop.load(); ++round) {
                devices[i]->Round(round, *tallies[i]);
                std::this_thread::sleep_for(kRoundPause);
            }
        });

    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto next = start + std::chrono::seconds(every);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_until(std::min(next, end));
        const long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count());
        if (std::chrono::steady_clock::now() >= next) {
            Report("soak:", elapsed, tallies);
            next += std::chrono::seconds(every);
        }
    }
    stop.store(true);
    for (std::thread& t : threads) t.join();
    const long rssAtEnd = ResidentKb();
    Report("soak: end", seconds, tallies);
    for (auto& d : devices) d->Stop();

    uint64_t failures = 0;
    for (const auto& t : tallies) failures += t->Failures();
    std::fprintf(gReport,
                 "soak: rss %ld kB at start, %ld kB with every device up, %ld kB at the end "
                 "(%+ld kB)\n",
                 rssAtStart, rssAfterSetUp, rssAtEnd, rssAtEnd - rssAfterSetUp);
    std::error_code ignored;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder, ignored);
    std::fflush(gReport);
    return failures == 0 ? 0 : 1;
}
