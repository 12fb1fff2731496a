// libTessel.so end to end through its public header: enumeration among several ports, the
// DeviceNet operations against the converter emulator, line failures, the firmware reset, the
// debug window, a whole firmware download and the trace lines in the trace stand-in's file.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "tests/support/wait_for.h"
#include "tests/tessel/tessel_world.h"

namespace tessel_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr uint8_t kPort = 3;
// A serial failure is reported as 10000 plus the serial library's code, which keeps it apart from
// the codes the firmware returns.
constexpr uint16_t kTimeoutResult = 10000 + UART_ERR_TIMEOUT;

using TesselEnumeration = TesselWorld;
using TesselConverter = TesselWorld;
using TesselDownload = TesselWorld;
using TesselTrace = TesselWorld;

// A converter, a silent port, a device with another identification and a converter in its
// loader: only the converter is listed, and every port is closed afterwards.
TEST_F(TesselEnumeration, FindsOnlyConvertersAndLeavesEveryPortClosed) {
    Plug(2);
    Plug(4).SetFaults({.silent = true});
    Plug(6, {.identification = {'A', 'B', 'C', 'D'}});
    // A converter in its loader doesn't answer the identification command, so it looks like the
    // silent port.
    Plug(8, {.startInLoader = true});
    uint8_t count = 0;
    std::vector<uint8_t> ports(TESSEL_PORT_COUNT, 0xEE);
    EXPECT_EQ(Tessel_TotalTesselModule(&count, ports.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ports[0], 2);
    EXPECT_EQ(ports[1], 0xEE);
    for (uint8_t p : {2, 4, 6, 8}) {
        EXPECT_EQ(Tessel_ActiveModule(p), 0) << "COM" << int(p) << " was closed";
        EXPECT_EQ(Tessel_CloseModule(p), 0);
    }
    const auto lines = TraceLines();
    // The trace starts only with FIELDBUS_TRACE_START=1, as the test's CTest entry sets it.
    ASSERT_FALSE(lines.empty()) << "no trace lines: run with FIELDBUS_TRACE_START=1";
    // One line holds the open results of ports 1 to 5; 10002 is 10000 plus the code for a port
    // that isn't there, so the zeros are COM2 and COM4.
    EXPECT_EQ(lines.front(), "Ret: 10002,0,10002,0,10002");
    EXPECT_THAT(lines, Contains("CheckRet: 0x3EC"));
    EXPECT_THAT(lines, Contains("MSGID:1 , Receive Header Error(7)"));
    EXPECT_THAT(lines, Contains("CheckModule Error!(10007)"));
}

TEST_F(TesselEnumeration, DownloadModeListsOnlyConvertersInTheirLoader) {
    // The mirror image of the plain enumeration: the port in the loader is listed and the one
    // running its firmware isn't. Neither stays open.
    Plug(3, {.startInLoader = true});
    Plug(5);
    uint8_t count = 0;
    std::vector<uint8_t> ports(TESSEL_PORT_COUNT, 0xEE);
    EXPECT_EQ(Tessel_Load_TotalInDownloadModule(&count, ports.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ports[0], 3);
    EXPECT_EQ(Tessel_ActiveModule(3), 0);
    EXPECT_EQ(Tessel_ActiveModule(5), 0);
}

TEST_F(TesselConverter, ConfigurationAndCyclicIo) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    EXPECT_EQ(Tessel_GetDLLVersion(), 304);
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203);
    ASSERT_EQ(Tessel_SetMasterMACID(kPort, 5), 0);
    ASSERT_EQ(Tessel_SetBaudRate(kPort, 2), 0);
    ASSERT_EQ(Tessel_AddDevice(kPort, 10, 0), 0);
    ASSERT_EQ(Tessel_AddIOConnection(kPort, 10, dnet::kPolled, 4, 2, 10), 0);
    ASSERT_EQ(Tessel_AddDevice(kPort, 11, 0), 0);
    ASSERT_EQ(Tessel_AddIOConnection(kPort, 11, dnet::kPolled, 2, 2, 10), 0);
    EXPECT_EQ(Tessel_AddDevice(kPort, 10, 0), dnet::kErrDeviceExists) << "the firmware's code";
    EXPECT_EQ(Tessel_GetMasterMACID(kPort), 5);
    EXPECT_EQ(Tessel_GetBaudRate(kPort), 2);

    uint16_t count = 0;
    std::vector<uint8_t> macs(TESSEL_MAX_SCAN_LIST_RECORDS), types(TESSEL_MAX_SCAN_LIST_RECORDS);
    std::vector<uint16_t> in(TESSEL_MAX_SCAN_LIST_RECORDS), out(TESSEL_MAX_SCAN_LIST_RECORDS),
        epr(TESSEL_MAX_SCAN_LIST_RECORDS);
    ASSERT_EQ(Tessel_GetScanList(kPort, &count, macs.data(), types.data(), in.data(), out.data(),
                                 epr.data()),
              0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(macs[1], 11);
    ASSERT_EQ(Tessel_StartAllDevice(kPort), 0);
    EXPECT_EQ(Tessel_GetMasterStatus(kPort), dnet::kMasterOk);
    EXPECT_EQ(Tessel_GetSlaveStatus(kPort, 10), dnet::kSlaveRunning);

    // Sets the inputs directly in the emulator, as if the slave had produced them; the four bytes
    // match the input length given to AddIOConnection for device 10.
    c.Module().SetInputData(10, dnet::kPolled, {1, 2, 3, 4});
    uint16_t length = 0;
    Bytes data(TESSEL_MAX_REPLY_DATA);
    ASSERT_EQ(Tessel_ReadInputData(kPort, 10, dnet::kPolled, &length, data.data()), 0);
    EXPECT_THAT(Bytes(data.begin(), data.begin() + length), ElementsAre(1, 2, 3, 4));
    // Device 11 echoes its outputs as inputs with 1 added to each byte: 7, 8 written comes back as
    // 8, 9. The readback returns 7, 8, so it reports the output data and not the inputs.
    const uint8_t loop[] = {7, 8};
    ASSERT_EQ(Tessel_WriteOutputData(kPort, 11, dnet::kPolled, 2, loop), 0);
    ASSERT_EQ(Tessel_ReadInputData(kPort, 11, dnet::kPolled, &length, data.data()), 0);
    EXPECT_THAT(Bytes(data.begin(), data.begin() + length), ElementsAre(8, 9));
    ASSERT_EQ(Tessel_ReadbackOutputData(kPort, 11, dnet::kPolled, &length, data.data()), 0);
    EXPECT_THAT(Bytes(data.begin(), data.begin() + length), ElementsAre(7, 8));
    EXPECT_EQ(Tessel_StopAllDevice(kPort), 0);
    EXPECT_EQ(Tessel_ClearAllConfig(kPort), dnet::kServiceDone) << "the status word";
    EXPECT_EQ(Tessel_CloseModule(kPort), 0);
    // Closing twice gives the serial code itself, without the 10000 that a failed open or exchange
    // adds.
    EXPECT_EQ(Tessel_CloseModule(kPort), UART_ERR_NOT_OPEN) << "the library's code unchanged";
}

TEST_F(TesselConverter, SplitServicesAttributeExplicitMessageAndSearch) {
    PlugAndOpen(kPort);
    // This call only starts the service. The status has to be polled until it leaves
    // kServicePending before the value is fetched.
    EXPECT_EQ(Tessel_GetAttribute(kPort, 10, 0x01, 1, 1), dnet::kServiceDone);
    uint16_t status = dnet::kServicePending;
    // At most ten polls, so a service that never finishes fails the check below instead of hanging
    // the test. Each poll is itself an exchange with the converter.
    for (int i = 0; i < 10 && status == dnet::kServicePending; ++i)
        status = Tessel_IsGetAttributeOK(kPort, 10);
    EXPECT_EQ(status, dnet::kServiceDone);
    uint16_t length = 0;
    Bytes data(TESSEL_MAX_REPLY_DATA);
    ASSERT_EQ(Tessel_GetAttributeValue(kPort, 10, &length, data.data()), 0);
    // Class 1, instance 1, attribute 1 is the vendor ID of the DeviceNet Identity object, a 16-bit
    // value with its low byte first: 0x0321.
    EXPECT_THAT(Bytes(data.begin(), data.begin() + length), ElementsAre(0x21, 0x03));

    const uint8_t request[] = {7};  // attribute 7: the product name
    ASSERT_EQ(Tessel_SendExplicitMSG(kPort, 11, dnet::kGetAttributeSingle, 0x01, 1, 1, request), 0);
    status = dnet::kServicePending;
    for (int i = 0; i < 10 && status == dnet::kServicePending; ++i)
        status = Tessel_IsExplicitMSGRespOK(kPort, 11);
    EXPECT_EQ(status, dnet::kServiceDone);
    EXPECT_EQ(Tessel_GetExplicitMSGRespValue(kPort, 11, &length, data.data()),
              dnet::kStatusSuccess);
    // The product name is a string with a leading length byte, so the text starts at index 1.
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + length), "Sim IO 8DI/8DO");

    const uint8_t targets[] = {10, 11, 12};
    ASSERT_EQ(Tessel_SearchSpecificDevice(kPort, 3, targets), 0);
    status = dnet::kServicePending;
    for (int i = 0; i < 10 && status == dnet::kServicePending; ++i)
        status = Tessel_IsSearchOK(kPort);
    uint16_t count = 0;
    std::vector<uint8_t> macs(TESSEL_MAX_SEARCH_RECORDS), types(TESSEL_MAX_SEARCH_RECORDS);
    std::vector<uint16_t> in(TESSEL_MAX_SEARCH_RECORDS), out(TESSEL_MAX_SEARCH_RECORDS);
    ASSERT_EQ(
        Tessel_GetSearchedDevices(kPort, &count, macs.data(), types.data(), in.data(), out.data()),
        0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(macs[0], 10);
    EXPECT_EQ(in[0], 4);
}

