// The CANopen stress cases over one world (see canopen_stress.h).
#include "tests/stress/canopen_stress.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "CanopenResults.h"
#include "platform/byte_order.h"

namespace canopen_stress {

namespace {

using canopen_suite::CanopenSuite;
using canopen_suite::kBitRate500k;
using canopen_suite::kMasterNode;
using canopen_suite::kNode;
using canopen_suite::WaitFor;

constexpr uint16_t kFirstObject = 0x2000;
constexpr unsigned kObjects = 8;
constexpr uint16_t kScratchObject = 0x2100;
constexpr uint8_t kSdoRead = 0x10;

// The value of object kFirstObject + k of node `node` on the interface tagged `tag`: every
// read can tell whose value it got.
uint32_t ObjectValue(uint8_t tag, uint8_t node, unsigned k) {
    return (uint32_t{tag} << 24) | (uint32_t{node} << 16) | (k << 8) | 0x5A;
}

void DefineObjects(sim::CanopenFirmware& fw, uint8_t tag, uint8_t node) {
    if (fw.Node(node) == nullptr) fw.AttachNode(node);
    sim::ObjectDictionary& od = fw.Node(node)->Dictionary();
    for (unsigned k = 0; k < kObjects; ++k)
        od.DefineNumber(static_cast<uint16_t>(kFirstObject + k), 0, sim::datatype::kUnsigned32,
                        sim::AccessType::ReadWrite, ObjectValue(tag, node, k));
    od.DefineNumber(kScratchObject, 0, sim::datatype::kUnsigned32, sim::AccessType::ReadWrite, 0);
}

std::string Describe(const char* what, uint8_t no, uint8_t node, unsigned k, uint16_t r) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: interface %u node %u object %u: result %u", what, no,
                  node, k, r);
    return text;
}

// One read of object k; a failure unless it is that object's value.
void CheckedRead(const canopen_suite::CanopenApi& api, uint8_t no, uint8_t tag, uint8_t node,
                 unsigned k, Failures& failures) {
    uint32_t length = 0;
    uint8_t data[1024] = {};
    const uint16_t r =
        api.SDOReadData(no, node, static_cast<uint16_t>(kFirstObject + k), 0, &length, data, 1);
    if (r != RES_OK) return failures.Add(Describe("read", no, node, k, r));
    const uint32_t value = fieldbus::GetU32(data);
    if (length != 4 || value != ObjectValue(tag, node, k)) {
        char text[64];
        std::snprintf(text, sizeof text, " got %u bytes, 0x%08X", length, value);
        failures.Add(Describe("read of another object's value", no, node, k, r) + text);
    }
}

// A write of the thread's own scratch object, read back.
void CheckedWrite(const canopen_suite::CanopenApi& api, uint8_t no, uint8_t node, uint32_t value,
                  Failures& failures) {
    uint8_t bytes[4];
    fieldbus::PutU32(bytes, value);
    uint16_t respLen = 0;
    uint8_t resp[248] = {};
    uint16_t r = api.SDOWriteData(no, node, kScratchObject, 0, 4, bytes, &respLen, resp, 1);
    if (r != RES_OK) return failures.Add(Describe("write", no, node, value, r));
    uint32_t length = 0;
    uint8_t data[1024] = {};
    r = api.SDOReadData(no, node, kScratchObject, 0, &length, data, 1);
    if (r != RES_OK || length != 4 || fieldbus::GetU32(data) != value)
        failures.Add(Describe("read back", no, node, value, r));
}

