// The Sable stand-in that the slot-module libraries run on: driver codes, the interrupt thread,
// firmware sessions and the mailbox, as the CANopen, DeviceNet and power-meter builds rely on.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sable.h"
#include "sim/sable/sable_control.h"

namespace {

namespace sable = fieldbus::sim::sable;
using ::testing::ElementsAre;

// Echoes every command frame and keeps the session host of its last start.
class EchoModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return SABLE_KIND_POWER_METER_GATEWAY; }
    std::string Name() const override { return "4736 Echo Module With A Long Name"; }
    // The DPRAM cases count on 16 bytes: four bytes at 12 end exactly at 16 and are read, four at
    // 14 would end at 18 and are refused.
    uint32_t DpramSize() const override { return 16; }
    // Posts the reply from inside the command handler, so with no reply delay a test can receive
    // the echo straight after Sable_SendCmd.
    void OnCommand(std::span<const uint8_t> frame, sable::ModuleHost& host) override {
        host.PostMessage(frame);
    }
    // A new firmware start replaces session, so a test that needs the earlier host has to copy the
    // pointer before the reset.
    void OnFirmwareStart(std::shared_ptr<sable::ModuleHost> host) override { session = host; }
    std::shared_ptr<sable::ModuleHost> session;
};

constexpr uint8_t kSlot = 6;

struct SableWorld : ::testing::Test {
    void SetUp() override {
        sable::ResetBackplane();
        module = std::make_shared<EchoModule>();
        sable::InsertModule(kSlot, module);
    }
    std::shared_ptr<EchoModule> module;
};