TEST_F(TesselConverter, SilenceAndCutRepliesAreReceiveTimeouts) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    c.SetFaults({.silent = true});
    EXPECT_EQ(Tessel_StartAllDevice(kPort), kTimeoutResult);
    c.SetFaults({.truncateNextReplyTo = 7});  // the header announces 2 bytes, 1 comes
    EXPECT_EQ(Tessel_GetMasterMACID(kPort), kTimeoutResult);
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203) << "the next exchange is clean";
}

// A faulty firmware's reply without the fields of its operation is refused; what the previous
// reply left behind is not taken for its value.
TEST_F(TesselConverter, RepliesShorterThanTheirFieldsAreRefused) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    ASSERT_EQ(Tessel_SetMasterMACID(kPort, 7), 0);
    ASSERT_EQ(Tessel_GetMasterMACID(kPort), 7);
    // The cut reply announces its shorter length, so the exchange itself succeeds and the refusal
    // comes from decoding: one byte of two isn't enough for a MAC ID.
    c.Module().CutNextReply(1);
    EXPECT_EQ(Tessel_GetMasterMACID(kPort), DNET_RES_REPLY_TOO_SHORT);
    ASSERT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203);
    c.Module().CutNextReply(3);
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), DNET_RES_REPLY_TOO_SHORT);
    c.Module().CutNextReply(0);
    EXPECT_EQ(Tessel_ClearAllConfig(kPort), DNET_RES_REPLY_TOO_SHORT)
        << "Tessel's ClearAllConfig returns the status word";
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203) << "the next full reply decodes";
}