class CanopenStress : public CanopenSuite {
  protected:
    // Nodes first..first+count-1 on the world's interface, defined and in the node list.
    void StartWithNodes(uint8_t first, unsigned count) {
        WithFirmware([&](sim::CanopenFirmware& fw) {
            for (unsigned n = 0; n < count; ++n)
                DefineObjects(fw, kWorldTag, static_cast<uint8_t>(first + n));
        });
        StartMaster();
        for (unsigned n = 0; n < count; ++n)
            ASSERT_EQ(api.AddNode(no, static_cast<uint8_t>(first + n), 0, 0, 0, 1), RES_OK);
    }
    // The second interface, initialised, with the same nodes.
    void StartSecond(uint8_t first, unsigned count) {
        second = StartSecondInterface();
        ASSERT_NE(second, nullptr);
        second->WithFirmware([&](sim::CanopenFirmware& fw) {
            for (unsigned n = 0; n < count; ++n)
                DefineObjects(fw, kSecondTag, static_cast<uint8_t>(first + n));
        });
        ASSERT_EQ(api.InitMaster(second->InterfaceNo(), kMasterNode, kBitRate500k, 1), RES_OK);
        for (unsigned n = 0; n < count; ++n)
            ASSERT_EQ(
                api.AddNode(second->InterfaceNo(), static_cast<uint8_t>(first + n), 0, 0, 0, 1),
                RES_OK);
    }
    void TearDown() override {
        if (second != nullptr) api.ShutdownMaster(second->InterfaceNo());
        CanopenSuite::TearDown();
        second.reset();
    }

    static constexpr uint8_t kWorldTag = 1;
    static constexpr uint8_t kSecondTag = 2;
    std::unique_ptr<SecondInterface> second;
    Failures failures;
};

