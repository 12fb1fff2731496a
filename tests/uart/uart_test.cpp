// libUART.so over pseudo-terminals: opening and its refusals, exact-count receives across pieces
// and on time-out, line receives that leave the next line waiting, sends, an unplugged line.
#include "platform/uart.h"

#include <gmock/gmock.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "sim/canopen/pty_converter.h"
#include "sim/pty/pty_line.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;

// The tests call the library's C functions on one end of a pseudo-terminal while the fixture plays
// the device on the other. SetUp leaves the port open, so a test that needs a closed port closes
// it first. DeviceWrites and DeviceReads move bytes on the device side, and AwaitWaiting settles
// the input queue before a test relies on an exact count. The checks cover the returned code, the
// bytes delivered and the bytes still queued.
constexpr uint8_t kPort = 9;

// COM9 is a pty whose other end the test writes and reads.
struct UartLibrary : ::testing::Test {
    // The line has to exist before Open_Com, which fails on a port with nothing behind it, as the
    // COM10 case shows.
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        std::string error;
        ASSERT_TRUE(line.Open(kPort, &error)) << error;
        ASSERT_EQ(Open_Com(kPort, 921600, 8, UART_PARITY_NONE, 1), UART_OK);
    }
    // The result is ignored because a test may end with the port already closed.
    void TearDown() override { Close_Com(kPort); }
    void DeviceWrites(const std::string& text) {
        // A short write fails too. A fatal assertion leaves only this helper, and the calling test
        // carries on.
        ASSERT_EQ(write(line.MasterFd(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }
    // Waits until the library sees `n` bytes waiting (bounded).
    void AwaitWaiting(uint32_t n) {
        // The loop stops at n or more, so the equality below also catches surplus bytes.
        for (int i = 0; i < 1000 && DataSizeInCom(kPort) < n; ++i) usleep(1000);
        ASSERT_EQ(DataSizeInCom(kPort), n);
    }
    Bytes DeviceReads(size_t n) {
        Bytes got;
        uint8_t buffer[256];
        // Gives up after 200 polls of 10 ms and returns what came, leaving the caller's comparison
        // to fail.
        for (int i = 0; i < 200 && got.size() < n; ++i) {
            pollfd p{line.MasterFd(), POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t r = read(line.MasterFd(), buffer, sizeof buffer);
            if (r > 0) got.insert(got.end(), buffer, buffer + r);
        }
        return got;
    }

    // Declared before the line so that it is destroyed after it.
    fieldbus::sim::canopen::ComPatternFolder folder;
    fieldbus::sim::PtyLine line;
};

TEST_F(UartLibrary, OpeningAndItsRefusals) {
    EXPECT_EQ(Open_Com(kPort, 921600, 8, 0, 1), UART_ERR_ALREADY_OPEN);
    EXPECT_EQ(Open_Com(0, 921600, 8, 0, 1), UART_ERR_INVALID_PORT);
    EXPECT_EQ(Open_Com(10, 921600, 8, 0, 1), UART_ERR_OPEN) << "nothing at COM10";
    struct Line {
        uint32_t baud;
        uint8_t dataBits, parity, stopBits;
    };
    // With the port still open, the refusal would be UART_ERR_ALREADY_OPEN and the settings would
    // go untested.
    ASSERT_EQ(Close_Com(kPort), UART_OK);
    // Each entry spoils one field of the valid 921600, 8, 0, 1.
    for (Line bad : {Line{921600, 9, 0, 1}, Line{921600, 8, 3, 1}, Line{921600, 8, 0, 3},
                     Line{12345, 8, 0, 1}})
        EXPECT_EQ(Open_Com(kPort, bad.baud, bad.dataBits, bad.parity, bad.stopBits),
                  UART_ERR_SETTINGS);
    for (Line good : {Line{115200, 8, UART_PARITY_EVEN, 0}, Line{9600, 7, UART_PARITY_ODD, 2}}) {
        EXPECT_EQ(Open_Com(kPort, good.baud, good.dataBits, good.parity, good.stopBits), UART_OK);
        EXPECT_EQ(Close_Com(kPort), UART_OK);
    }
    uint8_t b[4];
    EXPECT_EQ(Close_Com(kPort), UART_ERR_NOT_OPEN);
    EXPECT_EQ(Close_Com(0), UART_ERR_INVALID_PORT);
    EXPECT_EQ(Send_Binary(kPort, b, 4), UART_ERR_NOT_OPEN);
    EXPECT_EQ(Receive_Binary(kPort, b, 10, 4, nullptr), UART_ERR_NOT_OPEN);
    // This call returns a count and not a status, so a closed port looks like an empty one.
    EXPECT_EQ(DataSizeInCom(kPort), 0u);
    // Reopened so that the null buffer is the reason for the refusal.
    EXPECT_EQ(Open_Com(kPort, 921600, 8, 0, 1), UART_OK);
    EXPECT_EQ(Receive_Binary(kPort, nullptr, 10, 4, nullptr), UART_ERR_ARGUMENT);
}

TEST_F(UartLibrary, ReceiveBinaryCollectsExactlyTheCountAcrossPieces) {
    std::thread device([this] {
        DeviceWrites("abc");
        usleep(50000);
        DeviceWrites("defgh");
    });
    // Six bytes need both pieces: "abc" and then "def" from the second, which leaves "gh" queued.
    uint8_t buffer[8] = {};
    // Starts above the limit checked below, so the check passes only if the call stored a time.
    uint16_t elapsed = 0xFFFF;
    EXPECT_EQ(Receive_Binary(kPort, buffer, 5000, 6, &elapsed), UART_OK);
    device.join();
    EXPECT_EQ(std::string(buffer, buffer + 6), "abcdef");
    EXPECT_LT(elapsed, 5000);
    AwaitWaiting(2);
    EXPECT_EQ(Receive_Binary(kPort, buffer, 0, 2, nullptr), UART_OK) << "waiting bytes, no wait";
    EXPECT_EQ(std::string(buffer, buffer + 2), "gh");
}

TEST_F(UartLibrary, ReceiveBinaryTimesOutWithWhatArrived) {
    DeviceWrites("xy");
    uint8_t buffer[4] = {};
    uint16_t elapsed = 0;
    EXPECT_EQ(Receive_Binary(kPort, buffer, 100, 4, &elapsed), UART_ERR_TIMEOUT);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[1], 'y');
    EXPECT_GE(elapsed, 100);
}

TEST_F(UartLibrary, ReceiveLineTakesOneLineAndLeavesTheNext) {
    DeviceWrites("t1238\rS83\r\a");
    // All 6 + 4 + 1 bytes must be queued first, or the remainder of 5 checked below would depend
    // on timing.
    AwaitWaiting(11);
    char text[UART_LINE_CAPACITY];
    uint32_t received = 0;
    EXPECT_EQ(Receive_Line(kPort, text, 500, 0, &received), UART_OK);
    EXPECT_STREQ(text, "t1238\r");
    EXPECT_EQ(received, 6u);
    EXPECT_EQ(DataSizeInCom(kPort), 5u);
    EXPECT_EQ(Receive_Line(kPort, text, 500, 0, &received), UART_OK);
    EXPECT_STREQ(text, "S83\r");
    EXPECT_EQ(Receive_Line(kPort, text, 500, 0, &received), UART_OK);
    EXPECT_STREQ(text, "\a") << "an error answer ends a line too";

    DeviceWrites("toolong\r");
    char small[4];
    // Four bytes hold three characters and the terminator. The rest of the line stays queued for
    // the next call.
    EXPECT_EQ(Receive_Line(kPort, small, 500, sizeof small, &received), UART_ERR_LINE_TOO_LONG);
    EXPECT_STREQ(small, "too");
    EXPECT_EQ(Receive_Line(kPort, text, 500, 0, &received), UART_OK);
    EXPECT_STREQ(text, "long\r");

    DeviceWrites("part");
    EXPECT_EQ(Receive_Line(kPort, text, 50, 0, &received), UART_ERR_TIMEOUT);
    EXPECT_STREQ(text, "part");
}

TEST_F(UartLibrary, SendReachesTheDeviceAndAnUnpluggedLineFailsTheRead) {
    const uint8_t frame[] = {'@', 22, 0, '!', 0, 0};
    EXPECT_EQ(Send_Binary(kPort, frame, sizeof frame), UART_OK);
    EXPECT_THAT(DeviceReads(6), ElementsAre('@', 22, 0, '!', 0, 0));
    EXPECT_EQ(Send_Binary(kPort, frame, 0), UART_OK);
    // Closing the device end must surface as a read error and not as a time-out.
    line.Close();
    uint8_t buffer[4];
    EXPECT_EQ(Receive_Binary(kPort, buffer, 1000, 4, nullptr), UART_ERR_READ);
    EXPECT_EQ(Close_Com(kPort), UART_OK);
    EXPECT_EQ(Open_Com(kPort, 921600, 8, 0, 1), UART_ERR_OPEN);
}

}  // namespace
