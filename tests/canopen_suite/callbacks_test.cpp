// Callbacks, the event rings and the master answering requests addressed to it, in every build.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// Callbacks take no arguments: they reach the build through these.
CanopenApi gApi;
// Written by the callback on its own thread and read by the test thread, hence atomic.
std::atomic<int> gEmcyEvents{0};
std::atomic<bool> gForeignThread{false};
std::thread::id gTestThread;
// Guards gReadRequested; gSignal announces its change.
std::mutex gMutex;
std::condition_variable gSignal;
bool gReadRequested = false;

// Reads until the getter has no more events, because one call may stand for several. The count
// reaches 3 whether the three emergencies arrive in one call or in three.
void FIELDBUS_CALL DrainEmcy() {
    gForeignThread = std::this_thread::get_id() != gTestThread;
    uint8_t ifNo = 0, node = 0, bytes[8];
    while (gApi.GetEMCYData(&ifNo, &node, bytes) == RES_OK) ++gEmcyEvents;
}

// Only records the request and wakes the waiting thread; the answer is sent from there and not
// from inside the callback.
void FIELDBUS_CALL OnMasterRead() {
    std::lock_guard<std::mutex> lock(gMutex);
    gReadRequested = true;
    gSignal.notify_all();
}

TEST_P(Callbacks, EmcyCallbackRunsOnAThreadOfTheLibraryAndDrainsTheRing) {
    // Both globals are set before the callback is installed, since it may run at any moment after
    // that and reads them without a lock.
    gApi = api;
    gTestThread = std::this_thread::get_id();
    StartMaster();
    ASSERT_EQ(api.InstallEMCYISR(no, &DrainEmcy), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) {
        for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(fw.RaiseEmcy(kNode, {i, 0, 0, 0, 0, 0, 0, 0}));
    });
    EXPECT_TRUE(WaitFor([] { return gEmcyEvents.load() == 3; }));
    EXPECT_TRUE(gForeignThread.load());
    uint8_t isNew = 9, emcy[8];
    EXPECT_EQ(api.ReadLastEMCY(no, kNode, &isNew, emcy, 1), RES_OK);
    EXPECT_EQ(isNew, 0);  // with a callback installed, never reported as new
}

// With master node id 0, installing and removing the SDO responder are both refused, while the
// EMCY callback does not depend on the id and is accepted.
TEST_P(Callbacks, ResponderCallbacksNeedAMasterNodeId) {
    StartMaster(0);
    EXPECT_EQ(api.InstallReadSDOISR(no, &OnMasterRead), RES_MASTER_NODE_ZERO);
    EXPECT_EQ(api.RemoveReadSDOISR(no), RES_MASTER_NODE_ZERO);
    EXPECT_EQ(api.InstallEMCYISR(no, &DrainEmcy), RES_OK);
}

TEST_P(Callbacks, MasterReadSdoIsAnsweredFromAnotherThread) {
    gApi = api;
    StartMaster();
    ASSERT_EQ(api.InstallReadSDOISR(no, &OnMasterRead), RES_OK);
    // Keeps this value if the responder gives up early, so the check after the join fails.
    std::atomic<uint16_t> answer{0xFFFF};
    std::thread responder([&] {
        std::unique_lock<std::mutex> lock(gMutex);
        // The predicate covers a callback that ran before this wait began: the flag is already
        // true and no signal is needed. The time limit lets join() return even if the request
        // never arrives.
        if (!gSignal.wait_for(lock, std::chrono::seconds(10), [] { return gReadRequested; }))
            return;
        // Released before calling the library, so that OnMasterRead can never block on the mutex
        // during those calls.
        lock.unlock();
        uint8_t ifNo = 0, sub = 0;
        uint16_t index = 0;
        if (gApi.GetMasterReadSDOEvent(&ifNo, &index, &sub) != RES_OK) return;
        const uint8_t value[] = {0xAB, 0xCD};
        answer = gApi.ResponseMasterSDO(ifNo, 0, index, sub, 2, value);
    });
    // A failed ASSERT leaves only the lambda, so the join below is still reached; destroying a
    // joinable std::thread would end the process.
    WithFirmware([](sim::CanopenFirmware& fw) { ASSERT_TRUE(fw.RequestMasterSdoRead(0x2000, 3)); });
    responder.join();
    EXPECT_EQ(answer.load(), RES_OK);
    WithFirmware([](sim::CanopenFirmware& fw) {
        const auto answers = fw.TakeMasterAnswers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, sim::MasterAnswer::Kind::SdoRead);
        EXPECT_EQ(answers[0].index, 0x2000);
        EXPECT_EQ(answers[0].subIndex, 3);
        EXPECT_EQ(answers[0].data, (Bytes{0xAB, 0xCD}));
    });
}

TEST_P(Callbacks, MasterWriteSdoAndRxPdoEventsReachTheirGetters) {
    StartMaster();
    WithFirmware([](sim::CanopenFirmware& fw) {
        ASSERT_TRUE(fw.RequestMasterSdoWrite(0x2001, 1, Bytes{0x11, 0x22}));
        ASSERT_TRUE(fw.SendMasterRxPdo(0x1FF, Bytes{1, 2, 3}));
    });
    uint8_t ifNo = 0, sub = 0, len = 0, data[8] = {};
    uint16_t index = 0, cobId = 0;
    // No callback is installed here. The getter is polled until the event has travelled from the
    // firmware to its ring.
    ASSERT_TRUE(WaitFor(
        [&] { return api.GetMasterWriteSDOEvent(&ifNo, &index, &sub, &len, data) == RES_OK; }));
    EXPECT_EQ(ifNo, world->EventInterfaceNo());
    EXPECT_EQ(index, 0x2001);
    EXPECT_EQ(Bytes(data, data + len), (Bytes{0x11, 0x22}));
    // The answer to a write carries no data, hence length 0 and a null pointer.
    EXPECT_EQ(api.ResponseMasterSDO(no, 1, index, sub, 0, nullptr), RES_OK);
    ASSERT_TRUE(
        WaitFor([&] { return api.GetMasterRxPDOEvent(&ifNo, &cobId, &len, data) == RES_OK; }));
    EXPECT_EQ(cobId, 0x1FF);
    EXPECT_EQ(Bytes(data, data + len), (Bytes{1, 2, 3}));
}

TEST_P(Callbacks, ShutdownDiscardsTheEventsOfTheRings) {
    StartMaster();
    WithFirmware([](sim::CanopenFirmware& fw) {
        ASSERT_TRUE(fw.RaiseEmcy(kNode, {1, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(fw.RequestMasterRemotePdo(0x1F0));
    });
    // Both have reached the library once the remote-PDO event is in its ring.
    uint8_t ifNo = 0;
    uint16_t cobId = 0;
    ASSERT_TRUE(WaitFor([&] { return api.GetMasterRemotePDOEvent(&ifNo, &cobId) == RES_OK; }));
    ASSERT_EQ(api.ShutdownMaster(no), RES_OK);
    StartMaster();
    uint8_t node = 0, bytes[8];
    // The emergency was never read before the shutdown, so a ring that kept its contents would
    // return it here.
    EXPECT_EQ(api.GetEMCYData(&ifNo, &node, bytes), RES_NO_DATA);
}

}  // namespace
}  // namespace canopen_suite