TEST_P(CanopenStress, ThreadsOnDifferentNodesOfOneInterfaceGetTheirOwnValues) {
    constexpr unsigned kThreads = 6;
    StartWithNodes(kNode, kThreads);
    RunThreads(kThreads + 1, [&](unsigned t, unsigned i) {
        if (t == kThreads) {
            // One more thread on the master's own slots.
            uint16_t version = 0;
            uint8_t list[256] = {};
            if (uint16_t r = api.GetFirmwareVersion(no, &version, 1); r != RES_OK)
                failures.Add(Describe("firmware version", no, 0, i, r));
            if (uint16_t r = api.GetNodeList(no, list, 1); r != RES_OK)
                failures.Add(Describe("node list", no, 0, i, r));
            return;
        }
        const uint8_t node = static_cast<uint8_t>(kNode + t);
        CheckedRead(api, no, kWorldTag, node, i % kObjects, failures);
        if (i % 4 == 0) CheckedWrite(api, no, node, (uint32_t{t} << 16) | i, failures);
        uint8_t state = 0;
        if (uint16_t r = api.NMTGetState(no, node, &state, 1); r != RES_OK)
            failures.Add(Describe("NMT state", no, node, i, r));
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// Threads that share one response slot (same node, same command) must each get the object they
// asked for: the core hands a shared slot to one call at a time.
TEST_P(CanopenStress, ThreadsOnOneNodeGetTheObjectTheyAskedFor) {
    constexpr unsigned kThreads = 4;
    StartWithNodes(kNode, 1);
    // The waiting calls get the slot in turn, but on a loaded machine three other reads can
    // still take longer than the default second. Only a lost or misdirected reply may fail this
    // case.
    api.SetFunctionTimeout(no, 120000);
    RunThreads(kThreads, [&](unsigned t, unsigned i) {
        CheckedRead(api, no, kWorldTag, kNode, (t + i) % kObjects, failures);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

TEST_P(CanopenStress, ThreadsOnTwoInterfacesGetTheirInterfacesValues) {
    constexpr unsigned kNodes = 3;
    StartWithNodes(kNode, kNodes);
    StartSecond(kNode, kNodes);
    const uint8_t other = second->InterfaceNo();
    RunThreads(2 * kNodes, [&](unsigned t, unsigned i) {
        const bool onSecond = t >= kNodes;
        const uint8_t node = static_cast<uint8_t>(kNode + t % kNodes);
        CheckedRead(api, onSecond ? other : no, onSecond ? kSecondTag : kWorldTag, node,
                    i % kObjects, failures);
        if (i % 4 == 0) CheckedWrite(api, onSecond ? other : no, node, (t << 16) | i, failures);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// --- events -----------------------------------------------------------------------------------

// An EMCY that names where it came from: {0x10, 0x00, tag, node, sequence (2 bytes), 0xA5, 0x5A}.
std::array<uint8_t, 8> TaggedEmcy(uint8_t tag, uint8_t node, uint16_t sequence) {
    return {
        0x10, 0x00, tag, node, static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
        0xA5, 0x5A};
}

// What the readers took out of the EMCY ring, checked against what the writers raised.
class EmcyLedger {
  public:
    EmcyLedger(std::map<uint8_t, uint8_t> interfaceOfTag) : interfaceOfTag_(interfaceOfTag) {}
    // One record a getter returned.
    void Taken(uint8_t interfaceNo, uint8_t node, const uint8_t* data, Failures& failures) {
        const uint8_t tag = data[2];
        const uint16_t sequence = static_cast<uint16_t>(data[4] | (data[5] << 8));
        auto it = interfaceOfTag_.find(tag);
        if (it == interfaceOfTag_.end() || it->second != interfaceNo || data[3] != node ||
            data[0] != 0x10 || data[6] != 0xA5 || data[7] != 0x5A) {
            char text[96];
            std::snprintf(text, sizeof text, "EMCY of interface %u node %u is not its own",
                          interfaceNo, node);
            failures.Add(text);
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (!taken_.insert({tag, node, sequence}).second) failures.Add("an EMCY taken twice");
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return taken_.size();
    }

  private:
    std::map<uint8_t, uint8_t> interfaceOfTag_;
    std::mutex lock_;
    std::set<std::tuple<uint8_t, uint8_t, uint16_t>> taken_;
};

// Drains the EMCY ring once; the number of records taken.
unsigned DrainEmcy(const canopen_suite::CanopenApi& api, EmcyLedger& ledger, Failures& failures) {
    unsigned taken = 0;
    for (;;) {
        uint8_t interfaceNo = 0, node = 0, data[8] = {};
        const uint16_t r = api.GetEMCYData(&interfaceNo, &node, data);
        if (r == RES_NO_DATA) return taken;
        if (r != RES_OK) {
            failures.Add(Describe("GetEMCYData", interfaceNo, node, 0, r));
            return taken;
        }
        ledger.Taken(interfaceNo, node, data, failures);
        ++taken;
    }
}

// Two writers per interface raise EMCYs of one node each; the readers must get every one exactly
// once, from the interface it belongs to. Writers hold back while 100 are unread, so the 255
// records of the ring never overflow.
class CanopenEvents : public CanopenStress {
  protected:
    void StartBoth() {
        StartWithNodes(kNode, 2);
        StartSecond(kNode, 2);
        ledger = std::make_unique<EmcyLedger>(std::map<uint8_t, uint8_t>{
            {kWorldTag, world->EventInterfaceNo()}, {kSecondTag, second->EventInterfaceNo()}});
    }
    // Raises every EMCY on four writer threads while `readers` run; returns once every EMCY has
    // been taken (or a generous deadline has passed).
    void RaiseAll(const std::function<void()>& reader, unsigned readers) {
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        for (unsigned r = 0; r < readers; ++r)
            threads.emplace_back([&] {
                while (!done.load()) reader();
            });
        std::vector<std::thread> writers;
        auto raise = [&](unsigned w) {
            const bool onSecond = w >= 2;
            const uint8_t node = static_cast<uint8_t>(kNode + w % 2);
            const uint8_t tag = onSecond ? kSecondTag : kWorldTag;
            for (unsigned s = 0; s < kPerNode; ++s) {
                WaitFor([&] { return raised.load() - ledger->Count() < 100; });
                auto emcy = [&](sim::CanopenFirmware& fw) {
                    fw.RaiseEmcy(node, TaggedEmcy(tag, node, static_cast<uint16_t>(s)));
                };
                if (onSecond)
                    second->WithFirmware(emcy);
                else
                    WithFirmware(emcy);
                raised.fetch_add(1);
            }
        };
        for (unsigned w = 0; w < 4; ++w) writers.emplace_back(raise, w);
        for (std::thread& w : writers) w.join();
        EXPECT_TRUE(
            WaitFor([&] { return ledger->Count() == 4 * kPerNode; }, std::chrono::seconds(30)))
            << ledger->Count() << " of " << 4 * kPerNode << " EMCYs taken";
        done.store(true);
        for (std::thread& t : threads) t.join();
    }

    static constexpr unsigned kPerNode = 60;
    std::unique_ptr<EmcyLedger> ledger;
    std::atomic<size_t> raised{0};
};

TEST_P(CanopenEvents, SeveralReadersTakeEveryEventOfEveryInterfaceOnce) {
    StartBoth();
    RaiseAll([&] { DrainEmcy(api, *ledger, failures); }, 3);
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// The callbacks' view of the test: a callback takes no arguments.
struct CallbackContext {
    const canopen_suite::CanopenApi* api = nullptr;
    EmcyLedger* ledger = nullptr;
    Failures* failures = nullptr;
    std::atomic<unsigned> calls{0};
};
CallbackContext gCallback;

// Drains the ring and looks at the other rings on the way, as an application's handler would.
void FIELDBUS_CALL OnEmcy() {
    gCallback.calls.fetch_add(1);
    DrainEmcy(*gCallback.api, *gCallback.ledger, *gCallback.failures);
    uint8_t interfaceNo = 0, node = 0, code = 0;
    if (gCallback.api->GetNMTError(&interfaceNo, &node, &code) != RES_NO_DATA)
        gCallback.failures->Add("an NMT error from nowhere");
    uint16_t index = 0;
    uint8_t sub = 0;
    if (gCallback.api->GetMasterReadSDOEvent(&interfaceNo, &index, &sub) != RES_NO_DATA)
        gCallback.failures->Add("a master SDO read from nowhere");
}

TEST_P(CanopenEvents, CallbacksThatCallTheGettersWhileEventsArriveLoseNothing) {
    StartBoth();
    gCallback.api = &api;
    gCallback.ledger = ledger.get();
    gCallback.failures = &failures;
    gCallback.calls = 0;
    ASSERT_EQ(api.InstallEMCYISR(no, &OnEmcy), RES_OK);
    ASSERT_EQ(api.InstallEMCYISR(second->InterfaceNo(), &OnEmcy), RES_OK);
    // One more reader competes with the callbacks once a callback has run: a callback runs only
    // for an event still in the ring, and a reader left to itself may empty the ring first.
    RaiseAll(
        [&] {
            if (gCallback.calls.load() == 0) return std::this_thread::yield();
            DrainEmcy(api, *ledger, failures);
        },
        1);
    EXPECT_GT(gCallback.calls.load(), 0u);
    EXPECT_EQ(api.RemoveEMCYISR(no), RES_OK);
    EXPECT_EQ(api.RemoveEMCYISR(second->InterfaceNo()), RES_OK);
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// --- shutdown and EDS loads beside other calls --------------------------------------------------

TEST_P(CanopenStress, ShutdownMasterReleasesCallsBlockedOnTheInterface) {
    constexpr unsigned kThreads = 4;
    StartWithNodes(kNode, kThreads);
    world->TakeRequests();
    // The SDO replies are lost: every read waits for its (long) time-out.
    api.SetFunctionTimeout(no, 60000);
    world->DropReplies(kSdoRead, 1000);
    std::vector<std::atomic<uint16_t>> results(kThreads);
    std::atomic<unsigned> returned{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        results[t].store(0xFFFF);
        threads.emplace_back([&, t] {
            uint32_t length = 0;
            uint8_t data[1024];
            results[t].store(api.SDOReadData(no, static_cast<uint8_t>(kNode + t), kFirstObject, 0,
                                             &length, data, 1));
            returned.fetch_add(1);
        });
    }
    unsigned reads = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const canopen_suite::Bytes& request : world->TakeRequests())
            if (request.front() == kSdoRead) ++reads;
        return reads == kThreads;
    })) << reads
        << " reads reached the interface";
    ASSERT_EQ(api.ShutdownMaster(no), RES_OK);
    const bool released =
        WaitFor([&] { return returned.load() == kThreads; }, std::chrono::seconds(20));
    if (!released) {
        std::fprintf(stderr, "ShutdownMaster left %u calls blocked\n", kThreads - returned.load());
        std::_Exit(EXIT_FAILURE);
    }
    for (std::thread& t : threads) t.join();
    for (unsigned t = 0; t < kThreads; ++t)
        EXPECT_TRUE(results[t] == RES_TIMEOUT || results[t] == RES_NOT_INITIALISED)
            << "thread " << t << ": " << results[t];
    // The interface comes back as new.
    world->DropReplies(kSdoRead, 0);
    ASSERT_EQ(api.InitMaster(no, kMasterNode, kBitRate500k, 1), RES_OK);
    ASSERT_EQ(api.AddNode(no, kNode, 0, 0, 0, 1), RES_OK);
    CheckedRead(api, no, kWorldTag, kNode, 3, failures);
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

TEST_P(CanopenStress, EdsLoadsRunBesideOtherThreadsOnTheInterface) {
    constexpr unsigned kThreads = 4;
    constexpr uint8_t kLoaded[] = {20, 21};
    const std::string file = std::string(FIELDBUS_EDS_DATA) + "/cia301_minimal.eds";
    WithFirmware([&](sim::CanopenFirmware& fw) {
        for (uint8_t node : kLoaded) ASSERT_NE(fw.AttachNodeFromEds(node, file), nullptr);
    });
    StartWithNodes(kNode, kThreads);
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        EXPECT_EQ(api.EDS_Load(no, kLoaded[0], file.c_str(), 0, 0, 1), RES_OK);
        EXPECT_EQ(api.EDS_Load(no, kLoaded[1], file.c_str(), 0, 0, 0), RES_SENT);
        uint16_t r = RES_PENDING;
        EXPECT_TRUE(WaitFor([&] {
            r = api.EDS_Load(no, kLoaded[1], file.c_str(), 0, 0, 0);
            return r != RES_PENDING;
        }));
        EXPECT_EQ(r, RES_OK);
        loading.store(false);
    });
    RunThreads(kThreads, [&](unsigned t, unsigned i) {
        const uint8_t node = static_cast<uint8_t>(kNode + t);
        CheckedRead(api, no, kWorldTag, node, i % kObjects, failures);
    });
    loader.join();
    EXPECT_FALSE(loading.load());
    WithFirmware([&](sim::CanopenFirmware& fw) {
        for (uint8_t node : kLoaded) EXPECT_NE(fw.Configuration(node), nullptr) << int{node};
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

#define STRESS_INSTANTIATE(fixture)                                     \
    INSTANTIATE_TEST_SUITE_P(                                           \
        Stress, fixture, ::testing::Values(canopen_suite::ThisWorld()), \
        [](const auto&) { return std::string(canopen_suite::ThisWorldName()); })
STRESS_INSTANTIATE(CanopenStress);
STRESS_INSTANTIATE(CanopenEvents);

// This executable runs the world's adapter for its own fixtures only: the suite's fixtures,
// which the adapter instantiates, have no cases here.
#define ALLOW_SUITE_FIXTURE(fixture, ...) GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(fixture);
CANOPEN_SUITE_FIXTURES(ALLOW_SUITE_FIXTURE, unused)
#undef ALLOW_SUITE_FIXTURE

}  // namespace
}  // namespace canopen_stress
