// What only the slot build does when it binds and releases a slot: InitMaster and ShutdownMaster,
// the console trace, the acknowledgement of each request and its faults.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/quorra/quorra_world.h"

namespace quorra_test {
namespace {

using QuorraLifecycle = QuorraWorld;
using QuorraMailbox = QuorraWorld;

TEST_F(QuorraLifecycle, SlotEightIsRefusedAfterTheFirstTraceLine) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Quorra_InitMaster(8, kMasterNode, kBitRate500k, 1), RES_INVALID_PORT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Quorra_InitMaster In\n");
    EXPECT_EQ(Quorra_ShutdownMaster(8), RES_INVALID_PORT);
    uint8_t flags = 0;
    EXPECT_EQ(Quorra_CheckNetworkEvent(8, &flags, 0), RES_INVALID_PORT);
    EXPECT_EQ(Quorra_PDOWrite_Fast(8, 0x201, 0, 0, nullptr), RES_INVALID_PORT);
    EXPECT_EQ(Quorra_GetVersion(), 202);
}

TEST_F(QuorraLifecycle, SuccessfulInitWritesItsTraceAndStartsTheEventThread) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Quorra_InitMaster In\nSection Function In\nSableW Function In\n"
              "SableW Function Out 0\nSendCmd In 2\nSendCmd Out 0\nInitialMaster OK 0\n");
    EXPECT_TRUE(backplane::IsOpen(kSlot));
    EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::HardwareReset), 1u);
    // The event thread looks at the event area on its own.
    ASSERT_EQ(Quorra_AddNode(kSlot, kNode, 0, 0, 0, 1), RES_OK);
    module->Firmware()->RaiseEmcy(kNode, {1, 0, 0, 0, 0, 0, 0, 0});
    uint8_t ifNo = 0, node = 0, bytes[8];
    EXPECT_TRUE(WaitFor([&] { return Quorra_GetEMCYData(&ifNo, &node, bytes) == RES_OK; }));
    EXPECT_EQ(ifNo, kSlot);
}

TEST_F(QuorraLifecycle, InitialisedSlotIsBoundAndResetAgainWithItsEventThread) {
    StartMaster();
    testing::internal::CaptureStdout();
    ASSERT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SableW Function In\n"),
              std::string::npos);
    EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::HardwareReset), 2u);
    // The reset has restarted the module's master: the node is added again, and its events
    // reach the rings through the restarted event thread.
    ASSERT_EQ(Quorra_AddNode(kSlot, kNode, 0, 0, 0, 1), RES_OK);
    module->Firmware()->RaiseEmcy(kNode, {2, 0, 0, 0, 0, 0, 0, 0});
    uint8_t ifNo = 0, node = 0, bytes[8];
    EXPECT_TRUE(WaitFor([&] { return Quorra_GetEMCYData(&ifNo, &node, bytes) == RES_OK; }));
    EXPECT_EQ(bytes[0], 2);
}

TEST_F(QuorraLifecycle, EmptySlotFailsTheBindingWithTheDriversCode) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Quorra_InitMaster(4, kMasterNode, kBitRate500k, 1), RES_TIMEOUT);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find("Sable_Init Err = 42"), std::string::npos) << trace;
    EXPECT_NE(trace.find("SableW Function Out 42\n"), std::string::npos) << trace;
    uint8_t status = 0;
    EXPECT_EQ(Quorra_GetCANStatus(4, &status), backplane::kNoModule);
}

TEST_F(QuorraLifecycle, DriverCodesOfTheBindingAreMapped) {
    struct Case {
        uint16_t driverCode;
        uint16_t result;
    } cases[] = {{25, RES_READ_FAILED},
                 {27, RES_MAILBOX_FULL},
                 {41, RES_NOT_INITIALISED},
                 {3, RES_INVALID_PORT},
                 {99, RES_TIMEOUT}};
    for (const Case& c : cases) {
        backplane::FailCalls(kSlot, backplane::DriverCall::HardwareReset, c.driverCode, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), c.result);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Sable_HardwareReset Err = " +
                                                              std::to_string(c.driverCode)),
                  std::string::npos);
    }
}

TEST_F(QuorraLifecycle, ModuleThatAcknowledgesButNeverRepliesEndsInATimeOutAndReleasesTheSlot) {
    module->SetFaults({.answer = false});
    // This build sets the time-out of a slot that is not initialised yet.
    Quorra_SetFunctionTimeout(kSlot, 300);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Check Timeout 35\n"), std::string::npos);
    EXPECT_FALSE(backplane::IsOpen(kSlot));
    EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::RestoreSable), 1u);
    uint8_t mode = 0;
    EXPECT_EQ(Quorra_GetMasterMode(kSlot, &mode, 1), RES_NOT_INITIALISED);
    // The released slot binds afresh on the next call.
    module->SetFaults({});
    EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
}

