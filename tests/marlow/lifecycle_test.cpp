// Marlow against the simulated converter: readers that are stopped from their own callbacks,
// concurrent initialisations, and the reader's frame reset after a long silence.
#include <atomic>
#include <future>
#include <thread>

#include "tests/marlow/marlow_world.h"
#include "tests/support/wait_for.h"

namespace marlow_test {
namespace {

using Lifecycle = MarlowWorld;
using fieldbus::test::WaitFor;

std::atomic<uint16_t> gReinit{0xFFFF};
void FIELDBUS_CALL ShutDownAndReinit() {
    Marlow_RemoveEMCYISR(kPort);
    if (Marlow_ShutdownMaster(kPort) != RES_OK) return;
    gReinit = Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1);
}

TEST_F(Lifecycle, CallbackThatRestartsItsOwnInterfaceLeavesOneReader) {
    StartMaster();
    ASSERT_EQ(Marlow_InstallEMCYISR(kPort, &ShutDownAndReinit), RES_OK);
    ASSERT_TRUE(converter.Firmware()->RaiseEmcy(kNode, {3, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(WaitFor([] { return gReinit.load() != 0xFFFF; }));
    EXPECT_EQ(gReinit.load(), RES_OK);
    // Two readers on one port would steal each other's replies: every call must get its own.
    for (int i = 0; i < 40; ++i) {
        uint8_t mode = 0xEE;
        ASSERT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_OK) << i;
    }
}

TEST_F(Lifecycle, ConcurrentInitialisationsWithDifferentNodeIdsBothReturn) {
    sim::FaultPlan silent;
    silent.silent = true;
    converter.SetFaults(silent);
    ASSERT_EQ(Marlow_InitMaster(kPort, 9, kBitRate500k, 0), RES_SENT);  // port open, reader running
    converter.SetFaults({});
    auto first =
        std::async(std::launch::async, [] { return Marlow_InitMaster(kPort, 5, kBitRate500k, 1); });
    auto second =
        std::async(std::launch::async, [] { return Marlow_InitMaster(kPort, 6, kBitRate500k, 1); });
    ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Each initialisation restarts the converter's master, which may cancel the other one's
    // command (the firmware then answers its result poll with an error status): what matters
    // is that both calls return with an answer, not a hang or a time-out, and that the port
    // works afterwards.
    const uint16_t a = first.get(), b = second.get();
    EXPECT_NE(a, RES_TIMEOUT);
    EXPECT_NE(b, RES_TIMEOUT);
    if (a != RES_OK && b != RES_OK) {
        ASSERT_EQ(Marlow_InitMaster(kPort, 5, kBitRate500k, 1), RES_OK);
    }
    uint8_t mode = 0;
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_OK);
}

TEST_F(Lifecycle, FunctionTimeoutSetBeforeTheFirstInitHasNoEffect) {
    Marlow_SetFunctionTimeout(kPort, 50);
    sim::FaultPlan silent;
    silent.silent = true;
    converter.SetFaults(silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Marlow_InitMaster(kPort, kMasterNode, kBitRate500k, 1), RES_TIMEOUT);
    EXPECT_GT(SecondsSince(start), 0.9);  // the default 1000 ms
}

// A converter that logs the host's event polls too: they are the reader's pace on the wire.
class QuietLine : public MarlowWorld {
  protected:
    QuietLine() : MarlowWorld({.portNumber = kPort, .logEventTraffic = true}) {}

    // Event polls received since the last call.
    unsigned EventPolls() {
        unsigned polls = 0;
        for (const sim::WireRecord& r : converter.TakeLog())
            if (r.fromHost && !r.payload.empty() && r.payload[0] == sim::command::kEventPoll)
                ++polls;
        return polls;
    }
};

// The reader drops a partly received frame after 1000 empty 1 ms turns, in which it writes 500
// event polls (one every second turn, in either waiting strategy). Twice as many polls after the
// partial frame leave room for the converter writing that frame late.
constexpr unsigned kPollsPastTheSilenceLimit = 1000;

TEST_F(QuietLine, PartialFrameIsDroppedAfterALongSilence) {
    StartMaster();
    // The event polls go unanswered, so nothing but the partial frame reaches the host: the
    // line is silent until the next request.
    sim::FaultPlan quiet;
    quiet.onlyCode = sim::command::kEventPoll;
    quiet.dropReplies = UINT32_MAX;
    converter.SetFaults(quiet);
    ASSERT_TRUE(WaitFor([&] { return EventPolls() > 0; }));
    // Three bytes of a frame that never completes, then silence. Kept, they would swallow the
    // first bytes of the next reply and the request would run into its time-out.
    converter.InjectBytes(Bytes{0x3A, 0x05, 0x07});
    unsigned polls = 0;
    ASSERT_TRUE(WaitFor([&] { return (polls += EventPolls()) >= kPollsPastTheSilenceLimit; },
                        std::chrono::seconds(60)))
        << polls << " event polls";
    uint8_t mode = 0xEE;
    EXPECT_EQ(Marlow_GetMasterMode(kPort, &mode, 1), RES_OK);
    EXPECT_EQ(mode, sim::master_mode::kNormal);
}

}  // namespace
}  // namespace marlow_test
