// Loads on worker threads: the four job states as callers see them, a synchronous call meeting a
// running load, concurrent callers, and a state that goes away or an interface that is shut down
// while a load runs. Loads are held at a request by a gate, never timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "canopen/core/eds/eds_loader.h"
#include "tests/canopen_eds/eds_test_support.h"
#include "tests/support/wait_for.h"

namespace fieldbus::canopen {
namespace {

using namespace testing;
using fieldbus::test::WaitFor;

Result Load(SharedWorld& world, const std::string& file, uint8_t block, uint8_t interfaceNo = 1) {
    return EdsLoad(*world.state, interfaceNo, kNode, CraftedEds(file).c_str(), 0, 0, block);
}

// Calls asynchronously until the load is no longer running. The bound is far beyond any real
// load of a crafted file; it only ends a test that would otherwise hang.
Result CollectAsync(SharedWorld& world, const std::string& file, uint8_t interfaceNo = 1) {
    Result r = kPending;
    WaitFor([&] { return (r = Load(world, file, 0, interfaceNo)) != kPending; },
            std::chrono::seconds(60));
    return r;
}

TEST(EdsLoadAsync, SentThenPendingThenTheResultOnce) {
    SharedWorld world;
    Gate gate;
    world.Answer({}, [&](const Bytes& p) {
        if (p[0] == kAddNode) gate.Wait();
    });
    EXPECT_EQ(Load(world, "minimal.eds", 0), kSent);
    EXPECT_EQ(Load(world, "minimal.eds", 0), kPending);
    EXPECT_EQ(Load(world, "no_such_file.eds", 0), kPending);
    gate.Open();
    EXPECT_EQ(CollectAsync(world, "minimal.eds"), kOk);
    EXPECT_EQ(Codes(world.transport.Requests()), (std::vector<uint8_t>{kAddNode, kNmt}));
    // Collected: the next call starts a new load.
    EXPECT_EQ(Load(world, "minimal.eds", 0), kSent);
    EXPECT_EQ(CollectAsync(world, "minimal.eds"), kOk);
}

TEST(EdsLoadAsync, FailureIsHandedOutOnceThenANewLoadStarts) {
    SharedWorld world;
    world.Answer({});
    EXPECT_EQ(Load(world, "no_such_file.eds", 0), kSent);
    EXPECT_EQ(CollectAsync(world, "minimal.eds"), kEdsFile);
    EXPECT_TRUE(world.transport.Requests().empty());
    EXPECT_EQ(Load(world, "device_type_missing.eds", 0), kSent);
    // A synchronous call collects a finished asynchronous failure without loading.
    while (world.state->EdsJobs().Job(0).status.load() == kPending) std::this_thread::yield();
    EXPECT_EQ(Load(world, "minimal.eds", 1), kEdsValue);
    EXPECT_EQ(Codes(world.transport.Requests()), (std::vector<uint8_t>{kAddNode}));
}

TEST(EdsLoadAsync, SynchronousCallWaitsForTheRunningLoadAndTakesItsResult) {
    SharedWorld world;
    Gate gate;
    world.Answer({}, [&](const Bytes& p) {
        if (p[0] == kAddNode) gate.Wait();
    });
    // The synchronous caller's first pause between looks releases the held load.
    world.clock.onSleep = [&] { gate.Open(); };
    ASSERT_EQ(Load(world, "nodeid_forms.eds", 0), kSent);
    EXPECT_EQ(Load(world, "no_such_file.eds", 1), kOk);
    EXPECT_GE(world.clock.sleeps.load(), 1u);
    EXPECT_EQ(testing::Pdos(world.transport.Requests()).size(), 5u);
    // Idle again; its own file was never loaded.
    EXPECT_EQ(Load(world, "no_such_file.eds", 1), kEdsFile);
}

TEST(EdsLoadAsync, ConcurrentCallersStartOneLoad) {
    SharedWorld world;
    Gate gate;
    world.Answer({}, [&](const Bytes& p) {
        if (p[0] == kAddNode) gate.Wait();
    });
    constexpr int kCallers = 8;
    std::array<Result, kCallers> results{};
    {
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] { results[i] = Load(world, "minimal.eds", 0); });
        for (auto& t : callers) t.join();
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), kSent), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), kPending), kCallers - 1);
    gate.Open();
    EXPECT_EQ(CollectAsync(world, "minimal.eds"), kOk);
    EXPECT_EQ(Codes(world.transport.Requests()), (std::vector<uint8_t>{kAddNode, kNmt}));
}