// A reply that comes after its command timed out is not taken for the next command's reply.
TEST_F(TesselConverter, LateReplyIsDroppedBeforeTheNextCommand) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    ASSERT_EQ(Tessel_SetMasterMACID(kPort, 7), 0);
    // The delay has to exceed the command's 1000 ms time-out, so that the reply is still on its
    // way when the call gives up.
    c.SetFaults({.replyDelayMs = 1300});
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), kTimeoutResult);
    c.SetFaults({});
    // The late reply lands in the port's input (the serial library is the one Tessel loaded).
    ASSERT_TRUE(fieldbus::test::WaitFor([] { return DataSizeInCom(kPort) > 0; }));
    EXPECT_EQ(Tessel_GetMasterMACID(kPort), 7);
}

TEST_F(TesselConverter, OverlongReplyIsRefusedAndTheLineRecovers) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    Bytes overlong = {'@', 19, 0, '!', 0x58, 0x02};  // 600 parameter bytes
    overlong.resize(6 + 600, 0xAB);
    c.SetFaults({.replaceNextReply = overlong});
    uint16_t length = 5;
    Bytes data(TESSEL_MAX_REPLY_DATA, 0);
    EXPECT_EQ(Tessel_ReadInputData(kPort, 10, dnet::kPolled, &length, data.data()),
              DNET_RES_REPLY_TOO_LONG);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::count(data.begin(), data.end(), 0xAB), 0);
    // Only the header was read: the 600 parameter bytes arrive in the port's input, and the next
    // command drops them before it is sent.
    ASSERT_TRUE(fieldbus::test::WaitFor([] { return DataSizeInCom(kPort) >= 600; }));
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203);
}