// call may run a whole sequence and returns the code of its last driver call; the codes of the
// calls before it are dropped.
struct DriverCase {
    const char* name;
    std::function<uint16_t()> call;
    uint16_t expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// object's raw bytes.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class SableDriverCodes : public SableWorld, public ::testing::WithParamInterface<DriverCase> {};

const uint8_t kFrame[] = {1, 2, 3};
// At namespace scope so that the captureless lambdas in the table can use them.
uint8_t gBuffer[SABLE_MAILBOX_SIZE];
uint32_t gLength = 0;

// SetUp resets the backplane before each case, so the slot starts closed, which the cases that
// expect kNotOpen rely on. The DPRAM cases show that reads need no Sable_Init.
const DriverCase kDriverCases[] = {
    {"InvalidSlot", [] { return Sable_Init(8); }, sable::kInvalidSlot},
    {"EmptySlot", [] { return Sable_Init(0); }, sable::kNoModule},
    {"SendBeforeInit", [] { return Sable_SendCmd(kSlot, kFrame, 3); }, sable::kNotOpen},
    {"ReceiveBeforeInit", [] { return Sable_ReceiveCmd(kSlot, gBuffer, &gLength); },
     sable::kNotOpen},
    {"LoaderOutOfOrder",
     [] {
         Sable_Init(kSlot);
         return Sable_Load_RunProgram(kSlot);
     },
     sable::kLoaderSequence},
    {"LoaderInOrder",
     [] {
         Sable_Init(kSlot);
         Sable_Load_Init(kSlot);
         return Sable_Load_RunProgram(kSlot);
     },
     0},
    {"NothingWaits",
     [] {
         Sable_Init(kSlot);
         return Sable_ReceiveCmd(kSlot, gBuffer, &gLength);
     },
     sable::kNoMessage},
    {"EmptyFrame",
     [] {
         Sable_Init(kSlot);
         return Sable_SendCmd(kSlot, kFrame, 0);
     },
     sable::kBadLength},
    {"DpramBeyondEnd",
     [] {
         uint8_t b[4];
         return Sable_DPRAMReadMultiByte(kSlot, 14, b, 4);
     },
     sable::kOutOfRange},
    {"DpramAtEnd",
     [] {
         uint8_t b[4];
         return Sable_DPRAMReadMultiByte(kSlot, 12, b, 4);
     },
     0},
    {"InjectedFailure",
     [] {
         sable::FailCalls(kSlot, sable::DriverCall::Init, 77, 1);
         return Sable_Init(kSlot);
     },
     77},
};

TEST_P(SableDriverCodes, AreReturned) {
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, SableDriverCodes, ::testing::ValuesIn(kDriverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SableWorld, NameQueryReportsKindAndCutsTheName) {
    char name[SABLE_MODULE_NAME_SIZE];
    EXPECT_EQ(HarrowSDK_GetModuleName(kSlot, name), SABLE_KIND_POWER_METER_GATEWAY);
    // 19 characters are kept, which with the terminator makes 20 bytes.
    EXPECT_STREQ(name, "4736 Echo Module Wi");
    EXPECT_EQ(pac_GetModuleName(0, name), SABLE_KIND_NONE);
    EXPECT_STREQ(name, "");
}

// Isr takes no argument, so its results go through these globals, guarded by gIsrMutex. Nothing
// empties them: a second test that installs Isr would find the entries of the first.
std::mutex gIsrMutex;
std::condition_variable gIsrWake;
std::vector<std::vector<uint8_t>> gIsrMessages;
std::vector<uint8_t> gIsrKinds;
std::thread::id gIsrThread;

void Isr() {
    uint8_t kind = 0;
    Sable_ReadUserInttType(kSlot, &kind);
    uint8_t buffer[SABLE_MAILBOX_SIZE];
    uint32_t length = 0;
    // Held until the end, so the kind, thread and message of one interrupt appear together to a
    // waiting test.
    std::lock_guard lock(gIsrMutex);
    gIsrKinds.push_back(kind);
    gIsrThread = std::this_thread::get_id();
    if (kind == SABLE_INT_MESSAGE && Sable_ReceiveCmd(kSlot, buffer, &length) == 0)
        gIsrMessages.emplace_back(buffer, buffer + length);
    gIsrWake.notify_all();
}

TEST_F(SableWorld, InterruptServiceRunsOnTheDriversThreadOncePerMessage) {
    ASSERT_EQ(Sable_Init(kSlot), 0);
    ASSERT_EQ(Sable_InstallUserISR(kSlot, &Isr), 0);
    const uint8_t first[] = {1}, second[] = {2, 2};
    ASSERT_EQ(Sable_SendCmd(kSlot, first, 1), 0);
    ASSERT_EQ(Sable_SendCmd(kSlot, second, 2), 0);
    // The interrupt may have run already; the predicate is checked under the lock before waiting,
    // so an earlier notify is not missed. Ten seconds is just the upper limit.
    std::unique_lock lock(gIsrMutex);
    ASSERT_TRUE(
        gIsrWake.wait_for(lock, std::chrono::seconds(10), [] { return gIsrMessages.size() == 2; }));
    EXPECT_THAT(gIsrMessages, ElementsAre(ElementsAre(1), ElementsAre(2, 2)));
    EXPECT_THAT(gIsrKinds, ElementsAre(SABLE_INT_MESSAGE, SABLE_INT_MESSAGE));
    EXPECT_NE(gIsrThread, std::this_thread::get_id());
}

TEST_F(SableWorld, WaitingMessageIsReportedUntilReceived) {
    ASSERT_EQ(Sable_Init(kSlot), 0);
    const uint8_t frame[] = {9, 8};
    ASSERT_EQ(Sable_SendCmd(kSlot, frame, 2), 0);
    uint8_t kind = 0;
    // Asking for the kind leaves the message in the mailbox; receiving removes it, after which the
    // kind goes back to 0.
    EXPECT_EQ(Sable_ReadUserInttType(kSlot, &kind), 0);
    EXPECT_EQ(kind, SABLE_INT_MESSAGE);
    uint8_t buffer[SABLE_MAILBOX_SIZE];
    uint32_t length = 0;
    ASSERT_EQ(Sable_ReceiveCmd(kSlot, buffer, &length), 0);
    EXPECT_EQ(length, 2u);
    Sable_ReadUserInttType(kSlot, &kind);
    EXPECT_EQ(kind, 0);
}

TEST_F(SableWorld, AnswersOfAnEndedFirmwareSessionAreDropped) {
    ASSERT_EQ(Sable_Init(kSlot), 0);
    std::shared_ptr<sable::ModuleHost> old = module->session;
    ASSERT_EQ(Sable_HardwareReset(kSlot), 0);
    const uint8_t late[] = {5};
    old->PostMessage(late);
    uint8_t buffer[SABLE_MAILBOX_SIZE];
    uint32_t length = 0;
    EXPECT_EQ(Sable_ReceiveCmd(kSlot, buffer, &length), sable::kNoMessage);
    // The same bytes from the new session arrive, so the drop above depends on the session and not
    // on the frame.
    module->session->PostMessage(late);
    EXPECT_EQ(Sable_ReceiveCmd(kSlot, buffer, &length), 0);
}

TEST_F(SableWorld, StoppedFirmwareTakesFramesButDoesNotAnswer) {
    ASSERT_EQ(Sable_Init(kSlot), 0);
    sable::StopFirmware(kSlot);
    const uint8_t frame[] = {1};
    EXPECT_EQ(Sable_SendCmd(kSlot, frame, 1), 0);
    uint8_t buffer[SABLE_MAILBOX_SIZE];
    uint32_t length = 0;
    EXPECT_EQ(Sable_ReceiveCmd(kSlot, buffer, &length), sable::kNoMessage);
    EXPECT_EQ(sable::SentFrames(kSlot).size(), 1u);
    ASSERT_EQ(Sable_RunUserProgram(kSlot), 0);
    EXPECT_EQ(sable::Firmware(kSlot), sable::FirmwareState::Running);
    // Running firmware with a reply due in 60000 ms gives the same kNoMessage as stopped firmware,
    // so the code alone does not tell the two apart.
    sable::SetReplyDelay(kSlot, 60000);
    EXPECT_EQ(Sable_SendCmd(kSlot, frame, 1), 0);
    EXPECT_EQ(Sable_ReceiveCmd(kSlot, buffer, &length), sable::kNoMessage) << "not due yet";
}

}  // namespace