TEST(EdsLoadAsync, CallersDuringASynchronousLoadWaitForIt) {
    SharedWorld world;
    Gate gate;
    Gate held;
    world.Answer({}, [&](const Bytes& p) {
        if (p[0] == kAddNode) {
            held.Open();
            gate.Wait();
        }
    });
    Result syncResult = kPending;
    std::thread loader([&] { syncResult = Load(world, "minimal.eds", 1); });
    held.Wait();
    EXPECT_EQ(Load(world, "nodeid_forms.eds", 0), kPending);
    gate.Open();
    loader.join();
    EXPECT_EQ(syncResult, kOk);
    EXPECT_EQ(Codes(world.transport.Requests()), (std::vector<uint8_t>{kAddNode, kNmt}));
}

TEST(EdsLoadAsync, InterfacesLoadAtTheSameTime) {
    SharedWorld world;
    Gate first;
    Gate second;
    world.Answer({}, [&](const Bytes& p) {
        if (p[0] != kAddNode) return;
        // Each load waits until the other one has reached its AddNode too.
        (p[1] == kNode ? first : second).Open();
        (p[1] == kNode ? second : first).Wait();
    });
    EXPECT_EQ(EdsLoad(*world.state, 1, kNode, CraftedEds("minimal.eds").c_str(), 0, 0, 0), kSent);
    EXPECT_EQ(EdsLoad(*world.state, 2, kNode + 1, CraftedEds("minimal.eds").c_str(), 0, 0, 0),
              kSent);
    EXPECT_EQ(CollectAsync(world, "minimal.eds", 1), kOk);
    EXPECT_EQ(CollectAsync(world, "minimal.eds", 2), kOk);
    EXPECT_EQ(world.transport.Requests().size(), 4u);
}

// Starts a load whose requests with `code` are never answered (the time-out lies far beyond
// anything a test could wait) and returns once the first of them has been sent.
void StartLoadStuckAt(SharedWorld& world, uint8_t code) {
    auto sent = std::make_shared<Gate>();
    world.state->FunctionTimeout(0).store(0xFFFFFFF0);
    world.Answer({.silent = {code}}, [sent, code](const Bytes& p) {
        if (p[0] == code) sent->Open();
    });
    ASSERT_EQ(Load(world, "nodeid_forms.eds", 0), kSent);
    sent->Wait();
}

TEST(EdsLoadAsync, StateGoingAwayStopsAndJoinsARunningLoad) {
    SharedWorld world;
    StartLoadStuckAt(world, kAddNode);
    world.state.reset();
    EXPECT_EQ(Codes(world.transport.Requests()), (std::vector<uint8_t>{kAddNode}));
}

TEST(EdsLoadAsync, ShutdownDuringThePdoWalkEndsTheLoad) {
    SharedWorld world;
    StartLoadStuckAt(world, kInstallPdoList);
    // What ShutdownMaster does to the core's state: master gone, outstanding requests forgotten.
    world.state->MasterNodeId(0).store(kNoMasterNode);
    world.state->ResetInterfaceSlots(0);
    while (world.state->EdsJobs().Job(0).status.load() == kPending) std::this_thread::yield();
    // No further PDO is offered to an interface that is gone; the load reports why it stopped.
    EXPECT_EQ(world.state->EdsJobs().Job(0).status.load(), kNotInitialised);
    const std::vector<uint8_t> codes = Codes(world.transport.Requests());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kInstallPdoList), 1);
}

}  // namespace
}  // namespace fieldbus::canopen
