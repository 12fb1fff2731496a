// fieldbus canopen: the CANopen master libraries from the command line. Every subcommand opens
// the chosen build (connection.h), initialises the master, does its work through the build's C
// functions and shuts the master down; node-addressed commands add the node first.
#include <signal.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "CanopenCodes.h"
#include "CanopenResults.h"
#include "tools/fieldbus/canopen/connection.h"
#include "tools/fieldbus/canopen/eds_check.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/progress.h"
#include "tools/fieldbus/support/result_codes.h"
#include "tools/fieldbus/support/values.h"

namespace fieldbus::tools {

namespace {

// Passed to the library calls that take a blocking argument; the commands read the output buffers
// as soon as such a call returns.
constexpr uint8_t kBlock = CANOPEN_BLOCKING;
constexpr uint32_t kSdoDataBuffer = 1023;  // what SDOReadData's Data must hold
// Serves both as the limit on the bytes of an SDO write and as the size of its response buffer.
// The usage message in sdo write spells the number out, so the two change together.
constexpr uint32_t kSdoWriteMax = 248;
constexpr uint32_t kFileChunk = 4096;
// Size of the buffers handed to GetCANStatus, ScanNode, GetNodeList and NMTGetState. The commands
// look at far less of them: 2 status bytes, 16 bitmap bytes or a single state byte.
constexpr size_t kNodeListBytes = 252;

// Used in both directions: the STATE argument is turned from a name into its code, and the nmt
// command looks the code up again to show the name.
const std::vector<NamedCode> kNmtCommands = {
    {"start", CANOPEN_NMT_START},
    {"stop", CANOPEN_NMT_STOP},
    {"pre-operational", CANOPEN_NMT_ENTER_PRE_OPERATIONAL},
    {"reset-node", CANOPEN_NMT_RESET_NODE},
    {"reset-communication", CANOPEN_NMT_RESET_COMMUNICATION},
};
const std::vector<NamedCode> kBaudRates = {
    {"10k", CANOPEN_BAUD_10K},   {"20k", CANOPEN_BAUD_20K},     {"50k", CANOPEN_BAUD_50K},
    {"125k", CANOPEN_BAUD_125K}, {"250k", CANOPEN_BAUD_250K},   {"500k", CANOPEN_BAUD_500K},
    {"800k", CANOPEN_BAUD_800K}, {"1000k", CANOPEN_BAUD_1000K},
};
const std::vector<NamedCode> kAddModes = {
    {"only", CANOPEN_ADD_ONLY},
    {"check", CANOPEN_ADD_CHECK},
    {"configure", CANOPEN_ADD_CONFIGURE},
};

// Pads with zeros to at least the given number of digits and never cuts: Hex(0x80, 3) gives 0x080,
// while a longer value keeps all its digits. The buffer has room for 0x and the eight digits of a
// full 32-bit value.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// A code outside the four known states is still shown, as "state" with its two hexadecimal digits,
// so an unexpected answer from a node is not lost.
std::string StateName(uint8_t state) {
    switch (state) {
        case CANOPEN_STATE_INITIALISING:
            return "initialising";
        case CANOPEN_STATE_STOPPED:
            return "stopped";
        case CANOPEN_STATE_OPERATIONAL:
            return "operational";
        case CANOPEN_STATE_PRE_OPERATIONAL:
            return "pre-operational";
        default:
            return "state " + Hex(state, 2);
    }
}

// The options of `fieldbus canopen`, shared by every subcommand.
struct FamilyOptions {
    CanopenTarget target;
    std::vector<std::string> simNodes;
};
// Lives in a function-local static because CLI11 stores references to these fields when the
// options are declared and writes through them later, while parsing.
FamilyOptions& Options() {
    static FamilyOptions options;
    return options;
}

// One session of a command: the connection and the calls it shows.
class Session {
  public:
    // Opens the chosen build. In the simulated world the nodes of --sim-node are on the bus,
    // or else the nodes the command addresses (node 5 for commands that address none).
    bool Open(std::vector<uint8_t> nodes) {
        // A copy, so that the nodes filled in below stay out of the shared options. The events
        // command reads those options again and has to find only what the user gave.
        CanopenTarget target = Options().target;
        for (const std::string& text : Options().simNodes)
            target.simNodes.push_back(ParseSimNode(text));
        if (target.simNodes.empty()) {
            if (nodes.empty()) nodes.push_back(5);
            for (uint8_t n : nodes) target.simNodes.push_back(SimNodeArg{n, ""});
        }
        connection_ = OpenCanopen(target);
        return connection_ != nullptr;
    }
    // Connection, Api and If dereference connection_ unchecked, so they may be used only after
    // Open has returned true.
    CanopenConnection& Connection() { return *connection_; }
    const CanopenApi& Api() { return connection_->Api(); }
    uint8_t If() { return connection_->Interface(); }

    // Shows a call and returns its code.
    uint16_t Show(const std::string& operation, const std::string& arguments, uint16_t code) {
        // The library call is itself an argument of Show, so it has already run by the time this
        // line builds the text, for example Marlow_RemoveNode(COM7, node 5). C++ does not fix the
        // order in which arguments are evaluated, so the arguments text must not use values that
        // the same call fills in.
        Output::Get().Call(MakeCall(ResultFamily::Canopen,
                                    std::string(Api().prefix) + "_" + operation + "(" +
                                        connection_->InterfaceText() +
                                        (arguments.empty() ? "" : ", " + arguments) + ")",
                                    code));
        return code;
    }

    // Adds the node (only when it answers), as every node-addressed command does first.
    bool AddNode(uint8_t node, uint8_t mode = CANOPEN_ADD_CHECK) {
        // With the default mode a node that does not answer makes this fail, and the callers then
        // stop before their real operation. Only node add passes another mode.
        const uint16_t r =
            Show("AddNode", "node " + std::to_string(node) + ", mode " + std::to_string(mode),
                 Api().AddNode(If(), node, mode, 0, 0, kBlock));
        return r == RES_OK;
    }

