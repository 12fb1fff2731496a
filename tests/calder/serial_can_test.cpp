// libCalder.so with the serial CAN converters ("Lorca", "BrevikD", "Tamsin") emulated behind
// pseudo-terminals: the line-speed search, and raw CAN frames both ways as ASCII lines.
#include <memory>

#include "platform/uart.h"
#include "sim/serial_can/serial_can_converter.h"
#include "tests/calder/calder_world.h"
#include "tests/support/wait_for.h"

namespace calder_test {
namespace {

namespace serialcan = fieldbus::sim::serialcan;
using fieldbus::sim::can::Frame;
using fieldbus::test::WaitFor;

struct SerialCanTest : CalderWorld {
    serialcan::SerialCanConverter& Plug(unsigned port, uint32_t lineSpeed = 0) {
        serialcan::ConverterOptions options;
        options.portNumber = port;
        options.lineSpeed = lineSpeed;
        converters.push_back(std::make_unique<serialcan::SerialCanConverter>(options));
        std::string error;
        EXPECT_TRUE(converters.back()->Start(&error)) << error;
        return *converters.back();
    }
    static Frame FromBus(uint32_t id, std::vector<uint8_t> data, uint8_t format = 0) {
        Frame f;
        f.id = id;
        f.idFormat = format;
        f.length = static_cast<uint8_t>(data.size());
        std::copy(data.begin(), data.end(), f.data.begin());
        return f;
    }
    std::vector<std::unique_ptr<serialcan::SerialCanConverter>> converters;
};

TEST_F(SerialCanTest, LorcaFindsTheOneLineSpeedItsConverterAnswersAt) {
    auto& converter = Plug(5, 38400);
    const auto result = ReadOne("Lorca:5", "0:0:0:0");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(converter.HostLineSpeed(), 38400u);
    // Three speeds were tried before, each with both checks; only the last pair was heard.
    const auto lines = converter.TakeHostLines();
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], "S\r");
        EXPECT_EQ(lines[i + 1], "S83\r");
    }
    EXPECT_EQ(result.values[0].text, "");  // nothing waits: an empty text

    // Frames both ways at the speed found.
    converter.Bus()->Produce(FromBus(0x7E5, {0x01, 0x02, 0x03}));
    ASSERT_TRUE(WaitFor([&] { return DataSizeInCom(5) >= 12; }));
    EXPECT_EQ(ReadOne("Lorca:5", "0:0:0:0").values[0].text, "7E5_0_3_0_00030201_00000000_0_0");
    ASSERT_TRUE(runtime.WriteText("Lorca:5", "0:7E4:0:1:0", "5A").ok);
    std::vector<Frame> sent;
    ASSERT_TRUE(WaitFor([&] {
        sent = converter.Bus()->TakeTransmitted();
        return !sent.empty();
    }));
    EXPECT_EQ(sent[0], FromBus(0x7E4, {0x5A}));
}

TEST_F(SerialCanTest, LorcaWithoutAConverterAnsweringFailsWith1AndStaysClosed) {
    auto& converter = Plug(6, 300);  // a speed the search never tries
    const auto result = ReadOne("Lorca:6", "0:0:0:0");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, 1);
    EXPECT_EQ(converter.TakeHostLines().size(), 16u);  // S and S83 at each of the eight speeds
}

TEST_F(SerialCanTest, FramesFromTheBusReadAsTextsAndTheirFieldsStayInTheAddress) {
    auto& converter = Plug(7);
    ASSERT_TRUE(ReadOne("Tamsin:7", "0:0:0:0").ok);  // opens the port
    converter.Bus()->Produce(FromBus(0x123, {0xAA, 0xBB}));
    Frame remote = FromBus(0x1ABCDEF0, {}, 1);
    remote.remote = 1;
    remote.length = 3;
    converter.Bus()->Produce(remote);
    // Both lines ("t1232AABB\r", "E1ABCDEF03\r") have reached the host's side of the line.
    ASSERT_TRUE(WaitFor([&] { return DataSizeInCom(7) >= 21; }));
    const auto result = runtime.ReadGroup("Tamsin:7", {"0:0:0:0", "0:0:0:0", "0:0:0:0"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].text, "123_0_2_0_0000BBAA_00000000_0_0");
    EXPECT_EQ(result.values[1].text, "1ABCDEF0_1_3_1_00000000_00000000_0_0");
    EXPECT_EQ(result.values[2].text, "");

    // A write with the address left out goes with the fields of the frame read last.
    converter.Bus()->Produce(remote);
    ASSERT_TRUE(WaitFor([&] { return DataSizeInCom(7) >= 11; }));
    ASSERT_EQ(ReadOne("Tamsin:7", "0:0:0:0").values[0].text,
              "1ABCDEF0_1_3_1_00000000_00000000_0_0");
    converter.TakeHostLines();
    ASSERT_TRUE(runtime.WriteText("Tamsin:7", "", "0102").ok);
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor([&] {
        lines = converter.TakeHostLines();
        return !lines.empty();
    }));
    // F2 to F4 are the received frame's; F5 (absent) is 0: a data frame of three bytes.
    EXPECT_EQ(lines, std::vector<std::string>{"e1ABCDEF03020100\r"});
}

