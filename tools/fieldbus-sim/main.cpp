// fieldbus-sim: a simulated CANopen USB converter on a pseudo-terminal, published as COM port n,
// serving until interrupted, so that any application can be tried against it.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/canopen/pty_converter.h"

namespace {

using namespace fieldbus::sim::canopen;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

void Usage(FILE* out) {
    std::fputs(
        "usage: fieldbus-sim [--port N] [--node ID[=FILE.eds]]... [--busy CODE=MS]...\n"
        "                    [--emcy ID=MS]... [--trace]\n"
        "\n"
        "Serves a simulated CANopen USB converter on COM port N (default 1) until interrupted.\n"
        "The port is the path of FIELDBUS_COM_PATTERN with %d replaced by N; when the variable\n"
        "is unset a private folder is made for it and the line to export is printed.\n"
        "\n"
        "  --node ID=FILE.eds  a node with the objects of an EDS file ($NODEID = ID)\n"
        "  --node ID           a node with a minimal object dictionary\n"
        "  --busy CODE=MS      command CODE (e.g. 0x10) runs MS ms, answering busy meanwhile\n"
        "  --emcy ID=MS        node ID sends an EMCY message (error code 0x1000, generic) every\n"
        "                      MS ms (at least 100) once the master has it in its node list\n"
        "  --trace             print every request and reply (event polls left out)\n",
        out);
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0' && out <= max;
}

struct NodeArg {
    uint8_t id;
    std::string file;
};

void PrintRecord(const WireRecord& r) {
    std::printf("%8llu %s", static_cast<unsigned long long>(r.timeMs),
                r.fromHost ? "host ->" : "    <-");
    for (uint8_t b : r.payload) std::printf(" %02X", b);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long port = 1;
    std::vector<NodeArg> nodes;
    std::vector<std::pair<uint8_t, uint32_t>> durations;
    std::vector<std::pair<uint8_t, uint32_t>> emcyPeriods;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return kExitOk;
        } else if (arg == "--port") {
            if (!ParseNumber(value(), 255, port) || port == 0) {
                std::fprintf(stderr, "fieldbus-sim: --port needs a number from 1 to 255\n");
                return kExitUsage;
            }
        } else if (arg == "--node") {
            const std::string v = value();
            const size_t eq = v.find('=');
            unsigned long id = 0;
            if (!ParseNumber(v.substr(0, eq), 127, id) || id == 0) {
                std::fprintf(stderr, "fieldbus-sim: --node needs a node id from 1 to 127\n");
                return kExitUsage;
            }
            nodes.push_back(
                {static_cast<uint8_t>(id), eq == std::string::npos ? "" : v.substr(eq + 1)});
        } else if (arg == "--busy") {
            const std::string v = value();
            const size_t eq = v.find('=');
            unsigned long code = 0, ms = 0;
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 255, code) ||
                !ParseNumber(v.substr(eq + 1), 600000, ms)) {
                std::fprintf(stderr, "fieldbus-sim: --busy needs CODE=MS\n");
                return kExitUsage;
            }
            durations.emplace_back(static_cast<uint8_t>(code), static_cast<uint32_t>(ms));
        } else if (arg == "--emcy") {
            const std::string v = value();
            const size_t eq = v.find('=');
            unsigned long id = 0, ms = 0;
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 127, id) || id == 0 ||
                !ParseNumber(v.substr(eq + 1), 600000, ms) || ms < 100) {
                std::fprintf(
                    stderr, "fieldbus-sim: --emcy needs ID=MS (node 1 to 127, MS 100 to 600000)\n");
                return kExitUsage;
            }
            emcyPeriods.emplace_back(static_cast<uint8_t>(id), static_cast<uint32_t>(ms));
        } else if (arg == "--trace") {
            trace = true;
        } else {
            std::fprintf(stderr, "fieldbus-sim: unknown argument %s\n", arg.c_str());
            Usage(stderr);
            return kExitUsage;
        }
    }

    // SIGINT and SIGTERM are taken by sigtimedwait below; blocked before the serving thread
    // starts, so that it never receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<ComPatternFolder> folder;
    const char* pattern = std::getenv("FIELDBUS_COM_PATTERN");
    if (pattern == nullptr || *pattern == '\0') {
        folder = std::make_unique<ComPatternFolder>();
        if (!folder->Ok()) {
            std::fprintf(stderr, "fieldbus-sim: cannot create a folder for the port\n");
            return kExitFailed;
        }
    }

    ConverterOptions options;
    options.portNumber = static_cast<unsigned>(port);
    PtyConverter converter(options);
    {
        auto world = converter.Firmware();
        for (auto [code, ms] : durations) world->SetCommandDuration(code, ms);
        for (const NodeArg& n : nodes) {
            if (n.file.empty()) {
                world->AttachNode(n.id);
                std::printf("node %u: minimal object dictionary\n", n.id);
                continue;
            }
            std::string error;
            SimNode* node = world->AttachNodeFromEds(n.id, n.file, &error);
            if (node == nullptr) {
                std::fprintf(stderr, "fieldbus-sim: %s\n", error.c_str());
                return kExitFailed;
            }
            std::printf("node %u: %s (%zu objects, %zu entries)\n", n.id, n.file.c_str(),
                        node->Dictionary().ObjectCount(), node->Dictionary().EntryCount());
        }
    }
    std::string error;
    if (!converter.Start(&error)) {
        std::fprintf(stderr, "fieldbus-sim: %s\n", error.c_str());
        return kExitFailed;
    }
    if (folder) std::printf("export FIELDBUS_COM_PATTERN=%s\n", folder->Pattern().c_str());
    std::printf("serving COM%lu at %s (pty %s)\n", port, converter.PortPath().c_str(),
                converter.DevicePath().c_str());
    std::fflush(stdout);

    constexpr uint32_t kTickMs = 100;
    const timespec tick = {0, kTickMs * 1000 * 1000};
    uint64_t elapsedMs = 0;
    for (;;) {
        int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        elapsedMs += kTickMs;
        for (auto [id, periodMs] : emcyPeriods) {
            // Generic error (0x1000), error register bit 0, a running count in the last bytes.
            const uint32_t count = static_cast<uint32_t>(elapsedMs / periodMs);
            if (elapsedMs % periodMs < kTickMs)
                converter.Firmware()->RaiseEmcy(id, {0x00, 0x10, 0x01, static_cast<uint8_t>(count),
                                                     static_cast<uint8_t>(count >> 8), 0, 0, 0});
        }
        std::vector<WireRecord> log = converter.TakeLog();
        if (trace) {
            for (const WireRecord& r : log) PrintRecord(r);
            std::fflush(stdout);
        }
        if (sig == SIGINT || sig == SIGTERM) break;
    }
    converter.Stop();
    std::printf("stopped\n");
    return kExitOk;
}