  private:
    std::unique_ptr<CanopenConnection> connection_;
};

// Commands call this in their return statement, so the closing output is written while the Session
// still exists; the master's shutdown follows when the Session is destroyed.
int Finish(bool ok) {
    Output::Get().Finish(ok);
    return ok ? kExitOk : kExitFailed;
}

// Prints the abort code an SDO transfer ended with.
void ShowAbort(const uint8_t* data, uint32_t length) {
    // A response with fewer than four bytes holds no complete code, so nothing is printed for it.
    if (length < 4) return;
    // The code arrives with its lowest byte first: 00 00 02 06 reads as 0x06020000. The top byte
    // is widened before the shift because shifting it as an int could reach the sign bit.
    const uint32_t code = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    const char* meaning = SdoAbortMeaning(code);
    Output::Get().Field("abort", {{"code", Hex(code, 8)}, {"meaning", meaning}},
                        Hex(code, 8) + (*meaning ? std::string(": ") + meaning : ""));
}

// Turns a node bitmap into a list of ids in rising order. Bit id % 8 of byte id / 8 belongs to
// node id: node 10 is mask 0x04 in byte 1. Ids 1 to 127 need 16 bytes, which is what the callers
// pass; a shorter bitmap ends the search early, and the bit for id 0 is not looked at.
std::vector<Json> NodesOf(const uint8_t* bitmap, size_t bytes) {
    std::vector<Json> nodes;
    for (unsigned id = 1; id <= 127 && id / 8 < bytes; ++id)
        if (bitmap[id / 8] & (1u << (id % 8))) nodes.push_back(id);
    return nodes;
}

// Gives the plain-text form next to the JSON list: 5 and 7 become "5 7", and an empty list becomes
// "none" instead of a blank field.
std::string JoinNumbers(const std::vector<Json>& numbers) {
    std::string text;
    for (const Json& n : numbers) text += (text.empty() ? "" : " ") + PlainText(n);
    return text.empty() ? "none" : text;
}

// --- master ---------------------------------------------------------------------------------

void AddMasterCommands(CLI::App& family, CommandTree& tree) {
    // The exit code follows the firmware version alone. GetMasterMode is shown as an extra, and
    // its failure leaves the result of the command unchanged.
    tree.Leaf(family, "init", "initialise the master and show the versions, then shut down", [] {
        Session s;
        if (!s.Open({})) return Finish(false);
        Output::Get().Field("library version", s.Api().GetVersion());
        uint16_t version = 0;
        const uint16_t r =
            s.Show("GetFirmwareVersion", "", s.Api().GetFirmwareVersion(s.If(), &version, kBlock));
        if (r == RES_OK) Output::Get().Field("firmware version", Hex(version, 4));
        uint8_t mode = 0;
        if (s.Show("GetMasterMode", "", s.Api().GetMasterMode(s.If(), &mode, kBlock)) == RES_OK)
            Output::Get().Field("master mode", mode == CANOPEN_MASTER_MODE_LISTEN_ONLY
                                                   ? "listen-only"
                                                   : (mode == 0 ? "normal" : Hex(mode, 2)));
        return Finish(r == RES_OK);
    });
    // The whole buffer goes to the library although two bytes are printed, because GetCANStatus
    // gets no length argument to hold it back.
    tree.Leaf(family, "status", "the interface's CAN status bytes", [] {
        Session s;
        if (!s.Open({})) return Finish(false);
        uint8_t status[kNodeListBytes] = {};
        const uint16_t r = s.Show("GetCANStatus", "", s.Api().GetCANStatus(s.If(), status));
        // The firmware defines the bytes; the first two are shown as they come.
        if (r == RES_OK) Output::Get().Field("can status", HexBytes(status, 2));
        return Finish(r == RES_OK);
    });
    // Calls ShutdownMaster through the table instead of leaving it to the connection, since this
    // is the way to see its result code and turn it into the exit code.
    tree.Leaf(family, "shutdown", "initialise the master, then shut it down and show the result",
              [] {
                  Session s;
                  if (!s.Open({})) return Finish(false);
                  const uint16_t r = s.Show("ShutdownMaster", "", s.Api().ShutdownMaster(s.If()));
                  // The connection's own shutdown at the end then finds nothing to do.
                  return Finish(r == RES_OK);
              });
}

// --- nodes ----------------------------------------------------------------------------------

void AddNodeCommands(CLI::App& family, CommandTree& tree) {
    CLI::App* node = tree.Group(family, "node", "the converter's node list");
    // Static because CLI11 keeps references to these variables and the lambdas run after this
    // function has returned; it also lets the lambdas use them without a capture. The add and
    // remove commands both bind NODE to id.
    static unsigned id = 0, mode = CANOPEN_ADD_CHECK, first = 1, last = 127;
    CLI::App* add = tree.Leaf(*node, "add", "add a node to the node list", [] {
        Session s;
        if (!s.Open({static_cast<uint8_t>(id)})) return Finish(false);
        return Finish(s.AddNode(static_cast<uint8_t>(id), static_cast<uint8_t>(mode)));
    });
    add->add_option("NODE", id, "node id")->required()->transform(Range(1, 127));
    // The default_str text only changes what the help shows. The default that takes effect is the
    // initial value of mode, so the two have to be kept in step.
    add->add_option("--mode", mode, "only, check (the node must answer) or configure")
        ->transform(NameOrNumber(kAddModes, 0, 255))
        ->default_str("check");
    CLI::App* remove = tree.Leaf(*node, "remove", "add, then remove a node", [] {
        Session s;
        // The removal works on a node that this same session has put into the list, so a node that
        // does not answer fails at AddNode and RemoveNode is not reached.
        if (!s.Open({static_cast<uint8_t>(id)}) || !s.AddNode(static_cast<uint8_t>(id)))
            return Finish(false);
        const uint16_t r = s.Show("RemoveNode", "node " + std::to_string(id),
                                  s.Api().RemoveNode(s.If(), static_cast<uint8_t>(id), kBlock));
        return Finish(r == RES_OK);
    });
    remove->add_option("NODE", id, "node id")->required()->transform(Range(1, 127));
    CLI::App* scan = tree.Leaf(*node, "scan", "look for nodes that answer, FIRST to LAST", [] {
        // Each bound is checked on its own by its option, so only their order is left to test.
        // Doing it before the session opens keeps a usage error from touching the interface. Equal
        // bounds are allowed and scan a single node.
        if (first > last)
            throw UsageError("FIRST (" + std::to_string(first) + ") is above LAST (" +
                             std::to_string(last) + ")");
        Session s;
        if (!s.Open({})) return Finish(false);
        uint8_t list[kNodeListBytes] = {};
        const uint16_t r = s.Show("ScanNode", std::to_string(first) + ", " + std::to_string(last),
                                  s.Api().ScanNode(s.If(), static_cast<uint8_t>(first),
                                                   static_cast<uint8_t>(last), list, kBlock));
        if (r == RES_OK) {
            // Only the first 16 bytes of the buffer are decoded, enough for node 127 in bit 7 of
            // byte 15.
            const auto nodes = NodesOf(list, 16);
            Output::Get().Field("nodes", nodes, JoinNumbers(nodes));
        }
        return Finish(r == RES_OK);
    });
    scan->add_option("FIRST", first, "first node id (default 1)")->transform(Range(1, 127));
    scan->add_option("LAST", last, "last node id (default 127)")->transform(Range(1, 127));
    tree.Leaf(*node, "list", "the nodes in the converter's node list", [] {
        Session s;
        if (!s.Open({})) return Finish(false);
        uint8_t list[kNodeListBytes] = {};
        const uint16_t r = s.Show("GetNodeList", "", s.Api().GetNodeList(s.If(), list, kBlock));
        if (r == RES_OK) {
            const auto nodes = NodesOf(list, 16);
            Output::Get().Field("nodes", nodes, JoinNumbers(nodes));
        }
        return Finish(r == RES_OK);
    });
}

// --- NMT, guarding, heartbeat ---------------------------------------------------------------

void AddNmtCommands(CLI::App& family, CommandTree& tree) {
    // The nmt, state, guarding and heartbeat commands all bind their NODE to this one variable;
    // the other values belong to single commands.
    static unsigned node = 0, state = 0, guardMs = 0, lifeFactor = 0, producerMs = 0,
                    consumerMs = 0;
    CLI::App* nmt = tree.Leaf(family, "nmt", "send an NMT command to a node (0: all nodes)", [] {
        Session s;
        if (!s.Open({node == 0 ? uint8_t{5} : static_cast<uint8_t>(node)})) return Finish(false);
        // A broadcast skips the node list, as there is no single node that could be added or asked
        // for an answer.
        if (node != 0 && !s.AddNode(static_cast<uint8_t>(node))) return Finish(false);
        // By now the argument is a number even if the user typed a name. The name is looked up
        // again for the display, and a code that is not in the table stays as two hexadecimal
        // digits.
        std::string name = Hex(state, 2);
        for (const NamedCode& c : kNmtCommands)
            if (c.value == static_cast<long long>(state)) name = c.name;
        const uint16_t r = s.Show("NMTChangeState", "node " + std::to_string(node) + ", " + name,
                                  s.Api().NMTChangeState(s.If(), static_cast<uint8_t>(node),
                                                         static_cast<uint8_t>(state), kBlock));
        // The state is read back for one node only, as a broadcast has no single state to show.
        // This is information on top: if it fails, the exit code still reports the state change.
        if (r == RES_OK && node != 0) {
            uint8_t now[kNodeListBytes] = {};
            if (s.Show("NMTGetState", "node " + std::to_string(node),
                       s.Api().NMTGetState(s.If(), static_cast<uint8_t>(node), now, kBlock)) ==
                RES_OK)
                Output::Get().Field("state", StateName(now[0]));
        }
        return Finish(r == RES_OK);
    });
    nmt->add_option("NODE", node, "node id, 0 for every node")
        ->required()
        ->transform(Range(0, 127));
    nmt->add_option("STATE", state,
                    "start, stop, pre-operational, reset-node, reset-communication or a number")
        ->required()
        ->transform(NameOrNumber(kNmtCommands, 0, 255));

    CLI::App* get = tree.Leaf(family, "state", "the NMT state of a node", [] {
        Session s;
        if (!s.Open({static_cast<uint8_t>(node)}) || !s.AddNode(static_cast<uint8_t>(node)))
            return Finish(false);
        uint8_t now[kNodeListBytes] = {};
        const uint16_t r =
            s.Show("NMTGetState", "node " + std::to_string(node),
                   s.Api().NMTGetState(s.If(), static_cast<uint8_t>(node), now, kBlock));
        if (r == RES_OK) Output::Get().Field("state", StateName(now[0]));
        return Finish(r == RES_OK);
    });
    get->add_option("NODE", node, "node id")->required()->transform(Range(1, 127));

    // The option ranges match the parameter widths, 16 bits for the guard time and 8 bits for the
    // factor, so the casts in the call lose nothing.
    CLI::App* guarding = tree.Leaf(family, "guarding", "node guarding of a node (0 0: off)", [] {
        Session s;
        if (!s.Open({static_cast<uint8_t>(node)}) || !s.AddNode(static_cast<uint8_t>(node)))
            return Finish(false);
        const uint16_t r = s.Show(
            "NMTGuarding",
            "node " + std::to_string(node) + ", " + std::to_string(guardMs) + " ms, factor " +
                std::to_string(lifeFactor),
            s.Api().NMTGuarding(s.If(), static_cast<uint8_t>(node), static_cast<uint16_t>(guardMs),
                                static_cast<uint8_t>(lifeFactor), kBlock));
        return Finish(r == RES_OK);
    });
    guarding->add_option("NODE", node, "node id")->required()->transform(Range(1, 127));
    guarding->add_option("GUARD_MS", guardMs, "guard time in ms")
        ->required()
        ->transform(Range(0, 65535));
    guarding->add_option("LIFE_FACTOR", lifeFactor, "life time factor")
        ->required()
        ->transform(Range(0, 255));

    // Both times travel in one call, so setting one of them means giving the other as well; both
    // are required options for that reason.
    CLI::App* heartbeat =
        tree.Leaf(family, "heartbeat", "heartbeat of a node: producer and consumer time", [] {
            Session s;
            if (!s.Open({static_cast<uint8_t>(node)}) || !s.AddNode(static_cast<uint8_t>(node)))
                return Finish(false);
            const uint16_t r =
                s.Show("NMTHeartbeat",
                       "node " + std::to_string(node) + ", " + std::to_string(producerMs) + ", " +
                           std::to_string(consumerMs),
                       s.Api().NMTHeartbeat(s.If(), static_cast<uint8_t>(node),
                                            static_cast<uint16_t>(producerMs),
                                            static_cast<uint16_t>(consumerMs), kBlock));
            return Finish(r == RES_OK);
        });
    heartbeat->add_option("NODE", node, "node id")->required()->transform(Range(1, 127));
    heartbeat->add_option("PRODUCER_MS", producerMs, "the node's heartbeat period (0: off)")
        ->required()
        ->transform(Range(0, 65535));
    heartbeat->add_option("CONSUMER_MS", consumerMs, "the master's consumer time (0: off)")
        ->required()
        ->transform(Range(0, 65535));
}

// --- SDO ------------------------------------------------------------------------------------

struct SdoArgs {
    // Shared by sdo read and sdo write. The validators keep node, index and sub within 8, 16 and 8
    // bits, which the casts in the library calls rely on.
    unsigned node = 0, index = 0, sub = 0;
    std::string type = "auto";
    std::string value;
    std::string output;
};
SdoArgs& Sdo() {
    static SdoArgs args;
    return args;
}

// A large upload stays in the library's segment file: copied into `path` with a progress bar.
bool SaveUpload(Session& s, uint32_t length, const std::string& path) {
    // The node, index and sub-index come from the options again, because SDOReadFile has to name
    // the same entry that SDOReadData has just uploaded in this session.
    const SdoArgs& a = Sdo();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    ProgressBar bar("saving " + path, length);
    std::vector<uint8_t> chunk(kFileChunk);
    uint32_t offset = 0;
    while (offset < length) {
        uint32_t got = 0;
        // Asks for what is left, at most one chunk: 10000 bytes are requested as 4096, 4096 and
        // 1808 when every read is filled.
        const uint16_t r = s.Api().SDOReadFile(
            s.If(), static_cast<uint8_t>(a.node), static_cast<uint16_t>(a.index),
            static_cast<uint8_t>(a.sub), offset, std::min<uint32_t>(kFileChunk, length - offset),
            &got, chunk.data());
        // An answer of no bytes counts as a failure even with a good code, since offset would
        // stand still and the loop would not end. The bar is closed first so that the shown call
        // does not run into it. Successful reads are not shown, which keeps a long transfer from
        // printing one line per chunk.
        if (r != RES_OK || got == 0) {
            bar.Finish();
            s.Show("SDOReadFile", "offset " + std::to_string(offset), r);
            return false;
        }
        // Only the bytes delivered are written, and the offset moves by that number, so a short
        // read is followed by one that starts exactly where it ended.
        out.write(reinterpret_cast<const char*>(chunk.data()), got);
        offset += got;
        bar.Update(offset);
    }
    bar.Finish();
    Output::Get().Field("saved", path, std::to_string(length) + " bytes in " + path);
    return static_cast<bool>(out);
}

void AddSdoCommands(CLI::App& family, CommandTree& tree) {
    CLI::App* sdo = tree.Group(family, "sdo", "SDO transfers: read and write object entries");
    CLI::App* read = tree.Leaf(*sdo, "read", "read an object entry of a node", [] {
        const SdoArgs& a = Sdo();
        // The result is dereferenced without a test, so each name in the --type list of this
        // command has to be one that ParseValueType accepts.
        const ValueType type = *ParseValueType(a.type);
        Session s;
        if (!s.Open({static_cast<uint8_t>(a.node)}) || !s.AddNode(static_cast<uint8_t>(a.node)))
            return Finish(false);
        uint32_t length = 0;
        std::vector<uint8_t> data(kSdoDataBuffer + 1);
        const uint16_t r =
            s.Show("SDOReadData",
                   "node " + std::to_string(a.node) + ", " + Hex(a.index, 4) + " sub " +
                       std::to_string(a.sub),
                   s.Api().SDOReadData(s.If(), static_cast<uint8_t>(a.node),
                                       static_cast<uint16_t>(a.index), static_cast<uint8_t>(a.sub),
                                       &length, data.data(), kBlock));
        Output& out = Output::Get();
        // After an abort the data buffer holds the abort code instead of the entry's value, so it
        // is decoded here, before the general failure exit.
        if (r == RES_SDO_ABORT) ShowAbort(data.data(), length);
        if (r != RES_OK) return Finish(false);
        out.Field("length", length, std::to_string(length) + " bytes");
        // The length decides where the value is. Up to 1023 bytes it is in data; above that the
        // buffer must not be read to this length, and the value is fetched in pieces from the
        // segment file.
        if (length <= kSdoDataBuffer) {
            const ShownValue shown = ShowValue(type, data.data(), length);
            out.Field("value", shown.json, shown.text);
            if (!a.output.empty()) {
                std::ofstream file(a.output, std::ios::binary | std::ios::trunc);
                file.write(reinterpret_cast<const char*>(data.data()), length);
                out.Field("saved", a.output);
                return Finish(static_cast<bool>(file));
            }
            return Finish(true);
        }
        // A large value without --output still counts as success: the transfer worked and the
        // length has been shown.
        if (a.output.empty()) {
            out.Note("the value is in the library's segment file; --output FILE saves it");
            return Finish(true);
        }
        return Finish(SaveUpload(s, length, a.output));
    });
    read->add_option("NODE", Sdo().node, "node id")->required()->transform(Range(1, 127));
    read->add_option("INDEX", Sdo().index, "object index, e.g. 0x1018")
        ->required()
        ->transform(Range(0, 0xFFFF));
    read->add_option("SUB", Sdo().sub, "sub-index")->required()->transform(Range(0, 255));
    read->add_option("--type", Sdo().type,
                     std::string("how to show the value: auto, ") + kValueTypeNames)
        ->check(CLI::IsMember(
            {"auto", "u8", "u16", "u32", "i8", "i16", "i32", "real32", "text", "hex"}));
    read->add_option("--output", Sdo().output, "save the value into FILE (large uploads too)")
        ->check(WritableFile());

    CLI::App* write = tree.Leaf(*sdo, "write", "write an object entry of a node", [] {
        const SdoArgs& a = Sdo();
        // The value is encoded and measured before a session exists, so a bad VALUE is reported as
        // a usage error without initialising the master or touching the node.
        std::vector<uint8_t> bytes;
        std::string error;
        if (!EncodeValue(*ParseValueType(a.type), a.value, bytes, error))
            throw UsageError("VALUE: " + error);
        if (bytes.size() > kSdoWriteMax)
            throw UsageError("VALUE: " + std::to_string(bytes.size()) +
                             " bytes; an SDO write carries at most 248");
        Session s;
        if (!s.Open({static_cast<uint8_t>(a.node)}) || !s.AddNode(static_cast<uint8_t>(a.node)))
            return Finish(false);
        uint16_t respLen = 0;
        // Receives the node's answer. The code below uses it only after an abort, when its first
        // four bytes are the abort code.
        uint8_t resp[kSdoWriteMax] = {};
        const uint16_t r =
            s.Show("SDOWriteData",
                   "node " + std::to_string(a.node) + ", " + Hex(a.index, 4) + " sub " +
                       std::to_string(a.sub) + ", " + a.type + " " + a.value + " (" +
                       std::to_string(bytes.size()) + " bytes)",
                   s.Api().SDOWriteData(s.If(), static_cast<uint8_t>(a.node),
                                        static_cast<uint16_t>(a.index), static_cast<uint8_t>(a.sub),
                                        static_cast<uint32_t>(bytes.size()), bytes.data(), &respLen,
                                        resp, kBlock));
        if (r == RES_SDO_ABORT) ShowAbort(resp, respLen);
        return Finish(r == RES_OK);
    });
    write->add_option("NODE", Sdo().node, "node id")->required()->transform(Range(1, 127));
    write->add_option("INDEX", Sdo().index, "object index, e.g. 0x1017")
        ->required()
        ->transform(Range(0, 0xFFFF));
    write->add_option("SUB", Sdo().sub, "sub-index")->required()->transform(Range(0, 255));
    write->add_option("VALUE", Sdo().value, "the value, as --type says")->required();
    write->add_option("--type", Sdo().type, std::string("the value's type: ") + kValueTypeNames)
        ->check(CLI::IsMember({"u8", "u16", "u32", "i8", "i16", "i32", "real32", "text", "hex"}))
        ->default_str("hex");
}

// --- PDO ------------------------------------------------------------------------------------

struct PdoArgs {
    // One set of values for all pdo commands. The initial number 1 and type 255 are the defaults
    // used when the options are left out. A node of 0 in installNode can only mean "not given", as
    // the option accepts 1 to 127.
    unsigned node = 0, cobId = 0, number = 1, txType = 255, timer = 0;
    unsigned installNode = 0;  // --install NODE of write, remote and last (0: not given)
    unsigned waitMs = 0;       // --wait of last
    bool transmit = false, receive = false;
    std::vector<std::string> map;
    std::string data;
    std::vector<unsigned> cobIds;
};
PdoArgs& Pdo() {
    static PdoArgs args;
    return args;
}

// The flag GetMultiPDOData gives a COB-ID that has received nothing yet (GetPDOLastData answers
// RES_NO_DATA for it).
constexpr uint8_t kNoDataYetFlag = 0xFF;

// Turns the --map texts into 32-bit entries in the order given, which is the order of the objects
// in the PDO. For example, 0x60410010 maps index 0x6041, sub-index 0, with 16 bits. No text at all
// gives an empty list, and the PDO is then installed with 0 entries.
std::vector<uint32_t> MappingEntries(const std::vector<std::string>& texts) {
    std::vector<uint32_t> entries;
    for (const std::string& text : texts) {
        // ParseInteger yields a wider signed value, so negative numbers and those above 32 bits
        // are refused here instead of being cut down by the cast.
        const auto value = ParseInteger(text);
        if (!value || *value < 0 || *value > 0xFFFFFFFFLL)
            throw UsageError("--map: '" + text +
                             "' is not a mapping entry (0xIIIISSLL: index, sub-index, bits)");
        entries.push_back(static_cast<uint32_t>(*value));
    }
    if (entries.size() > 8)
        throw UsageError("--map: " + std::to_string(entries.size()) +
                         " entries; a PDO maps at most 8");
    return entries;
}

// The caller has to limit length to the size of its buffer; pdo last cuts it to 8 before the call.
void ShowPdoData(const uint8_t* data, uint8_t length, uint8_t isNew) {
    Output::Get().Field("data", HexBytes(data, length));
    Output::Get().Field("new", isNew != 0, isNew != 0 ? "yes" : "no");
}

// The PDO options of `pdo install`, also taken by the commands that install their PDO first.
void AddPdoSettingOptions(CLI::App& command) {
    // These bind to the same fields for each command that takes them, so InstallPdo finds the
    // settings in one place whichever command was run.
    command.add_option("--number", Pdo().number, "PDO number (1 ...)")->transform(Range(1, 512));
    command.add_option("--type", Pdo().txType, "transmission type (default 255)")
        ->transform(Range(0, 255));
    command
        .add_option("--timer", Pdo().timer, "event timer in ms (the node sends the PDO so often)")
        ->transform(Range(0, 65535));
    command.add_option("--map", Pdo().map, "mapping entry 0xIIIISSLL (up to 8)");
}

// InstallPDO_List of the COB-ID with the PDO options, for a node already added.
bool InstallPdo(Session& s, uint8_t node, bool transmit, const std::vector<uint32_t>& entries) {
    // The direction is seen from the node: a transmit PDO is one the node sends. Number, type,
    // timer and COB-ID come from the shared options, while node and entries are parameters because
    // pdo install and --install keep the node in different fields.
    const PdoArgs& a = Pdo();
    const uint16_t r = s.Show(
        "InstallPDO_List",
        "node " + std::to_string(node) + ", COB-ID " + Hex(a.cobId, 3) +
            (transmit ? ", transmit" : ", receive") + " PDO " + std::to_string(a.number) +
            ", type " + std::to_string(a.txType) + ", " + std::to_string(a.timer) + " ms, " +
            std::to_string(entries.size()) + " entries",
        s.Api().InstallPDO_List(s.If(), node, static_cast<uint16_t>(a.cobId), transmit ? 1 : 0,
                                static_cast<uint16_t>(a.number), static_cast<uint8_t>(a.txType),
                                static_cast<uint16_t>(a.timer),
                                static_cast<uint8_t>(entries.size()), entries.data(), kBlock));
    return r == RES_OK;
}

// Opens the session of a command that acts on one PDO. Each run of the tool initialises the
// master afresh, and a freshly initialised master has no PDOs: with --install NODE the node is
// added, the PDO installed and the node started in this same session.
bool OpenForPdo(Session& s, bool transmit) {
    // The mapping is parsed first, so a malformed --map is reported before the interface is
    // opened.
    const PdoArgs& a = Pdo();
    const std::vector<uint32_t> entries = MappingEntries(a.map);
    const auto node = static_cast<uint8_t>(a.installNode);
    if (!s.Open(node != 0 ? std::vector<uint8_t>{node} : std::vector<uint8_t>{})) return false;
    // Without --install nothing is added or installed, and the command goes straight to its own
    // call with the COB-ID.
    if (node == 0) return true;
    // The steps depend on each other: the PDO is installed for a node already in the list, and the
    // node is started last, when its PDO is set up. The first failure ends the sequence, and the
    // caller then ends the command.
    if (!s.AddNode(node) || !InstallPdo(s, node, transmit, entries)) return false;
    return s.Show("NMTChangeState", "node " + std::to_string(node) + ", start",
                  s.Api().NMTChangeState(s.If(), node, CANOPEN_NMT_START, kBlock)) == RES_OK;
}

// --install NODE and the PDO options, for a command whose PDO is the node's receive PDO (write)
// or transmit PDO (remote, last).
void AddInstallOptions(CLI::App& command, const char* direction) {
    command
        .add_option("--install", Pdo().installNode,
                    std::string("first install COBID as NODE's ") + direction +
                        " PDO (with --number, --type, --timer, --map) and start the node")
        ->transform(Range(1, 127));
    AddPdoSettingOptions(command);
    // Without --install these settings would be read by nobody, so CLI11 refuses them on their own
    // instead of letting them pass without effect.
    for (const char* name : {"--number", "--type", "--timer", "--map"})
        command.get_option(name)->needs("--install");
}

void AddPdoCommands(CLI::App& family, CommandTree& tree) {
    CLI::App* pdo = tree.Group(family, "pdo", "PDOs: install, write, remote request, last data");
    CLI::App* install = tree.Leaf(*pdo, "install", "install a PDO of a node with its mapping", [] {
        const PdoArgs& a = Pdo();
        // Equal flags cover both mistakes at once: neither direction given, or both.
        if (a.transmit == a.receive) throw UsageError("give one of --tx and --rx");
        const std::vector<uint32_t> entries = MappingEntries(a.map);
        Session s;
        if (!s.Open({static_cast<uint8_t>(a.node)}) || !s.AddNode(static_cast<uint8_t>(a.node)))
            return Finish(false);
        return Finish(InstallPdo(s, static_cast<uint8_t>(a.node), a.transmit, entries));
    });
    install->add_option("NODE", Pdo().node, "node id")->required()->transform(Range(1, 127));
    install->add_option("COBID", Pdo().cobId, "COB-ID, e.g. 0x185")
        ->required()
        ->transform(Range(1, 0x7FF));
    install->add_flag("--tx", Pdo().transmit, "a transmit PDO of the node");
    install->add_flag("--rx", Pdo().receive, "a receive PDO of the node");
    AddPdoSettingOptions(*install);

    CLI::App* write = tree.Leaf(*pdo, "write", "send a PDO with data bytes", [] {
        const PdoArgs& a = Pdo();
        // The data is checked before the session opens. The upper limit of 8 also keeps the later
        // cast of the size to 8 bits exact.
        const auto bytes = ParseHexBytes(a.data);
        if (!bytes) throw UsageError("DATA: '" + a.data + "' is not hexadecimal bytes");
        if (bytes->size() > 8)
            throw UsageError("DATA: " + std::to_string(bytes->size()) +
                             " bytes; a PDO carries at most 8");
        Session s;
        if (!OpenForPdo(s, false)) return Finish(false);
        const uint16_t r = s.Show(
            "PDOWrite", "COB-ID " + Hex(a.cobId, 3) + ", " + HexBytes(bytes->data(), bytes->size()),
            s.Api().PDOWrite(s.If(), static_cast<uint16_t>(a.cobId), 0,
                             static_cast<uint8_t>(bytes->size()), bytes->data(), kBlock));
        return Finish(r == RES_OK);
    });
    write->add_option("COBID", Pdo().cobId, "COB-ID")->required()->transform(Range(1, 0x7FF));
    write->add_option("DATA", Pdo().data, "up to 8 hexadecimal bytes, e.g. \"01 02\"")->required();
    AddInstallOptions(*write, "receive");

    CLI::App* remote = tree.Leaf(*pdo, "remote", "request a PDO remotely and show its data", [] {
        const PdoArgs& a = Pdo();
        Session s;
        if (!OpenForPdo(s, true)) return Finish(false);
        uint8_t length = 0, data[8] = {};
        const uint16_t r = s.Show(
            "PDORemote", "COB-ID " + Hex(a.cobId, 3),
            s.Api().PDORemote(s.If(), static_cast<uint16_t>(a.cobId), &length, data, kBlock));
        // The length comes from the library, so it is limited to the 8 bytes of the local buffer
        // before anything is printed.
        if (r == RES_OK) Output::Get().Field("data", HexBytes(data, std::min<uint8_t>(length, 8)));
        return Finish(r == RES_OK);
    });
    remote->add_option("COBID", Pdo().cobId, "COB-ID")->required()->transform(Range(1, 0x7FF));
    AddInstallOptions(*remote, "transmit");

    CLI::App* last = tree.Leaf(*pdo, "last", "the last data received for a PDO", [] {
        const PdoArgs& a = Pdo();
        Session s;
        if (!OpenForPdo(s, true)) return Finish(false);
        // With --wait the interface is asked again every 10 ms until the PDO has data.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(a.waitMs);
        uint8_t isNew = 0, length = 0, data[8] = {};
        uint16_t r = RES_NO_DATA;
        // The deadline is tested after the call, so the interface is asked at least once, and
        // without --wait exactly once. Any code other than RES_NO_DATA ends the wait, be it data
        // or an error.
        for (;;) {
            r = s.Api().GetPDOLastData(s.If(), static_cast<uint16_t>(a.cobId), &isNew, &length,
                                       data, kBlock);
            if (r != RES_NO_DATA || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Shown once after the loop with the final code; showing it inside would print a line for
        // every poll.
        s.Show("GetPDOLastData", "COB-ID " + Hex(a.cobId, 3), r);
        if (r == RES_OK) ShowPdoData(data, std::min<uint8_t>(length, 8), isNew);
        return Finish(r == RES_OK);
    });
    last->add_option("COBID", Pdo().cobId, "COB-ID")->required()->transform(Range(1, 0x7FF));
    last->add_option("--wait", Pdo().waitMs, "wait up to MS ms for the PDO's first data")
        ->transform(Range(0, 600000));
    AddInstallOptions(*last, "transmit");

    CLI::App* multi = tree.Leaf(*pdo, "multi", "the last data of up to 25 PDOs at once", [] {
        const PdoArgs& a = Pdo();
        if (a.cobIds.size() > 25)
            throw UsageError("COBID: " + std::to_string(a.cobIds.size()) +
                             " COB-IDs; at most 25 at once");
        // The library takes 16-bit ids while the option parser fills unsigned ones. The range up
        // to 0x7FF makes the narrowing exact.
        std::vector<uint16_t> ids(a.cobIds.begin(), a.cobIds.end());
        Session s;
        if (!s.Open({})) return Finish(false);
        // Room for the largest case, 8 bytes for each COB-ID; the answer may fill less of it.
        std::vector<uint8_t> isNew(ids.size()), lengths(ids.size()), data(ids.size() * 8);
        const uint16_t r =
            s.Show("GetMultiPDOData", std::to_string(ids.size()) + " COB-IDs",
                   s.Api().GetMultiPDOData(s.If(), static_cast<uint8_t>(ids.size()), ids.data(),
                                           isNew.data(), lengths.data(), data.data(), kBlock));
        if (r == RES_OK) {
            std::vector<std::vector<Json>> rows;
            size_t at = 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                const uint8_t n = std::min<uint8_t>(lengths[i], 8);
                // "new" is null (shown "-") for a PDO that has received nothing yet.
                const Json fresh = isNew[i] == kNoDataYetFlag ? Json(nullptr) : Json(isNew[i] != 0);
                rows.push_back({Hex(ids[i], 3), fresh, HexBytes(&data[at], n)});
                // The data bytes of the PDOs lie one after another without gaps, so the position
                // moves by the real length and not by 8. With lengths 2 and 4 the second PDO
                // starts at byte 2 and a third at byte 6. A PDO of length 0 takes no space.
                at += n;
            }
            Output::Get().Table("pdos", {"cob-id", "new", "data"}, rows);
        }
        return Finish(r == RES_OK);
    });
    multi->add_option("COBID", Pdo().cobIds, "COB-IDs")->required()->transform(Range(1, 0x7FF));
}

// --- SYNC and EMCY --------------------------------------------------------------------------

void AddSyncEmcyCommands(CLI::App& family, CommandTree& tree) {
    // COBID and PERIOD_MS are optional, so a bare sync uses COB-ID 0x80 with period 0.
    static unsigned cobId = 0x80, period = 0, count = 0, node = 0;
    CLI::App* sync = tree.Leaf(family, "sync", "set a cyclic SYNC entry and list all five", [] {
        Session s;
        if (!s.Open({})) return Finish(false);
        const uint16_t r =
            s.Show("SendSYNCMsg",
                   "COB-ID " + Hex(cobId, 3) + ", " + std::to_string(period) + " ms, count " +
                       std::to_string(count),
                   s.Api().SendSYNCMsg(s.If(), static_cast<uint16_t>(cobId),
                                       static_cast<uint16_t>(period), count, kBlock));
        // The library fills all five entries through three parallel arrays, so each needs room for
        // five. The table is read even when SendSYNCMsg failed, and the exit code still follows
        // SendSYNCMsg.
        uint16_t ids[5] = {}, periods[5] = {};
        uint32_t counts[5] = {};
        if (s.Show("GetCyclicSYNCInfo", "",
                   s.Api().GetCyclicSYNCInfo(s.If(), ids, periods, counts, kBlock)) == RES_OK) {
            std::vector<std::vector<Json>> rows;
            for (int i = 0; i < 5; ++i)
                rows.push_back({i + 1, Hex(ids[i], 3), periods[i], counts[i]});
            Output::Get().Table("sync", {"entry", "cob-id", "period ms", "count"}, rows);
        }
        return Finish(r == RES_OK);
    });
    sync->add_option("COBID", cobId, "SYNC COB-ID (default 0x80)")->transform(Range(1, 0x7FF));
    sync->add_option("PERIOD_MS", period, "period in ms (0: stop)")->transform(Range(0, 65535));
    sync->add_option("--count", count, "SYNC count (0: no count)")
        ->transform(Range(0, 0xFFFFFFFFLL));

    CLI::App* emcy = tree.Leaf(family, "emcy", "a node's EMCY COB-ID and its last emergency", [] {
        Session s;
        if (!s.Open({static_cast<uint8_t>(node)}) || !s.AddNode(static_cast<uint8_t>(node)))
            return Finish(false);
        uint16_t id = 0;
        if (s.Show("GetEMCYID", "node " + std::to_string(node),
                   s.Api().GetEMCYID(s.If(), static_cast<uint8_t>(node), &id, kBlock)) == RES_OK)
            Output::Get().Field("emcy cob-id", Hex(id, 3));
        uint8_t isNew = 0, data[8] = {};
        const uint16_t r =
            s.Show("ReadLastEMCY", "node " + std::to_string(node),
                   s.Api().ReadLastEMCY(s.If(), static_cast<uint8_t>(node), &isNew, data, kBlock));
        if (r == RES_OK) {
            // The error code is in the first two bytes, low byte first: 00 10 reads as 0x1000. The
            // third byte is the error register.
            Output::Get().Field("error code", Hex(data[0] | (data[1] << 8), 4));
            Output::Get().Field("error register", Hex(data[2], 2));
            Output::Get().Field("bytes", HexBytes(data, 8));
        }
        // A node that has sent no emergency is a normal answer, so RES_NO_DATA ends the command
        // with success as well.
        return Finish(r == RES_OK || r == RES_NO_DATA);
    });
    emcy->add_option("NODE", node, "node id")->required()->transform(Range(1, 127));
}

// --- events ---------------------------------------------------------------------------------

struct Event {
    // One event, ready for output: kind and fields make up the JSON line, and text is the line for
    // people. The fields must form an object, because the events command copies them by key.
    std::string kind;
    Json fields;
    std::string text;
};
// The callbacks take no arguments, so what they need has to be at namespace scope. The lock guards
// gEvents alone.
std::mutex gEventsLock;
std::deque<Event> gEvents;
// Set by the events command before the first callback is installed, as a callback uses it without
// a null test.
const CanopenApi* gEventApi = nullptr;

// The event is built completely before the call, so the lock is held only while it is moved into
// the queue.
void Push(Event e) {
    std::lock_guard lock(gEventsLock);
    gEvents.push_back(std::move(e));
}

// The callbacks drain their rings on the library's thread; the command prints.
void FIELDBUS_CALL OnEmcy() {
    // The ring is emptied in a loop because one call of the callback may stand for several
    // entries. The loop ends at the first code other than RES_OK, which covers an empty ring and
    // an error alike. The other callbacks work the same way.
    uint8_t ifNo = 0, node = 0, d[8] = {};
    while (gEventApi->GetEMCYData(&ifNo, &node, d) == RES_OK)
        Push({"emcy",
              {{"node", node},
               {"error code", Hex(d[0] | (d[1] << 8), 4)},
               {"bytes", HexBytes(d, 8)}},
              "EMCY node " + std::to_string(node) + " error code " + Hex(d[0] | (d[1] << 8), 4) +
                  " register " + Hex(d[2], 2) + " [" + HexBytes(d, 8) + "]"});
}
void FIELDBUS_CALL OnNmtError() {
    uint8_t ifNo = 0, node = 0, code = 0;
    while (gEventApi->GetNMTError(&ifNo, &node, &code) == RES_OK) {
        // A code that is neither of the two time-outs is called "error", and its number goes into
        // both forms of the event, so it can still be told apart.
        const char* what = code == CANOPEN_NMT_ERROR_GUARDING_TIMEOUT    ? "guarding time-out"
                           : code == CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT ? "heartbeat time-out"
                                                                         : "error";
        Push({"nmt-error",
              {{"node", node}, {"code", code}, {"meaning", what}},
              "NMT error node " + std::to_string(node) + ": " + what + " (" + std::to_string(code) +
                  ")"});
    }
}
void FIELDBUS_CALL OnBootUp() {
    uint8_t ifNo = 0, node = 0;
    while (gEventApi->GetBootUpNodeAfterAdd(&ifNo, &node) == RES_OK)
        Push({"boot-up", {{"node", node}}, "boot-up of node " + std::to_string(node)});
}
void FIELDBUS_CALL OnReadSdo() {
    uint8_t ifNo = 0, sub = 0;
    uint16_t index = 0;
    while (gEventApi->GetMasterReadSDOEvent(&ifNo, &index, &sub) == RES_OK)
        Push({"master-read-sdo",
              {{"index", Hex(index, 4)}, {"sub", sub}},
              "a node reads the master's " + Hex(index, 4) + " sub " + std::to_string(sub)});
}
void FIELDBUS_CALL OnWriteSdo() {
    uint8_t ifNo = 0, sub = 0, length = 0, data[8] = {};
    uint16_t index = 0;
    // At most four data bytes are shown, whatever length the library reports.
    while (gEventApi->GetMasterWriteSDOEvent(&ifNo, &index, &sub, &length, data) == RES_OK)
        Push({"master-write-sdo",
              {{"index", Hex(index, 4)},
               {"sub", sub},
               {"data", HexBytes(data, std::min<uint8_t>(length, 4))}},
              "a node writes the master's " + Hex(index, 4) + " sub " + std::to_string(sub) + ": " +
                  HexBytes(data, std::min<uint8_t>(length, 4))});
}
void FIELDBUS_CALL OnRxPdo() {
    uint8_t ifNo = 0, length = 0, data[8] = {};
    uint16_t cobId = 0;
    while (gEventApi->GetMasterRxPDOEvent(&ifNo, &cobId, &length, data) == RES_OK)
        Push({"master-rx-pdo",
              {{"cob-id", Hex(cobId, 3)}, {"data", HexBytes(data, std::min<uint8_t>(length, 8))}},
              "PDO " + Hex(cobId, 3) +
                  " to the master: " + HexBytes(data, std::min<uint8_t>(length, 8))});
}
void FIELDBUS_CALL OnRemotePdo() {
    uint8_t ifNo = 0;
    uint16_t cobId = 0;
    while (gEventApi->GetMasterRemotePDOEvent(&ifNo, &cobId) == RES_OK)
        Push({"master-remote-pdo",
              {{"cob-id", Hex(cobId, 3)}},
              "remote request for the master's PDO " + Hex(cobId, 3)});
}

void AddEventsCommand(CLI::App& family, CommandTree& tree) {
    // Zero means "not given" for each of these; the option ranges start above zero, so a user
    // cannot pass it by accident.
    static unsigned forMs = 0, count = 0, simEmcyMs = 0;
    CLI::App* events = tree.Leaf(
        family, "events",
        "stream EMCY, NMT errors, boot-ups and master-as-responder events until Ctrl-C", [] {
            // Ctrl-C and SIGTERM are taken below; blocked before the library starts threads.
            sigset_t stop;
            // New threads inherit the signal mask of the thread that creates them. Blocking both
            // signals before Open keeps them from ending the process through a library thread, and
            // sigtimedwait below needs them blocked to collect them.
            sigemptyset(&stop);
            sigaddset(&stop, SIGINT);
            sigaddset(&stop, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &stop, nullptr);
            Session s;
            if (!s.Open({})) return Finish(false);
            // Must come before the installs, since a callback can run as soon as it is installed.
            gEventApi = &s.Api();
            bool ok = true;
            // A build without the operation has a null pointer here; that gives a note and leaves
            // ok alone, so the command carries on with the other events.
            auto install = [&](const char* what, auto fn, FieldbusCallback cb) {
                if (fn == nullptr) {
                    Output::Get().Note(std::string(what) + ": not reported by " + s.Api().library);
                    return;
                }
                // The old value of ok stands last so that the call is made and shown even after an
                // earlier failure. With the order turned round, the first failure would skip the
                // remaining installs.
                ok = s.Show(std::string("Install") + what, "", fn(s.If(), cb)) == RES_OK && ok;
            };
            install("EMCYISR", s.Api().InstallEMCYISR, &OnEmcy);
            install("NMTErrISR", s.Api().InstallNMTErrISR, &OnNmtError);
            install("BootUpISR", s.Api().InstallBootUpISR, &OnBootUp);
            // These four events concern the master as a node of its own, so they are asked for
            // only when it has a node id.
            if (Options().target.masterNode != 0) {
                install("ReadSDOISR", s.Api().InstallReadSDOISR, &OnReadSdo);
                install("WriteSDOISR", s.Api().InstallWriteSDOISR, &OnWriteSdo);
                install("RxPDOISR", s.Api().InstallRxPDOISR, &OnRxPdo);
                install("RemotePDOISR", s.Api().InstallRemotePDOISR, &OnRemotePdo);
            }
            if (!ok) return Finish(false);
            // Events reach the rings only for nodes in the node list.
            std::vector<uint8_t> nodes;
            // The node list is worked out again from the options because Session fills in its
            // defaults on a private copy. The fallback has to name the same node 5, or the command
            // would add a node that is not on the simulated bus.
            for (const SimNodeArg& n : [&] {
                     std::vector<SimNodeArg> parsed;
                     for (const std::string& t : Options().simNodes)
                         parsed.push_back(ParseSimNode(t));
                     if (parsed.empty()) parsed.push_back({5, ""});
                     return parsed;
                 }())
                nodes.push_back(n.id);
            // The result of AddNode is shown but not tested, so one node that fails does not stop
            // the events of the others.
            if (s.Connection().Simulated())
                for (uint8_t n : nodes) s.AddNode(n);
            Output::Get().Note(forMs == 0 ? "waiting for events (Ctrl-C ends)"
                                          : "waiting for events for " + std::to_string(forMs) +
                                                " ms (Ctrl-C ends)");
            const auto start = std::chrono::steady_clock::now();
            auto lastEmcy = start;
            unsigned seen = 0;
            // 50 ms, the longest the loop sleeps between two looks at the queue and the time
            // limits.
            const timespec tick = {0, 50 * 1000 * 1000};
            for (;;) {
                // Serves as the loop's pause and its signal check in one: it returns -1 when the
                // tick runs out, or the signal number at once when Ctrl-C or SIGTERM arrives.
                const int sig = sigtimedwait(&stop, nullptr, &tick);
                const auto now = std::chrono::steady_clock::now();
                // Tested once per tick, so a period is effectively rounded up to the tick: with
                // 120 ms the test fails at 50 and 100 and succeeds at about 150. The lower limit
                // of 50 for the option fits this tick.
                if (simEmcyMs != 0 && now - lastEmcy >= std::chrono::milliseconds(simEmcyMs)) {
                    lastEmcy = now;
                    s.Connection().WithSimulation([&](sim::canopen::CanopenFirmware& fw) {
                        // Appears in the stream as error code 0x1000 with register 0x01. The nodes
                        // list has at least one entry, thanks to the fallback above, so front() is
                        // valid.
                        fw.RaiseEmcy(nodes.front(), {0x00, 0x10, 0x01, 0, 0, 0, 0, 0});
                    });
                }
                // The queue is swapped out under the lock and printed after its release, so slow
                // output does not hold up a callback on the library's thread.
                std::deque<Event> batch;
                {
                    std::lock_guard lock(gEventsLock);
                    batch.swap(gEvents);
                }
                for (Event& e : batch) {
                    ++seen;
                    Json line = {{"event", e.kind}};
                    // Fields are copied next to the "event" key, so no callback may use that name
                    // for a field of its own; it would replace the kind.
                    for (auto& [k, v] : e.fields.items()) line[k] = v;
                    Output::Get().StreamLine(line, e.text);
                }
                // The tests for stopping come after the batch has been printed, so events taken
                // from the queue in the last round still appear.
                if (sig == SIGINT || sig == SIGTERM) break;
                if (count != 0 && seen >= count) break;
                if (forMs != 0 && now - start >= std::chrono::milliseconds(forMs)) break;
            }
            // The callbacks are removed while the session is still open. These calls are not shown
            // and their codes do not count, and the last four run whether or not a master node id
            // led to an install.
            s.Api().RemoveEMCYISR(s.If());
            s.Api().RemoveNMTErrISR(s.If());
            // The one removal with a null test, matching the build that does not offer the boot-up
            // callback.
            if (s.Api().RemoveBootUpISR) s.Api().RemoveBootUpISR(s.If());
            s.Api().RemoveReadSDOISR(s.If());
            s.Api().RemoveWriteSDOISR(s.If());
            s.Api().RemoveRxPDOISR(s.If());
            s.Api().RemoveRemotePDOISR(s.If());
            Output::Get().Field("events", seen);
            return Finish(true);
        });
    events->add_option("--for", forMs, "stop after MS milliseconds (default: until Ctrl-C)")
        ->transform(Range(1, 86400000));
    events->add_option("--count", count, "stop after N events")->transform(Range(1, 1000000));
    events
        ->add_option("--sim-emcy-every", simEmcyMs,
                     "simulated world: the first node sends an EMCY every MS ms")
        ->transform(Range(50, 600000));
}

// --- EDS ------------------------------------------------------------------------------------

void AddEdsCommands(CLI::App& family, CommandTree& tree) {
    // Shared by both commands: for check the node is optional and stays 1 if left out, while load
    // requires it.
    static unsigned node = 1;
    static std::string file;
    CLI::App* eds = tree.Group(family, "eds", "EDS files: configure a node, or check a file");
    // Needs no session: CheckEdsFile works on the file alone, so no interface is opened and no
    // master initialised.
    CLI::App* check = tree.Leaf(
        *eds, "check", "what loading FILE would send, and what the loader would skip or refuse",
        [] { return Finish(CheckEdsFile(file, static_cast<uint8_t>(node)) == RES_OK); });
    check->add_option("FILE", file, "the EDS file")->required()->check(CLI::ExistingFile);
    check->add_option("--node", node, "node id for $NODEID (default 1)")->transform(Range(1, 127));

    CLI::App* load = tree.Leaf(*eds, "load", "configure a node from an EDS file (EDS_Load)", [] {
        Session s;
        if (!s.Open({static_cast<uint8_t>(node)})) return Finish(false);
        // EDS_Load reads a path whose second byte is 0 as UTF-16 up to a 0 unit: two more NUL
        // bytes keep a one-character name ("a") terminated in both readings.
        const std::string path = file + std::string(2, '\0');
        // For the name "a" the library gets the bytes 61 00 00 00, the last one being the
        // terminator that c_str adds. The path in the shown arguments is the unpadded one, which
        // keeps the NUL bytes out of the output.
        const uint16_t r = s.Show(
            "EDS_Load", "node " + std::to_string(node) + ", " + file,
            s.Api().EDS_Load(s.If(), static_cast<uint8_t>(node), path.c_str(), 0, 0, kBlock));
        return Finish(r == RES_OK);
    });
    load->add_option("NODE", node, "node id")->required()->transform(Range(1, 127));
    load->add_option("FILE", file, "the EDS file")->required()->check(CLI::ExistingFile);
}

}  // namespace

void AddCanopenCommands(CLI::App& family, CommandTree& tree) {
    // A reference into the static options, so the fields bound below are still there when parsing
    // writes to them and Session::Open copies them.
    CanopenTarget& t = Options().target;
    CLI::Option* usb = family.add_option(
        "--usb", t.usb,
        "libMarlow.so on a real USB converter: COMn, n or a device path such as /dev/ttyUSB0");
    // A check only tests the text and leaves it as typed, so the connection parses the device
    // itself. The numeric options use transform, which lets the validator rewrite the text before
    // CLI11 converts it.
    usb->check(UsbDeviceCheck(255));
    CLI::Option* slot =
        family.add_option("--slot", t.slot, "libQuorraW_API.so on the CANopen module in slot N")
            ->transform(Range(0, 7));
    CLI::Option* pci = family.add_option("--pci", t.pci, "libPellamU.so on PCI board BOARD")
                           ->transform(Range(0, 15));
    // An exclusion in CLI11 works both ways, so these three cover all pairs of the interface
    // options, and at most one of them can be given.
    usb->excludes(slot)->excludes(pci);
    slot->excludes(pci);
    family.add_option("--master-node", t.masterNode, "the master's node id (0: none; default 127)")
        ->transform(Range(0, 127));
    // Takes a name from the table or the bare code; either way the field ends up holding the code.
    family.add_option("--baud", t.baudCode, "CAN bit rate: 10k ... 1000k or code 0 to 7 (500k)")
        ->transform(NameOrNumber(kBaudRates, 0, 7));
    family.add_option("--timeout", t.timeoutMs, "function time-out in ms")
        ->transform(Range(1, 600000));
    // The texts are stored as typed and checked for form here. Session::Open parses them when a
    // command runs, as the connection needs them in parsed form.
    family
        .add_option("--sim-node", Options().simNodes,
                    "simulated world: a node ID or ID=FILE.eds (repeatable; default: the "
                    "addressed node)")
        ->check(SimNodeCheck());
    family.footer(
        "Without --usb, --slot or --pci the simulated USB converter runs in this process.\n"
        "Numbers may be decimal or 0x-hexadecimal.");
    AddMasterCommands(family, tree);
    AddNodeCommands(family, tree);
    AddNmtCommands(family, tree);
    AddSdoCommands(family, tree);
    AddPdoCommands(family, tree);
    AddSyncEmcyCommands(family, tree);
    AddEventsCommand(family, tree);
    AddEdsCommands(family, tree);
}

}  // namespace fieldbus::tools