TEST_F(SerialCanTest, WrittenTextsGoOutAsFrameLinesLowestByteFirst) {
    auto& converter = Plug(8);
    struct Case {
        const char* address;
        const char* text;
        const char* line;
        uint32_t id;
        uint8_t length;
    } cases[] = {
        {"0:123:0:4:0", "11223344", "t123444332211\r", 0x123, 4},
        {"0:1ABCDEF0:1:6:0", "11223344_5566", "e1ABCDEF06443322116655\r", 0x1ABCDEF0, 6},
        {"0:7FF:0:2:1", "FFFF", "T7FF2\r", 0x7FF, 2},
        {"0:5:0:0:0", "", "t0050\r", 0x5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto w = runtime.WriteText("Tamsin:8", c.address, c.text);
        ASSERT_TRUE(w.ok) << w.error;
        std::vector<std::string> lines;
        ASSERT_TRUE(WaitFor([&] {
            auto more = converter.TakeHostLines();
            lines.insert(lines.end(), more.begin(), more.end());
            return !lines.empty();
        }));
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        std::vector<Frame> sent;
        ASSERT_TRUE(WaitFor([&] {
            sent = converter.Bus()->TakeTransmitted();
            return !sent.empty();
        }));
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].length, c.length);
    }
    EXPECT_EQ(runtime.WriteText("Tamsin:8", "0:5:2:1:0", "00").error, CALDER_ERR_ADDRESS);
    EXPECT_EQ(runtime.WriteText("Tamsin:8", "0:5:0:9:0", "00").error, CALDER_ERR_ADDRESS);
}

TEST_F(SerialCanTest, FramesGoBothWaysOnAnEchoingBusThroughTheEthernetConverter) {
    auto& converter = Plug(9);
    converter.Bus()->SetEcho(true);
    converter.Bus()->Answer(0x600 + 5, 0, FromBus(0x580 + 5, {0x43, 0x18, 0x10, 0x01}));
    ASSERT_TRUE(runtime.WriteText("BrevikD:9", "0:605:0:4:0", "01101840").ok);
    // The echo of the request, then the answer.
    ASSERT_TRUE(WaitFor([&] { return DataSizeInCom(9) >= 2 * 14; }));
    const auto result = runtime.ReadGroup("BrevikD:9", {"0:0:0:0", "0:0:0:0"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].text, "605_0_4_0_01101840_00000000_0_0");
    EXPECT_EQ(result.values[1].text, "585_0_4_0_01101843_00000000_0_0");
}

TEST_F(SerialCanTest, AReceiveThatTimesOutFailsItsItemAndKeepsTheOnesBefore) {
    auto& converter = Plug(10);
    ASSERT_TRUE(ReadOne("Tamsin:10", "0:0:0:0").ok);
    converter.Bus()->Produce(FromBus(0x100, {1}));
    converter.Bus()->Produce(FromBus(0x101, {2}));
    converter.InjectToHost("t10");  // a line that never ends
    ASSERT_TRUE(WaitFor([&] { return DataSizeInCom(10) >= 2 * 8 + 3; }));
    const auto result =
        runtime.ReadGroup("Tamsin:10", {"0:0:0:0", "0:0:0:0", "0:0:0:0", "0:0:0:0"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, UART_ERR_TIMEOUT);
    EXPECT_EQ(result.finishError, 0);
    EXPECT_EQ(result.values[0].text, "100_0_1_0_00000001_00000000_0_0");
    EXPECT_EQ(result.values[1].text, "101_0_1_0_00000002_00000000_0_0");
    EXPECT_EQ(result.values[2].text, "");
    EXPECT_EQ(result.values[3].text, "");
}

}  // namespace
}  // namespace calder_test