// A reply header that announces more bytes than come holds the library lock only until the line
// has been silent for twice the command time-out (not half the time-out per announced byte):
// then the exchange fails and a call on another converter goes ahead.
TEST_F(TesselConverter, ShortReplyHoldsTheLockOnlyUntilTheLineFallsSilent) {
    constexpr uint8_t kOtherPort = 5;
    sim::UsbConverter& stalled = PlugAndOpen(kPort);
    PlugAndOpen(kOtherPort);
    // The header announces 0x0201, or 513 bytes. At 500 ms each the proportional limit would be
    // 256500 ms; the silence limit of 2000 ms has to end the exchange long before.
    stalled.SetFaults({.replaceNextReply = {'@', 19, 0, '!', 0x01, 0x02, 0xAB, 0xCD}});  // 2 of 513
    std::atomic<bool> stalledDone{false}, otherDone{false};
    uint16_t stalledResult = 0, otherResult = 0;
    std::thread reader([&] {
        uint16_t length = 0;
        Bytes data(TESSEL_MAX_REPLY_DATA);
        stalledResult = Tessel_ReadInputData(kPort, 10, dnet::kPolled, &length, data.data());
        stalledDone = true;
    });
    // The request reaching the converter shows that the reader has the lock; starting the other
    // call earlier could let it go first and test nothing.
    ASSERT_TRUE(fieldbus::test::WaitFor([&] { return !stalled.TakeRequests().empty(); }));
    std::thread other([&] {
        otherResult = Tessel_GetFirmwareVersion(kOtherPort);
        otherDone = true;
    });
    // Thirty seconds lies well between the two limits of about 2 and 256 seconds, so it tells them
    // apart even on a slow machine.
    const bool wentAhead =
        fieldbus::test::WaitFor([&] { return otherDone.load(); }, std::chrono::seconds(30));
    if (!wentAhead) stalled.Unplug();  // ends the blocked exchange, so that the test can end
    // Both threads use locals of this test, so they must be joined before it returns; the joins
    // also order the writes to the plain result variables before the reads below.
    reader.join();
    other.join();
    EXPECT_TRUE(wentAhead) << "the other converter's call waited for the stalled one";
    EXPECT_EQ(stalledResult, kTimeoutResult);
    EXPECT_EQ(otherResult, 0x1203);
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203) << "the stalled converter answers again";
}