TEST_F(QuorraLifecycle, FailedSendOfTheInitialisationReleasesTheSlot) {
    struct Case {
        uint16_t driverCode;
        uint16_t result;
    } cases[] = {{backplane::kMailboxFull, RES_MAILBOX_FULL},
                 {backplane::kNotOpen, RES_NOT_INITIALISED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driverCode);
        const uint32_t restores = backplane::CallCount(kSlot, backplane::DriverCall::RestoreSable);
        backplane::FailCalls(kSlot, backplane::DriverCall::SendCmd, c.driverCode, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Quorra_InitMaster In\nSection Function In\nSableW Function In\n"
                  "SableW Function Out 0\nSendCmd In 2\nSendCmd Err " +
                      std::to_string(c.driverCode) + " 2\n");
        EXPECT_FALSE(backplane::IsOpen(kSlot));
        EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::RestoreSable), restores + 1);
    }
    // Nothing waits for the request that never reached the module: the next call binds afresh.
    EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
}

TEST_F(QuorraLifecycle, FunctionTimeoutSetBeforeTheInitialisationGovernsItsWait) {
    // The module takes longer for the initialisation than the default time-out of 1000 ms.
    module->Firmware()->SetCommandDuration(0x02, 1300);
    Quorra_SetFunctionTimeout(kSlot, 5000);
    EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
    uint8_t mode = 0xEE;
    EXPECT_EQ(Quorra_GetMasterMode(kSlot, &mode, 1), RES_OK);
}

TEST_F(QuorraLifecycle, LateAcknowledgementOfTheInitialisationStillSucceeds) {
    module->SetFaults({.ackDelayMs = 150});
    EXPECT_EQ(Quorra_InitMaster(kSlot, kMasterNode, kBitRate500k, 1), RES_OK);
    module->SetFaults({});
    uint8_t mode = 0xEE;
    EXPECT_EQ(Quorra_GetMasterMode(kSlot, &mode, 1), RES_OK);
    EXPECT_EQ(mode, 0);
}

TEST_F(QuorraLifecycle, UnacknowledgedRequestAfterTheInitialisationIsATimeOut) {
    StartMaster();
    module->SetFaults({.acknowledge = false});
    const uint8_t data[] = {1};
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 1, data), RES_TIMEOUT);
    uint8_t list[252];
    EXPECT_EQ(Quorra_GetNodeList(kSlot, list, 1), RES_TIMEOUT);
}

std::atomic<int> gEmcyCalls{0};
void FIELDBUS_CALL CountEmcy() {
    ++gEmcyCalls;
}

TEST_F(QuorraLifecycle, NonBlockingInitRunsNoEventThread) {
    StartMasterWithoutEventThread();
    ASSERT_EQ(Quorra_AddNode(kSlot, kNode, 0, 0, 0, 1), RES_OK);
    ASSERT_EQ(Quorra_InstallEMCYISR(kSlot, &CountEmcy), RES_OK);
    uint8_t flags = 0xEE;
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_NO_DATA);
    EXPECT_EQ(flags, 0);
    module->Firmware()->RaiseEmcy(kNode, {1, 0, 0, 0, 0, 0, 0, 0});
    // The module hands the event over; nobody takes it until the application asks.
    ASSERT_TRUE(WaitFor([&] { return DpramByte(6002) != 0; }));
    uint8_t ifNo = 0, node = 0, bytes[8];
    EXPECT_EQ(Quorra_GetEMCYData(&ifNo, &node, bytes), RES_NO_DATA);
    EXPECT_EQ(Quorra_CheckNetworkEvent(kSlot, &flags, 0), RES_OK);
    EXPECT_EQ(flags, 0x20);
    EXPECT_EQ(DpramByte(6002), 0);  // taken
    EXPECT_EQ(DpramByte(6001), 0);  // the host's request byte is down again
    EXPECT_EQ(Quorra_GetEMCYData(&ifNo, &node, bytes), RES_OK);
    EXPECT_EQ(gEmcyCalls.load(), 0);
}

TEST_F(QuorraLifecycle, ShutdownOfASlotNeverInitialisedReleasesItThroughTheDriver) {
    EXPECT_EQ(Quorra_ShutdownMaster(kSlot), RES_OK);
    EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::RestoreSable), 1u);
}

