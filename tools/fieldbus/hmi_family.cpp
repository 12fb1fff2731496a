// fieldbus hmi: the HMI driver (libCalder.so) loaded as an HMI runtime loads it, through the
// runtime emulator (hmi/hmi_runtime.h): UDrvOpen, each tag validated (UDrvValidHeader,
// UDrvValidAddress, UDrvGetType), the writes, the tags read in groups of consecutive tags with
// one header (UDrvReadGroupStart, UDrvReadGroupFinish), UDrvClose; the values as a table.
// Without --real the simulated world of hmi/hmi_world.h runs in this process and, with no tags
// given, its example tags and writes are used.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "Calder.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/hmi/hmi_runtime.h"
#include "tools/fieldbus/hmi/hmi_world.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/result_codes.h"

namespace fieldbus::tools {

namespace {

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

// "-1002 (CALDER_ERR_ADDRESS: The address asks ...)".
std::string ErrorText(int32_t error) {
    const ResultRow row = DescribeResult(ResultFamily::Hmi, error);
    return std::to_string(error) + " (" + (*row.name ? std::string(row.name) + ": " : "") +
           row.meaning + ")";
}

struct HmiArgs {
    bool real = false;
    std::string tagFile;
    std::vector<std::string> writes;  // HEADER ADDRESS VALUE, three by three
    std::vector<std::string> tags;    // HEADER ADDRESS, two by two
};
HmiArgs& Args() {
    static HmiArgs args;
    return args;
}

int Run() {
    HmiArgs& a = Args();
    // Every argument is checked before anything starts.
    std::vector<HmiTag> tags;
    if (!a.tagFile.empty()) {
        std::ifstream in(a.tagFile);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || !ParseTagList(text.str(), tags, &error))
            throw UsageError("--tags: " + a.tagFile + ": " + (in ? error : "cannot be read"));
    }
    if (a.tags.size() % 2 != 0)
        throw UsageError("TAG: '" + a.tags.back() + "' has no address (tags are HEADER ADDRESS)");
    for (size_t i = 0; i < a.tags.size(); i += 2) tags.push_back({a.tags[i], a.tags[i + 1], 0});
    std::vector<HmiWrite> writes;
    for (size_t i = 0; i + 2 < a.writes.size(); i += 3)
        writes.push_back({a.writes[i], a.writes[i + 1], a.writes[i + 2]});
    if (a.real && tags.empty() && writes.empty())
        throw UsageError("--real needs tags: HEADER ADDRESS, --tags FILE or --write");

    std::unique_ptr<HmiWorld> world;
    if (!a.real) {
        world = std::make_unique<HmiWorld>();
        if (!world->Start()) return kExitFailed;
        Output::Get().Note(
            "simulated world: USB CANopen converter COM3 (node 1), serial CAN "
            "converter COM5, power-meter board 15, PCI CAN board 1");
        if (tags.empty() && writes.empty()) {
            tags = HmiWorld::ExampleTags();
            writes = HmiWorld::ExampleWrites();
        }
    }

    Output& out = Output::Get();
    HmiRuntime runtime;
    const std::string version = runtime.Open();
    out.Field("driver", version);
    int failures = 0;
    for (HmiTag& tag : tags) {
        const HmiTag valid = runtime.Configure(tag.header, tag.address);
        if (tag.valueKind != 0 && tag.valueKind != valid.valueKind)
            out.Warning(tag.header + " is a " + KindName(valid.valueKind) + " tag, not " +
                        KindName(tag.valueKind));
        tag = valid;
    }
    std::vector<std::vector<Json>> writeRows;
    for (const HmiWrite& w : writes) {
        const HmiTag tag = runtime.Configure(w.header, w.address);
        const HmiWriteResult r =
            tag.valueKind == CALDER_KIND_TEXT
                ? runtime.WriteText(tag.header, tag.address, w.value)
                : runtime.WriteInteger(
                      tag.header, tag.address,
                      static_cast<int32_t>(std::strtol(w.value.c_str(), nullptr, 0)));
        writeRows.push_back({tag.header, tag.address, w.value, r.ok ? "ok" : ErrorText(r.error)});
        if (!out.JsonMode())
            std::printf("write %-24s %-16s %-18s %s\n", tag.header.c_str(), tag.address.c_str(),
                        w.value.c_str(), r.ok ? "ok" : ("error " + ErrorText(r.error)).c_str());
        failures += r.ok ? 0 : 1;
    }
    if (out.JsonMode() && !writeRows.empty())
        out.Table("writes", {"header", "address", "value", "result"}, writeRows);
    if (!tags.empty() && !out.JsonMode())
        std::printf("%-24s %-16s %-8s %s\n", "HEADER", "ADDRESS", "KIND", "VALUE");
    std::vector<std::vector<Json>> tagRows;
    for (size_t first = 0; first < tags.size();) {
        size_t end = first;
        std::vector<std::string> addresses;
        while (end < tags.size() && tags[end].header == tags[first].header)
            addresses.push_back(tags[end++].address);
        const HmiGroupResult group = runtime.ReadGroup(tags[first].header, addresses);
        for (size_t i = 0; i < addresses.size(); ++i) {
            const HmiTag& tag = tags[first + i];
            const std::string value = group.values[i].Show();
            tagRows.push_back({tag.header, tag.address, KindName(tag.valueKind), value});
            if (!out.JsonMode())
                std::printf("%-24s %-16s %-8s %s\n", tag.header.c_str(), tag.address.c_str(),
                            KindName(tag.valueKind), value.c_str());
        }
        // The items before the failing one hold their values; it and those after it do not.
        if (!group.ok) {
            ++failures;
            out.Warning(tags[first].header + ": the group stopped with error " +
                        ErrorText(group.error));
        }
        first = end;
    }
    std::fflush(stdout);
    if (out.JsonMode()) out.Table("tags", {"header", "address", "kind", "value"}, tagRows);
    runtime.Close();
    out.Finish(failures == 0);
    return failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace

void AddHmiCommands(CLI::App& family, CommandTree& tree) {
    HmiArgs& a = Args();
    family.add_flag("--real", a.real, "real boards: no simulated world (tags must be given)");
    family
        .add_option("--tags", a.tagFile,
                    "a tag list: HEADER ADDRESS [integer|real|text] a line, '#' comments")
        ->check(CLI::ExistingFile);
    family
        .add_option("--write", a.writes,
                    "HEADER ADDRESS VALUE: a write before the reads (VALUE a number, or hex "
                    "digits for text kinds; repeatable)")
        ->expected(3)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    family.add_option("TAG", a.tags, "tags to read: HEADER ADDRESS ...");
    family.footer(
        "Without --real the simulated world runs in this process and, without tags, "
        "its example tags and writes are used.");
    tree.Act(family, Run);
}

}  // namespace fieldbus::tools
