// fieldbus hmi [--real] [--tags FILE] [--write HEADER ADDRESS VALUE]... [HEADER ADDRESS]...
//
// Loads the HMI driver as a runtime does: UDrvOpen, each tag validated (UDrvValidHeader,
// UDrvValidAddress, UDrvGetType), the writes, the tags read in groups of consecutive tags with
// one header (UDrvReadGroupStart, UDrvReadGroupFinish), UDrvClose; prints the values as a table.
// Without --real a simulated world runs in this process: a USB CANopen converter on COM3 (node
// 1), a serial CAN converter on COM5 whose bus answers ID 0x601, a power-meter board 15 (meter
// 7), a two-port PCI CAN board 1 with an echoing bus; with no tags given, a frame written to
// each CAN bus and tags for each board.
#include "tools/fieldbus/hmi_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "Calder.h"
#include "sim/canopen/object_dictionary.h"
#include "sim/canopen/pty_converter.h"
#include "sim/kestrelu_pm/kestrelu_pm_control.h"
#include "sim/serial_can/serial_can_converter.h"
#include "sim/vantor/vantor_control.h"
#include "tools/fieldbus/hmi_runtime.h"

namespace fieldbus::tools {

namespace {

struct Write {
    std::string header, address, value;
};

const char kDemoTags[] =
    "Marlow:3:6      0:181:1:4:0   integer  # PDO 0x181 of node 1, bytes 0 to 3\n"
    "Marlow:3:6      1:2000:1:4:1  integer  # SDO 0x2000 sub 1 of node 1\n"
    "KestrelPM:15    0:7:0         real     # meter 7, value 0\n"
    "KestrelPM:15    0:7:1         real\n"
    "Lorca:5         0:0:0:0       text     # the answer to the frame written\n"
    "Lorca:5         0:0:0:0       text\n"
    "Vantor2:1:6_6   1:0:0         text     # the echo of the frame written\n"
    "Vantor2:1:6_6   1:0:0         text\n";

const char* KindName(int32_t kind) {
    switch (kind) {
        case CALDER_KIND_INTEGER:
            return "integer";
        case CALDER_KIND_REAL:
            return "real";
        case CALDER_KIND_TEXT:
            return "text";
        default:
            return "?";
    }
}

// The simulated world of the demo, alive while the command runs.
struct DemoWorld {
    bool Start() {
        std::string error;
        if (!folder.Ok()) return false;
        if (!marlow.Start(&error) || !lorca.Start(&error)) {
            std::fprintf(stderr, "simulated converters: %s\n", error.c_str());
            return false;
        }
        auto& node = marlow.Firmware()->AttachNode(1);
        node.Dictionary().DefineNumber(0x6000, 0, sim::canopen::datatype::kUnsigned64,
                                       sim::canopen::AccessType::ReadWrite, 0x8877665544332211ull,
                                       true);
        node.Dictionary().DefineNumber(0x2000, 1, sim::canopen::datatype::kUnsigned32,
                                       sim::canopen::AccessType::ReadWrite, 0x0A0B0C0D);
        sim::can::Frame answer;
        answer.id = 0x581;
        answer.length = 4;
        answer.data = {0x4B, 0x00, 0x10, 0x00};
        lorca.Bus()->Answer(0x601, 0, answer);
        sim::kestrelpm::InsertBoard(15);
        sim::kestrelpm::SetMeter(15, 7, 0, {230.5f, 49.98f});
        sim::vantor::InsertBoard(1, 2);
        sim::vantor::Port(1, 1).Bus()->SetEcho(true);
        return true;
    }
    sim::canopen::ComPatternFolder folder;
    sim::canopen::PtyConverter marlow{sim::canopen::ConverterOptions{.portNumber = 3}};
    sim::serialcan::SerialCanConverter lorca{sim::serialcan::ConverterOptions{.portNumber = 5}};
};

int Usage() {
    std::fprintf(stderr,
                 "usage: fieldbus hmi [--real] [--tags FILE] [--write HEADER ADDRESS VALUE]...\n"
                 "                    [HEADER ADDRESS]...\n"
                 "A tag list has one tag a line: HEADER ADDRESS [integer|real|text], '#' starts\n"
                 "a comment. VALUE is a number for integer kinds, hex digits for text kinds.\n"
                 "Without --real a simulated world runs in this process (and, without tags,\n"
                 "tags for it are read).\n");
    return 2;
}

}  // namespace

int HmiCommand(const std::vector<std::string>& args) {
    bool real = false;
    std::vector<HmiTag> tags;
    std::vector<Write> writes;
    std::string error;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--real") {
            real = true;
        } else if (args[i] == "--tags" && i + 1 < args.size()) {
            std::ifstream in(args[++i]);
            std::stringstream text;
            text << in.rdbuf();
            if (!in || !ParseTagList(text.str(), tags, &error)) {
                std::fprintf(stderr, "%s: %s\n", args[i].c_str(),
                             in ? error.c_str() : "cannot be read");
                return 1;
            }
        } else if (args[i] == "--write" && i + 3 < args.size()) {
            writes.push_back({args[i + 1], args[i + 2], args[i + 3]});
            i += 3;
        } else if (args[i].rfind("--", 0) != 0 && i + 1 < args.size()) {
            tags.push_back({args[i], args[i + 1], 0});
            ++i;
        } else {
            return Usage();
        }
    }
    std::unique_ptr<DemoWorld> world;
    if (!real) {
        world = std::make_unique<DemoWorld>();
        if (!world->Start()) return 1;
        if (tags.empty() && writes.empty()) {
            ParseTagList(kDemoTags, tags, nullptr);
            writes = {{"Lorca:5", "0:601:0:4:0", "00100040"},
                      {"Vantor2:1:6_6", "1:123:0:2:0", "BBAA"}};
        }
    }
    if (tags.empty() && writes.empty()) return Usage();

    HmiRuntime runtime;
    std::printf("driver %s\n", runtime.Open().c_str());
    int failures = 0;
    for (HmiTag& tag : tags) {
        const HmiTag valid = runtime.Configure(tag.header, tag.address);
        if (tag.valueKind != 0 && tag.valueKind != valid.valueKind)
            std::printf("note: %s is a %s tag, not %s\n", tag.header.c_str(),
                        KindName(valid.valueKind), KindName(tag.valueKind));
        tag = valid;
    }
    for (const Write& w : writes) {
        const HmiTag tag = runtime.Configure(w.header, w.address);
        const HmiWriteResult r =
            tag.valueKind == CALDER_KIND_TEXT
                ? runtime.WriteText(tag.header, tag.address, w.value)
                : runtime.WriteInteger(
                      tag.header, tag.address,
                      static_cast<int32_t>(std::strtol(w.value.c_str(), nullptr, 0)));
        std::printf("write %-24s %-16s %-18s %s\n", tag.header.c_str(), tag.address.c_str(),
                    w.value.c_str(), r.ok ? "ok" : ("error " + std::to_string(r.error)).c_str());
        failures += r.ok ? 0 : 1;
    }
    if (!tags.empty()) std::printf("%-24s %-16s %-8s %s\n", "HEADER", "ADDRESS", "KIND", "VALUE");
    for (size_t first = 0; first < tags.size();) {
        size_t end = first;
        std::vector<std::string> addresses;
        while (end < tags.size() && tags[end].header == tags[first].header)
            addresses.push_back(tags[end++].address);
        const HmiGroupResult group = runtime.ReadGroup(tags[first].header, addresses);
        for (size_t i = 0; i < addresses.size(); ++i) {
            const HmiTag& tag = tags[first + i];
            std::printf("%-24s %-16s %-8s %s\n", tag.header.c_str(), tag.address.c_str(),
                        KindName(tag.valueKind), group.values[i].Show().c_str());
        }
        // The items before the failing one hold their values; it and those after it do not.
        if (!group.ok) {
            ++failures;
            std::printf("  %s: the group stopped with error %d\n", tags[first].header.c_str(),
                        group.error);
        }
        first = end;
    }
    runtime.Close();
    return failures == 0 ? 0 : 1;
}

}  // namespace fieldbus::tools