// A converter that serves a long session keeps only the newest frames of the host in its journal
// (a ring): its memory stays flat however many commands it answers.
TEST_F(TesselConverter, TheConvertersJournalKeepsOnlyTheNewestFrames) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    // Taking the requests empties the journal, so that the loop below fills it exactly and one
    // more frame forces out the oldest.
    c.TakeRequests();
    for (size_t i = 0; i < sim::kRequestLogFrames; ++i)
        ASSERT_EQ(Tessel_GetFirmwareVersion(kPort), 0x1203);
    ASSERT_EQ(Tessel_GetMasterStatus(kPort), 0);
    // The oldest firmware version request has made way for the master status request.
    const std::vector<Bytes> frames = c.TakeRequests();
    ASSERT_EQ(frames.size(), sim::kRequestLogFrames);
    // The version requests are identical frames, so counting copies of the front gives the limit
    // less one: one was forced out and the last frame is the status request.
    EXPECT_EQ(static_cast<size_t>(std::count(frames.begin(), frames.end(), frames.front())),
              sim::kRequestLogFrames - 1);
    EXPECT_NE(frames.back(), frames.front());
}

// Unplugged before a command: its send fails on the hung-up line.
TEST_F(TesselConverter, UnpluggedConverterFailsTheSend) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    c.Unplug();
    EXPECT_EQ(Tessel_GetMasterStatus(kPort), 10000 + UART_ERR_WRITE);
    EXPECT_EQ(Tessel_CloseModule(kPort), 0);
    EXPECT_EQ(Tessel_ActiveModule(kPort), 10000 + UART_ERR_OPEN);
}

// Unplugged while the library waits for the reply: the receive fails, it does not time out.
TEST_F(TesselConverter, ConverterUnpluggedDuringTheWaitFailsTheReceive) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    // Three of the header's 6 bytes arrive, so the call stays in its first receive until the line
    // goes away.
    c.SetFaults({.truncateNextReplyTo = 3});  // the header never completes
    uint16_t result = 0;
    std::thread caller([&] { result = Tessel_GetMasterStatus(kPort); });
    // Unplugging before the request has been sent would fail the send instead, which is the case
    // of the previous test.
    EXPECT_TRUE(fieldbus::test::WaitFor([&] { return !c.TakeRequests().empty(); }));
    c.Unplug();
    caller.join();
    EXPECT_EQ(result, 10000 + UART_ERR_READ);
}

TEST_F(TesselConverter, ResetRestartsTheFirmwareWithoutAnAnswer) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    const uint8_t request[] = {1};
    // Leaves an explicit message service open in the firmware, so there is state that the restart
    // must wipe out.
    ASSERT_EQ(Tessel_SendExplicitMSG(kPort, 10, dnet::kGetAttributeSingle, 1, 1, 1, request), 0);
    const unsigned starts = c.FirmwareStarts();
    EXPECT_EQ(Tessel_ResetFirmware(kPort), 0);
    // The reset returns without waiting for a reply, so the test has to wait for the restart
    // before it asks about the service.
    ASSERT_TRUE(fieldbus::test::WaitFor([&] { return c.FirmwareStarts() == starts + 1; }));
    EXPECT_EQ(Tessel_IsExplicitMSGRespOK(kPort, 10), dnet::kErrNoService)
        << "the service did not survive the restart";
}

TEST_F(TesselConverter, DebugWindow) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    uint16_t count = 9;
    std::vector<uint16_t> values(TESSEL_DEBUG_WINDOW_WORDS);
    ASSERT_EQ(Tessel_GetFirmDebugWnd(kPort, &count, values.data()), 0);
    EXPECT_EQ(count, 0) << "off after the firmware started";
    c.SetDebugWord(2, 0xBEEF);
    ASSERT_EQ(Tessel_FirmDebugWndEnable(kPort, 3, 1), 0);
    ASSERT_EQ(Tessel_GetFirmDebugWnd(kPort, &count, values.data()), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(values[1], 50) << "the last command code";
    EXPECT_EQ(values[2], 0xBEEF);
    // Enabling a window that is already on is no error.
    EXPECT_EQ(Tessel_FirmDebugWndEnable(kPort, 3, 1), 0);
}

