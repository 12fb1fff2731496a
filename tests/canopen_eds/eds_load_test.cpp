// Synchronous loads through EdsLoad against the recording transport: what a crafted file makes
// the loader send, the results, the job slot's pending failures, and the build differences.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "canopen/core/eds/eds_loader.h"
#include "canopen/core/operations.h"
#include "tests/canopen_eds/eds_test_support.h"

namespace fieldbus::canopen {
namespace {

using namespace testing;

// Runs one blocking load: the last argument is the block flag, and 1 makes EdsLoad do the work
// before it returns. 0x1234 and 0x5678 consist of four different bytes, so a swapped argument or
// byte order shows up in the AddNode request.
Result LoadSync(CoreWorld& world, const std::string& path, uint8_t interfaceNo = 1) {
    return EdsLoad(*world.state, interfaceNo, kNode, path.c_str(), 0x1234, 0x5678, 1);
}

// Multi-byte fields go out low byte first: 0x1234 appears as 0x34, 0x12, and the EMCY COB-ID 0x80
// + node 5 = 0x85 as 0x85, 0x00. The PDO COB-IDs are sums of the same kind, 0x200 + 5 = 0x205 for
// the first.
TEST(EdsLoadSync, SendsTheNodeSetUpInOrder) {
    CoreWorld world;
    AnswerRequests(world, {});
    ASSERT_EQ(LoadSync(world, CraftedEds("nodeid_forms.eds")), kOk);
    const auto requests = world.Requests();
    // This check must be fatal: with fewer than four requests the indexed checks below would read
    // past the end of the vector.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0], (Bytes{kAddNode, kNode, 2, 0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(requests[1], (Bytes{kNmt, kNode, 1}));
    EXPECT_EQ(requests[2], (Bytes{kSetSync, kNode, 0x80, 0x00}));
    EXPECT_EQ(requests[3], (Bytes{kSetEmcy, kNode, 0x85, 0x00}));
    // Every $NODEID form gives the same kind of COB-ID; 0 entries without a mapping object.
    EXPECT_EQ(Pdos(requests), (std::vector<InstalledPdo>{
                                  {0x205, 0, 1, 255, 0, {}},
                                  {0x305, 0, 2, 255, 0, {}},
                                  {0x405, 0, 3, 255, 0, {}},
                                  {0x505, 0, 4, 255, 0, {}},
                                  {0x605, 0, 5, 255, 0, {}},
                              }));
}

// What one fixture makes the loader do: its result, the commands sent in order, the SYNC and
// EMCY COB-IDs (-1: not sent) and the PDOs installed.
struct FixtureCase {
    // Also becomes the test name through the lambda at the end of the suite, so no two cases may
    // share a file name up to its first dot.
    const char* file;
    Result result;
    std::vector<uint8_t> codes;
    // An int, because -1 has to differ from every 16-bit COB-ID. 0 is a real value here:
    // loose_numbers.eds expects it to be sent.
    int sync;
    int emcy;
    // In sending order; the comparison also fails on a reordered list.
    std::vector<InstalledPdo> pdos;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

// Holds no state: each case builds its own CoreWorld in the test body, so no failure waiting in a
// job slot carries over from one fixture to the next.
class EdsFixture : public ::testing::TestWithParam<FixtureCase> {};

// The result alone does not show how far a load got. A skipped PDO, for example, leaves it at kOk
// and is visible only in codes and pdos.
TEST_P(EdsFixture, LoadsAsTheRulesSay) {
    const FixtureCase& c = GetParam();
    CoreWorld world;
    AnswerRequests(world, {});
    EXPECT_EQ(LoadSync(world, CraftedEds(c.file)), c.result);
    const auto requests = world.Requests();
    EXPECT_EQ(Codes(requests), c.codes);
    EXPECT_EQ(CobIdSent(requests, kSetSync), c.sync);
    EXPECT_EQ(CobIdSent(requests, kSetEmcy), c.emcy);
    EXPECT_EQ(Pdos(requests), c.pdos);
}

// What a load has sent once it is past the device type: minimal.eds ends here with kOk, a
// malformed SYNC value ends here with kEdsValue.
const std::vector<uint8_t> kStart = {kAddNode, kNmt};
// Takes head by value, so kStart itself stays unchanged: Then(kStart, {kSetSync}) yields 0x0A,
// 0x0E, 0x1E.
std::vector<uint8_t> Then(std::vector<uint8_t> head, std::initializer_list<uint8_t> tail) {
    head.insert(head.end(), tail);
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, EdsFixture,
    ::testing::Values(
        FixtureCase{"minimal.eds", kOk, kStart, -1, -1, {}},
        // A malformed "[1005]" value ends the load before anything more is sent.
        FixtureCase{"sync_malformed.eds", kEdsValue, kStart, -1, -1, {}},
        FixtureCase{"emcy_nodeid_alone.eds", kEdsValue, Then(kStart, {kSetSync}), 0x80, -1, {}},
        // A malformed PDO COB-ID only skips that PDO.
        FixtureCase{"pdo_cobid_malformed.eds",
                    kOk,
                    Then(kStart, {kInstallPdoList}),
                    -1,
                    -1,
                    {{0x305, 0, 2, 255, 0, {}}}},
        FixtureCase{"loose_numbers.eds", kOk, Then(kStart, {kSetSync, kSetEmcy}), 0, 0, {}},
        FixtureCase{
            "invalid_cobids.eds",
            kOk,
            Then(kStart, {kInstallPdoList, kInstallPdoList, kInstallPdoList, kInstallPdoList}),
            -1,
            -1,
            {{0x285, 1, 2, 255, 0, {}},
             {0x7FF, 1, 4, 255, 0, {}},
             {0x585, 1, 5, 255, 0, {}},
             {0x780, 1, 8, 255, 0, {}}}},
        FixtureCase{
            "mapping_counts.eds",
            kOk,
            Then(kStart, {kInstallPdoList, kInstallPdoList, kInstallPdoList, kInstallPdoList}),
            -1,
            -1,
            {{0x185, 1, 1, 255, 100, {0x60000108}},
             {0x285, 1, 2, 1, 0, {}},
             {0x385, 1, 3, 255, 0, {}},
             {0x485, 1, 4, 255, 0, {0x60000110, 0x60010120}}}},
        FixtureCase{"rpdo_gap.eds",
                    kOk,
                    Then(kStart, {kInstallPdoList, kInstallPdoList}),
                    -1,
                    -1,
                    {{0x205, 0, 1, 255, 0, {}}, {0x305, 0, 2, 255, 0, {}}}},
        // The node stays added: there is no rollback.
        FixtureCase{"device_type_missing.eds", kEdsValue, {kAddNode}, -1, -1, {}},
        FixtureCase{"last_line_no_eol.eds",
                    kOk,
                    Then(kStart, {kInstallPdoList}),
                    -1,
                    -1,
                    {{0x185, 1, 1, 255, 0, {}}}},
        FixtureCase{"empty_values.eds",
                    kOk,
                    Then(kStart, {kInstallPdoList}),
                    -1,
                    -1,
                    {{0x205, 0, 1, 255, 0, {}}}},
        FixtureCase{"long_sync_value.eds", kEdsValue, kStart, -1, -1, {}},
        FixtureCase{"long_cobid_values.eds",
                    kOk,
                    Then(kStart, {kSetSync, kInstallPdoList}),
                    0x80,
                    -1,
                    {{0x405, 0, 3, 255, 0, {}}}},
        FixtureCase{"crlf.eds",
                    kOk,
                    Then(kStart, {kSetEmcy, kInstallPdoList}),
                    -1,
                    0x85,
                    {{0x205, 0, 1, 254, 0, {}}}}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name;
    });

TEST(EdsLoadSync, OnlyAddNodeSyncAndEmcyFailuresStopTheLoad) {
    const std::vector<uint8_t> all = {kAddNode,        kNmt,
                                      kSetSync,        kSetEmcy,
                                      kInstallPdoList, kInstallPdoList,
                                      kInstallPdoList, kInstallPdoList,
                                      kInstallPdoList};
    constexpr uint8_t kFirmwareError = 0x21;
    struct Case {
        const char* what;
        Answers answers;
        Result result;
        std::vector<uint8_t> sent;
    } cases[] = {
        {"AddNode fails", {.status = {{kAddNode, kFirmwareError}}}, kFirmwareError, {kAddNode}},
        {"SetSYNC_List fails",
         {.status = {{kSetSync, kFirmwareError}}},
         kFirmwareError,
         {kAddNode, kNmt, kSetSync}},
        {"SetEMCY_List fails",
         {.status = {{kSetEmcy, kFirmwareError}}},
         kFirmwareError,
         {kAddNode, kNmt, kSetSync, kSetEmcy}},
        {"SetSYNC_List times out", {.silent = {kSetSync}}, kTimeout, {kAddNode, kNmt, kSetSync}},
        {"NMT start fails", {.status = {{kNmt, kFirmwareError}}}, kOk, all},
        {"every PDO fails", {.status = {{kInstallPdoList, kFirmwareError}}}, kOk, all},
        {"every PDO times out", {.silent = {kInstallPdoList}}, kOk, all},
    };
    for (const Case& c : cases) {
        CoreWorld world;
        AnswerRequests(world, c.answers);
        EXPECT_EQ(LoadSync(world, CraftedEds("nodeid_forms.eds")), c.result) << c.what;
        EXPECT_EQ(Codes(world.Requests()), c.sent) << c.what;
    }
}

// A failed blocking load keeps its result in the slot although its caller has already seen it.
// That is why it takes three calls to get from the missing file to a load that works.
TEST(EdsLoadSync, MissingFileFailsTwiceThenLoads) {
    CoreWorld world;
    AnswerRequests(world, {});
    EXPECT_EQ(LoadSync(world, CraftedEds("no_such_file.eds")), kEdsFile);
    // The failure waits in the job slot: the next call hands it out without loading its own file.
    EXPECT_EQ(LoadSync(world, CraftedEds("minimal.eds")), kEdsFile);
    // Still empty after both calls, which also shows that the file is read before AddNode is sent.
    EXPECT_TRUE(world.Requests().empty());
    EXPECT_EQ(LoadSync(world, CraftedEds("minimal.eds")), kOk);
    EXPECT_EQ(Codes(world.Requests()), kStart);
}

TEST(EdsLoadSync, PendingFailureIsHandedToAnAsynchronousCallToo) {
    CoreWorld world;
    AnswerRequests(world, {});
    EXPECT_EQ(LoadSync(world, CraftedEds("device_type_missing.eds")), kEdsValue);
    EXPECT_EQ(EdsLoad(*world.state, 1, kNode, CraftedEds("minimal.eds").c_str(), 0, 0, 0),
              kEdsValue);
    EXPECT_EQ(Codes(world.Requests()), (std::vector<uint8_t>{kAddNode}));
}

TEST(EdsLoadSync, PathRules) {
    CoreWorld world;
    AnswerRequests(world, {});
    // A path that does not fit is refused like a file that cannot be opened.
    const std::string tooLong = CraftedEds("minimal.eds") + std::string(256, '/');
    EXPECT_EQ(LoadSync(world, tooLong), kEdsFile);
    // Collects the failure stored by the call above and so empties the slot; otherwise a later
    // call in this test would get kEdsFile instead of its own result.
    EXPECT_EQ(LoadSync(world, tooLong), kEdsFile);
    // A null path does not occupy the slot: the next load returns kOk straight away.
    EXPECT_EQ(EdsLoad(*world.state, 1, kNode, nullptr, 0, 0, 1), kInvalidArgument);

    const std::string narrow = CraftedEds("minimal.eds");
    std::vector<uint8_t> utf16;
    // Widens each byte to a UTF-16 unit, low byte first. This is correct only while the fixture
    // path is plain ASCII.
    for (char c : narrow) {
        utf16.push_back(static_cast<uint8_t>(c));
        utf16.push_back(0);
    }
    utf16.insert(utf16.end(), {0, 0});
    EXPECT_EQ(EdsLoad(*world.state, 1, kNode, utf16.data(), 0, 0, 1), kOk);
    EXPECT_EQ(Codes(world.Requests()), kStart);
}

// A device or a FIFO in place of the EDS file is the file result, at once and with nothing
// sent; so is a file above the size limit.
TEST(EdsLoadSync, NonRegularAndOversizedFilesAreTheFileResult) {
    const auto scratch = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string fifo = (scratch / ("eds_load_test_fifo_" + tag)).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (scratch / ("eds_load_test_big_" + tag)).string();
    std::filesystem::copy_file(CraftedEds("minimal.eds"), big);
    std::filesystem::resize_file(big, kMaxEdsFileBytes + 1);
    for (const std::string& path : {fifo, std::string("/dev/zero"), big}) {
        SCOPED_TRACE(path);
        CoreWorld world;
        AnswerRequests(world, {});
        EXPECT_EQ(LoadSync(world, path), kEdsFile);
        EXPECT_TRUE(world.Requests().empty());
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(big);
}

TEST(EdsLoadSync, SerialBuildChecksThePortFirst) {
    CoreWorld world;
    AnswerRequests(world, {});
    const std::string path = CraftedEds("minimal.eds");
    EXPECT_EQ(EdsLoad(*world.state, 0, kNode, path.c_str(), 0, 0, 1), kInvalidPort);
    EXPECT_EQ(EdsLoad(*world.state, 2, kNode, path.c_str(), 0, 0, 1), kNotInitialised);
    // Index 1 is interface 2. An open port alone is not enough to load on it: the answer stays
    // kNotInitialised, with block 0 as well.
    world.transport.open[1] = true;
    EXPECT_EQ(EdsLoad(*world.state, 2, kNode, path.c_str(), 0, 0, 0), kNotInitialised);
    EXPECT_TRUE(world.transport.sent.empty());
}

TEST(EdsLoadSync, SlotAndPciBuildsUseTheNumberAsJobSlot) {
    for (const BuildTraits* traits : {&kPciTraits, &kSlotTraits}) {
        CoreWorld world(*traits);
        AnswerRequests(world, {});
        const std::string path = CraftedEds("minimal.eds");
        EXPECT_EQ(EdsLoad(*world.state, 8, kNode, path.c_str(), 0, 0, 1), kInvalidPort)
            << traits->name;
        EXPECT_EQ(EdsLoad(*world.state, 255, kNode, path.c_str(), 0, 0, 0), kInvalidPort)
            << traits->name;
        EXPECT_TRUE(world.transport.sent.empty());
        EXPECT_EQ(EdsLoad(*world.state, 1, kNode, path.c_str(), 0, 0, 1), kOk) << traits->name;
        // An interface that is not initialised is not refused up front: AddNode answers for it.
        EXPECT_EQ(EdsLoad(*world.state, 2, kNode, path.c_str(), 0, 0, 1), kNotInitialised)
            << traits->name;
        EXPECT_EQ(EdsLoad(*world.state, 2, kNode, path.c_str(), 0, 0, 1), kNotInitialised)
            << traits->name;
        EXPECT_EQ(EdsLoad(*world.state, 2, kNode, path.c_str(), 0, 0, 1), kNotInitialised)
            << traits->name;
    }
}

TEST(EdsLoadSync, NodeIdBeyond127IsTheOperationsResult) {
    CoreWorld world;
    AnswerRequests(world, {});
    EXPECT_EQ(EdsLoad(*world.state, 1, 128, CraftedEds("minimal.eds").c_str(), 0, 0, 1),
              kOutOfRange);
    EXPECT_TRUE(world.transport.sent.empty());
}

TEST(EdsLoadSync, WaitsOutAnApplicationsOutstandingAddNode) {
    CoreWorld world;
    // The application's own non-blocking AddNode for the node is still outstanding, and the
    // interface answers busy at first.
    int polls = 0;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p[0] == 0x60 && p[1] == kAddNode) {
            world.Reply({0x80 | kAddNode, kNode, 0, ++polls < 4 ? uint8_t{40} : uint8_t{0}});
            return;
        }
        if (p[0] != 0x60 && p[0] != kAddNode)
            world.Reply({static_cast<uint8_t>(0x80 | p[0]), p[1], 0, 0});
    };
    ASSERT_EQ(AddNode(*world.state, 1, kNode, 0, 0, 0, 0), kSent);
    // Resuming that AddNode answers "pending" on a busy reply even when blocking; the load must
    // neither report that as its result nor leave its job slot looking like a running load.
    EXPECT_EQ(LoadSync(world, CraftedEds("minimal.eds")), kOk);
    EXPECT_EQ(Codes(world.Requests()), (std::vector<uint8_t>{kAddNode, kNmt}));
    EXPECT_EQ(LoadSync(world, CraftedEds("minimal.eds")), kOk);
}

}  // namespace
}  // namespace fieldbus::canopen