TEST_F(QuorraLifecycle, CanStatusComesFromTheDriverWithoutAnInitialisedMaster) {
    module->Firmware()->SetCanStatus({2, 0, 0, 0});
    uint8_t status = 0;
    EXPECT_EQ(Quorra_GetCANStatus(kSlot, &status), RES_OK);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Quorra_GetCANStatus(kSlot, nullptr), RES_INVALID_ARGUMENT);
    backplane::FailCalls(kSlot, backplane::DriverCall::Status, 77, 1);
    status = 9;
    EXPECT_EQ(Quorra_GetCANStatus(kSlot, &status), 77);
    EXPECT_EQ(status, 9);
}

TEST_F(QuorraMailbox, OneByteZeroMessageIsNeitherAnAcknowledgementNorDispatched) {
    StartMaster();
    module->SetFaults({.acknowledge = false});
    // Each injected message is taken by the library before the send.
    auto inject = [&](Bytes message) {
        backplane::ClearJournal(kSlot);
        module->InjectMessage(message);
        return WaitFor(
            [] { return backplane::CallCount(kSlot, backplane::DriverCall::ReceiveCmd) >= 1; });
    };
    ASSERT_TRUE(inject({0x00}));
    const uint8_t data[] = {1};
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 1, data), RES_TIMEOUT);
    // A one-byte message of any other value is an acknowledgement: it stays set for the next
    // send, which therefore returns at once.
    ASSERT_TRUE(inject({0x01}));
    EXPECT_EQ(Quorra_PDOWrite_Fast(kSlot, 0x205, 0, 1, data), RES_OK);
}

TEST_F(QuorraMailbox, TwoThreadsSendingOnOneSlotAreAcknowledgedOneAtATime) {
    StartMaster();
    module->SetFaults({.ackDelayMs = 20});
    auto sender = [](uint16_t cobId) {
        const uint8_t data[] = {0x11};
        for (int i = 0; i < 10; ++i) Quorra_PDOWrite_Fast(kSlot, cobId, 0, 1, data);
    };
    std::thread first(sender, 0x205), second(sender, 0x206);
    first.join();
    second.join();
    EXPECT_EQ(module->OverlappingRequests(), 0u);
    size_t writes = 0;
    for (const Bytes& r : module->TakeRequests()) writes += !r.empty() && r[0] == 0x30;
    EXPECT_EQ(writes, 20u);
}

TEST_F(QuorraMailbox, PdoRemoteWritesItsTraceLines) {
    StartMaster();
    testing::internal::CaptureStdout();
    uint8_t len = 0, data[8];
    const uint16_t r = Quorra_PDORemote(kSlot, 0x185, &len, data, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remote SendCmd In\nRemote SendCmd Out\nRemote " + std::to_string(r) + "\n");
    module->SetFaults({.answer = false});
    Quorra_SetFunctionTimeout(kSlot, 100);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Quorra_PDORemote(kSlot, 0x185, &len, data, 1), RES_TIMEOUT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remote SendCmd In\nRemote SendCmd Out\nRemote Check Timeout\n");
}

TEST_F(QuorraMailbox, PdoRemoteWhoseSendFailsTracesTheSendResult) {
    StartMaster();
    struct Case {
        const char* what;
        uint16_t cobId;
        std::function<void()> fault;
        uint16_t sendResult;
        uint16_t result;
    } cases[] = {
        {"mailbox full", 0x185,
         [] {
             backplane::FailCalls(kSlot, backplane::DriverCall::SendCmd, backplane::kMailboxFull,
                                  1);
         },
         backplane::kMailboxFull, RES_MAILBOX_FULL},
        {"no acknowledgement", 0x186, [&] { module->SetFaults({.acknowledge = false}); },
         RES_TIMEOUT, RES_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        testing::internal::CaptureStdout();
        uint8_t len = 0, data[8];
        EXPECT_EQ(Quorra_PDORemote(kSlot, c.cobId, &len, data, 1), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Remote SendCmd In\nRemote SendCmd Err " + std::to_string(c.sendResult) + "\n");
    }
}

TEST_F(QuorraMailbox, InterruptOfAnotherKindTakesNoMessage) {
    StartMaster();
    const uint32_t kindReads = backplane::CallCount(kSlot, backplane::DriverCall::ReadUserInttType);
    const uint32_t receives = backplane::CallCount(kSlot, backplane::DriverCall::ReceiveCmd);
    module->RaiseInterrupt(0x10);
    ASSERT_TRUE(WaitFor([&] {
        return backplane::CallCount(kSlot, backplane::DriverCall::ReadUserInttType) > kindReads;
    }));
    EXPECT_EQ(backplane::CallCount(kSlot, backplane::DriverCall::ReceiveCmd), receives);
    uint8_t mode = 0xEE;
    EXPECT_EQ(Quorra_GetMasterMode(kSlot, &mode, 1), RES_OK);
}

}  // namespace
}  // namespace quorra_test
