// libUART.so's bad-argument sweep: every export with port 0, a port not open, settings out of
// range, null buffers and empty counts, on COM 9 (a pseudo-terminal) before Open_Com, while it
// is open and after Close_Com. After every row nothing may have been written to the line.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/uart.h"
#include "sim/canopen/pty_converter.h"
#include "sim/pty/pty_line.h"
#include "tests/sweep/export_list.h"

namespace {

constexpr uint8_t kPort = 9;
constexpr uint8_t kNoDevice = 10;
constexpr uint32_t kBaud = 921600;

struct Outputs {
    uint8_t bytes[512] = {};
    char line[512] = {};
    uint16_t elapsed = 0;
    uint32_t received = 0;
};

struct Row {
    const char* name;
    std::function<uint32_t(Outputs&)> call;
    uint32_t expected;
};

#define UART_CALL(expression) [](Outputs& o [[maybe_unused]]) -> uint32_t { return expression; }

// Rows for a port that is not open (before Open_Com and after Close_Com), and for port 0.
const std::vector<Row> kClosedRows = {
    {"Close_Com of a port not open", UART_CALL(Close_Com(kPort)), UART_ERR_NOT_OPEN},
    {"Send_Binary on a port not open", UART_CALL(Send_Binary(kPort, o.bytes, 4)),
     UART_ERR_NOT_OPEN},
    {"Receive_Binary on a port not open",
     UART_CALL(Receive_Binary(kPort, o.bytes, 10, 4, &o.elapsed)), UART_ERR_NOT_OPEN},
    {"Receive_Line on a port not open",
     UART_CALL(Receive_Line(kPort, o.line, 10, sizeof o.line, &o.received)), UART_ERR_NOT_OPEN},
    {"DataSizeInCom of a port not open", UART_CALL(DataSizeInCom(kPort)), 0},
    {"Open_Com of port 0", UART_CALL(Open_Com(0, kBaud, 8, UART_PARITY_NONE, 1)),
     UART_ERR_INVALID_PORT},
    {"Close_Com of port 0", UART_CALL(Close_Com(0)), UART_ERR_INVALID_PORT},
    {"Send_Binary on port 0", UART_CALL(Send_Binary(0, o.bytes, 4)), UART_ERR_INVALID_PORT},
    {"Receive_Binary on port 0", UART_CALL(Receive_Binary(0, o.bytes, 10, 4, &o.elapsed)),
     UART_ERR_INVALID_PORT},
    {"Receive_Line on port 0", UART_CALL(Receive_Line(0, o.line, 10, sizeof o.line, nullptr)),
     UART_ERR_INVALID_PORT},
    {"DataSizeInCom of port 0", UART_CALL(DataSizeInCom(0)), 0},
    {"Open_Com of a port without a device",
     UART_CALL(Open_Com(kNoDevice, kBaud, 8, UART_PARITY_NONE, 1)), UART_ERR_OPEN},
    {"Open_Com of port 255 without a device",
     UART_CALL(Open_Com(255, kBaud, 8, UART_PARITY_NONE, 1)), UART_ERR_OPEN},
    {"Open_Com with 4 data bits", UART_CALL(Open_Com(kPort, kBaud, 4, UART_PARITY_NONE, 1)),
     UART_ERR_SETTINGS},
    {"Open_Com with 9 data bits", UART_CALL(Open_Com(kPort, kBaud, 9, UART_PARITY_NONE, 1)),
     UART_ERR_SETTINGS},
    {"Open_Com with parity code 3", UART_CALL(Open_Com(kPort, kBaud, 8, 3, 1)), UART_ERR_SETTINGS},
    {"Open_Com with stop-bit code 3", UART_CALL(Open_Com(kPort, kBaud, 8, UART_PARITY_NONE, 3)),
     UART_ERR_SETTINGS},
    {"Open_Com at 0 bit/s", UART_CALL(Open_Com(kPort, 0, 8, UART_PARITY_NONE, 1)),
     UART_ERR_SETTINGS},
    {"Open_Com at 12345 bit/s", UART_CALL(Open_Com(kPort, 12345, 8, UART_PARITY_NONE, 1)),
     UART_ERR_SETTINGS},
    {"a refused Open_Com leaves the port closed", UART_CALL(Close_Com(kPort)), UART_ERR_NOT_OPEN},
};

// Rows for the open port.
const std::vector<Row> kOpenRows = {
    {"Open_Com of an open port", UART_CALL(Open_Com(kPort, kBaud, 8, UART_PARITY_NONE, 1)),
     UART_ERR_ALREADY_OPEN},
    {"Send_Binary without data", UART_CALL(Send_Binary(kPort, nullptr, 4)), UART_ERR_ARGUMENT},
    {"Send_Binary of no bytes needs no data", UART_CALL(Send_Binary(kPort, nullptr, 0)), UART_OK},
    {"Receive_Binary without a buffer",
     UART_CALL(Receive_Binary(kPort, nullptr, 10, 4, &o.elapsed)), UART_ERR_ARGUMENT},
    {"Receive_Binary of no bytes needs no buffer",
     UART_CALL(Receive_Binary(kPort, nullptr, 10, 0, nullptr)), UART_OK},
    {"Receive_Binary without elapsedMs, nothing waiting",
     UART_CALL(Receive_Binary(kPort, o.bytes, 0, 4, nullptr)), UART_ERR_TIMEOUT},
    {"Receive_Line without a buffer", UART_CALL(Receive_Line(kPort, nullptr, 10, 64, nullptr)),
     UART_ERR_ARGUMENT},
    {"Receive_Line into a one-byte buffer (no character fits)",
     UART_CALL(Receive_Line(kPort, o.line, 10, 1, &o.received)), UART_ERR_LINE_TOO_LONG},
    {"Receive_Line without received, nothing waiting",
     UART_CALL(Receive_Line(kPort, o.line, 0, sizeof o.line, nullptr)), UART_ERR_TIMEOUT},
    {"DataSizeInCom with nothing waiting", UART_CALL(DataSizeInCom(kPort)), 0},
};

struct UartSweep : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        std::string error;
        ASSERT_TRUE(line.Open(kPort, &error)) << error;
    }
    void TearDown() override { Close_Com(kPort); }

    // Every write of the library lands in the pty at once: after a call, nothing may wait on
    // the device's side.
    bool NothingWritten() {
        pollfd p{line.MasterFd(), POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
    void Run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            Outputs out;
            EXPECT_EQ(row.call(out), row.expected) << row.name;
            EXPECT_TRUE(NothingWritten()) << row.name << " wrote to the line";
        }
    }

    fieldbus::sim::canopen::ComPatternFolder folder;
    fieldbus::sim::PtyLine line;
};

TEST_F(UartSweep, BeforeOpenCom) {
    Run(kClosedRows);
}

TEST_F(UartSweep, WhileOpen) {
    ASSERT_EQ(Open_Com(kPort, kBaud, 8, UART_PARITY_NONE, 1), UART_OK);
    Run(kOpenRows);
    // The one-byte line buffer still holds its terminating zero.
    char text[1] = {'x'};
    uint32_t received = 99;
    EXPECT_EQ(Receive_Line(kPort, text, 0, 1, &received), UART_ERR_LINE_TOO_LONG);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(received, 0u);
}

// Every export of the library's .def file is the subject of at least one row.
TEST(UartSweepTable, EveryExportHasARow) {
    std::vector<std::string> names;
    for (const std::vector<Row>* phase : {&kClosedRows, &kOpenRows})
        for (const Row& row : *phase) names.push_back(row.name);
    EXPECT_TRUE(sweep::CoversTheDeliverablesExports(names));
}

TEST_F(UartSweep, AfterCloseCom) {
    ASSERT_EQ(Open_Com(kPort, kBaud, 8, UART_PARITY_NONE, 1), UART_OK);
    ASSERT_EQ(Close_Com(kPort), UART_OK);
    Run(kClosedRows);
}

}  // namespace