// --- firmware download --------------------------------------------------------------------------

constexpr char kNewName[TESSEL_FIRMWARE_NAME_SIZE] = {'D', 'N', 'E', 'T', '-', 'U',
                                                      'S', 'B', ' ', '2', '.', '1'};
constexpr uint16_t kBlock = 1024;

// Fills the image with a pattern that differs between blocks. i * 7 repeats every 256 bytes, and
// the added i >> 8 shifts each page: byte 0 is 0 but byte 256 is 1. Swapped or repeated blocks
// therefore change the image.
Bytes Image(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return image;
}

// Into the loader; the port stays open.
void EnterLoader(uint8_t port) {
    EXPECT_EQ(Tessel_Load_IntoDownloadMode(port), 0);
    EXPECT_EQ(Tessel_Load_InDownloadMode(port), 0);
}

// Sends the image in order and stops at the first refusal, returning its code. 5000 bytes make
// blocks 0 to 4: four of 1024 and a last one of 904. An empty image sends nothing and returns 0. A
// firstBlock other than 0 shifts the block numbers, which the sequence test uses.
uint16_t SendImage(uint8_t port, const Bytes& image, uint16_t firstBlock = 0) {
    uint16_t block = firstBlock;
    for (size_t at = 0; at < image.size(); at += kBlock, ++block) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(kBlock, image.size() - at));
        if (uint16_t r = Tessel_Load_SendFirmwareData(port, block, image.data() + at, n); r != 0)
            return r;
    }
    return 0;
}

TEST_F(TesselDownload, WholeImageInBlocksThenTheNewFirmwareRuns) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    EnterLoader(kPort);
    char name[TESSEL_FIRMWARE_NAME_SIZE] = {};
    uint8_t year, month, day, hour, minute, second;
    uint16_t crc = 0;
    uint32_t size = 0;
    ASSERT_EQ(Tessel_Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                          &crc, &size),
              0);
    EXPECT_EQ(std::string(name, sizeof name), "DNET-USB 1.0");
    EXPECT_EQ(year, 24);

    const Bytes image = Image(5000);
    const uint16_t imageCrc = Tessel_Load_CalculatedCRC(image.data(), 5000);
    EXPECT_EQ(imageCrc, sim::Crc16Xmodem(image.data(), image.size()));
    // The record has to go first: it gives the loader the size and CRC by which it judges the
    // blocks.
    ASSERT_EQ(Tessel_Load_SendFirmwareInfo(kPort, kNewName, 25, 1, 2, 3, 4, 5, imageCrc, 5000), 0);
    ASSERT_EQ(SendImage(kPort, image), 0);
    EXPECT_EQ(c.Downloads(), 1u);
    EXPECT_EQ(c.InstalledImage(), image);
    EXPECT_FALSE(c.InLoader());

    // The new firmware answers as a converter; its loader reports the new record.
    EXPECT_EQ(Tessel_CloseModule(kPort), 0);
    uint8_t count = 0;
    std::vector<uint8_t> ports(TESSEL_PORT_COUNT);
    EXPECT_EQ(Tessel_TotalTesselModule(&count, ports.data()), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Tessel_ActiveModule(kPort), 0);
    EnterLoader(kPort);
    ASSERT_EQ(Tessel_Load_GetFirmwareInfo(kPort, name, &year, &month, &day, &hour, &minute, &second,
                                          &crc, &size),
              0);
    EXPECT_EQ(std::string(name, sizeof name), "DNET-USB 2.1");
    EXPECT_EQ(crc, imageCrc);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(second, 5);
}

TEST_F(TesselDownload, LoaderRefusesBadImages) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    EnterLoader(kPort);
    const Bytes image = Image(3000);
    const uint16_t good = Tessel_Load_CalculatedCRC(image.data(), 3000);
    const uint8_t one[] = {1};
    EXPECT_EQ(Tessel_Load_SendFirmwareData(kPort, 0, one, 1), sim::kLoaderErrNoInfo);

    // Flipping one bit of the CRC leaves the order and size of the blocks right, so only the CRC
    // check can refuse the image.
    ASSERT_EQ(Tessel_Load_SendFirmwareInfo(kPort, kNewName, 25, 1, 1, 0, 0, 0, good ^ 1, 3000), 0);
    EXPECT_EQ(SendImage(kPort, image), sim::kLoaderErrCrc);
    EXPECT_TRUE(c.InLoader());
    EXPECT_EQ(c.Downloads(), 0u);

    // A new record starts the download over after a failed one. Here the blocks begin at number 1.
    ASSERT_EQ(Tessel_Load_SendFirmwareInfo(kPort, kNewName, 25, 1, 1, 0, 0, 0, good, 3000), 0);
    EXPECT_EQ(SendImage(kPort, image, 1), sim::kLoaderErrSequence);
    // The record announces 2000 bytes: the first block of 1024 fits, the second would bring the
    // total to 2048.
    ASSERT_EQ(Tessel_Load_SendFirmwareInfo(kPort, kNewName, 25, 1, 1, 0, 0, 0, good, 2000), 0);
    EXPECT_EQ(SendImage(kPort, image), sim::kLoaderErrSize);
    EXPECT_TRUE(c.InLoader());
    EXPECT_EQ(Tessel_GetFirmwareVersion(kPort), kTimeoutResult) << "the loader ignores commands";
}

// --- trace --------------------------------------------------------------------------------------

TEST_F(TesselTrace, FilterOnWritesTheExchangeAndSuccessLines) {
    PlugAndOpen(kPort);
    ClearTrace();
    ASSERT_EQ(Tessel_SetMasterMACID(kPort, 5), 0);
    std::vector<std::string> lines = TraceLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "SendBuf[1]:2 , [2]:0");
    // The text up to the closing bracket holds a time that varies, so the comparison starts there.
    // '@' is shown as 64, while '!' appears as the character.
    EXPECT_EQ(lines[2].substr(lines[2].find(')')), ") [0]:64  [1]:2  [2]:0  [3]:!  [4]:0  [5]:0");
    EXPECT_EQ(lines[3], "No Param Data!");
    EXPECT_EQ(lines[5], "Tessel_SetMasterMACID OK!");
}

TEST_F(TesselTrace, FilterOffLeavesOnlyErrorLines) {
    sim::UsbConverter& c = PlugAndOpen(kPort);
    // A change to this variable takes effect while the test runs, as its second setting shows.
    setenv("FIELDBUS_TRACE_MSGIDS", "0-5,7-255", 1);  // all but RemoveIOConnection's 6
    ClearTrace();
    // The failed command is the one filtered out, so its exchange lines are missing but its error
    // line is written, with the firmware's code 7.
    EXPECT_EQ(Tessel_RemoveIOConnection(kPort, 10, dnet::kPolled), dnet::kErrDeviceUnknown);
    EXPECT_THAT(TraceLines(), ElementsAre("Tessel_RemoveIOConnection Error!(7)"));

    setenv("FIELDBUS_TRACE_MSGIDS", "none", 1);
    ClearTrace();
    EXPECT_EQ(Tessel_SetMasterMACID(kPort, 5), 0);
    c.SetFaults({.silent = true});
    // Even with no ID enabled, a failed stage writes its line ahead of the operation's; 10007 is
    // 10000 plus the receive time-out. The successful command before it leaves no line.
    EXPECT_EQ(Tessel_StartAllDevice(kPort), kTimeoutResult);
    EXPECT_THAT(TraceLines(), ElementsAre("MSGID:13 , Receive Header Error(7)",
                                          "Tessel_StartAllDevice Error!(10007)"));
}

}  // namespace
}  // namespace tessel_test
