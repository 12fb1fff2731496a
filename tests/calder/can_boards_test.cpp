// libCalder.so with the CAN boards of the stand-in libraries: the PCI boards of libVantor.so and
// of the board driver libKestrel.so, and the interfaces of libBrisa_CAN.so. Frames go both ways
// between the runtime's texts and the boards' simulated buses.
#include <memory>

#include "platform/vantor.h"
#include "sim/brisa_can/brisa_can_control.h"
#include "sim/kestrel/can_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "sim/vantor/vantor_control.h"
#include "tests/calder/calder_world.h"

namespace calder_test {
namespace {

namespace vantor = fieldbus::sim::vantor;
namespace brisa = fieldbus::sim::brisa;
namespace kestrel = fieldbus::sim::kestrel;
using fieldbus::sim::can::Frame;

// The length comes from the data, so a remote frame, which carries no bytes, gets its length from
// that many zeros: {0, 0} means length 2. Callers keep data to the eight bytes a CAN frame can
// hold; the copy doesn't check.
Frame MakeFrame(uint32_t id, std::vector<uint8_t> data, uint8_t format = 0, uint8_t remote = 0) {
    Frame f;
    f.id = id;
    f.idFormat = format;
    f.remote = remote;
    f.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data.begin());
    return f;
}

using CanBoardsTest = CalderWorld;

TEST_F(CanBoardsTest, TheSpecimenHeaderSetsUpAFourPortBoard) {
    vantor::InsertBoard(1, 4);
    // Parameters and filters go by port position, and a skipped port still uses up its place. The
    // parameters are 4, 0, raw 031C and 125f for ports 1 to 4; the filter 100h0Fh belongs to
    // skipped port 2, so port 3 gets the accept-all default.
    const auto result = ReadOne("Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh_100h0Fh", "1:0:0");
    ASSERT_TRUE(result.ok) << result.error;
    // The order matters: a port is reset and cleared before it is configured and started, and the
    // board is enabled after its last port.
    EXPECT_EQ(
        vantor::TakeCalls(),
        (std::vector<std::string>{
            "OpenBoard 1", "ResetPort 1 1", "ClearPort 1 1", "ConfigurePort 1 1", "StartPort 1 1",
            "ResetPort 1 3", "ClearPort 1 3", "ConfigurePort 1 3", "StartPort 1 3", "ResetPort 1 4",
            "ClearPort 1 4", "ConfigurePort 1 4", "StartPort 1 4", "EnableBoard 1"}));
    EXPECT_TRUE(vantor::IsEnabled(1));
    // Record layout: four bytes of acceptance code and four of mask, both low byte first, then the
    // bit-rate index and two register bytes. Port 3 below has index 0, because its raw 031Ch fills
    // the registers as 0x03, 0x1C.
    EXPECT_EQ(vantor::StateOf(1, 1).record,
              (std::array<uint8_t, 11>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0}));
    EXPECT_FALSE(vantor::StateOf(1, 2).started);
    EXPECT_EQ(vantor::StateOf(1, 3).record,
              (std::array<uint8_t, 11>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x03, 0x1C}));

    // Port 1 accepts every frame; port 2 was skipped (parameter 0), so it never runs.
    vantor::Port(1, 1).Bus()->Produce(MakeFrame(0x7FF, {9}));
    // The board is open by now, so the header needs no parameters. The first item takes port 1's
    // one frame; the second finds nothing waiting and gives an empty text, which is no error.
    const auto frames = runtime.ReadGroup("Vantor4:1", {"1:0:0", "1:0:0", "3:0:0"});
    ASSERT_TRUE(frames.ok) << frames.error;
    EXPECT_EQ(frames.values[0].text, "7FF_0_1_0_00000009_00000000_1_0");
    EXPECT_EQ(frames.values[1].text, "");
    EXPECT_EQ(frames.values[2].text, "");

    // Data texts are hex numbers with the first frame byte at the right, so "3412" goes out as
    // 0x12, 0x34.
    ASSERT_TRUE(runtime.WriteText("Vantor4:1", "3:100:0:2:0", "3412").ok);
    EXPECT_EQ(vantor::Port(1, 3).Bus()->TakeTransmitted(),
              (std::vector<Frame>{MakeFrame(0x100, {0x12, 0x34})}));

    // TearDown closes the runtime again, so a second Close must do no harm.
    runtime.Close();
    EXPECT_FALSE(vantor::IsOpen(1));
}

TEST_F(CanBoardsTest, VantorFramesGoBothWaysThroughAnAnsweringBus) {
    vantor::InsertBoard(0, 2);
    auto bus = vantor::Port(0, 2).Bus();
    bus->Answer(0x601, 0, MakeFrame(0x581, {0x4B, 0x00, 0x10, 0x00, 0x34, 0x12}));
    // The clock is set before the write because the answer is stamped when it is produced; 1234
    // returns as the last field of the text.
    bus->SetTimeMs(1234);
    ASSERT_TRUE(runtime.WriteText("Vantor2:0:6_6", "2:601:0:4:0", "00100040").ok);
    EXPECT_EQ(bus->TakeTransmitted()[0], MakeFrame(0x601, {0x40, 0x00, 0x10, 0x00}));
    const auto result = ReadOne("Vantor2:0", "2:0:0");
    ASSERT_TRUE(result.ok) << result.error;
    // Six data bytes fill two words: 4B 00 10 00 reads 0010004B, and the remaining 34 12 is padded
    // to 00001234.
    EXPECT_EQ(result.values[0].text, "581_0_6_0_0010004B_00001234_1_1234");

    // 29-bit remote frames, written and produced.
    ASSERT_TRUE(runtime.WriteText("Vantor2:0", "1:1ABCDEF0:1:2:1", "").ok);
    EXPECT_EQ(vantor::Port(0, 1).Bus()->TakeTransmitted()[0], MakeFrame(0x1ABCDEF0, {0, 0}, 1, 1));
    // Port 3 doesn't exist on a two-port board, and the item fails with the board library's own
    // code.
    EXPECT_EQ(runtime.WriteText("Vantor2:0", "3:1:0:1:0", "00").error, VANTOR_ERR_PORT);
}

TEST_F(CanBoardsTest, VantorPortFiltersComeFromTheHeader) {
    vantor::InsertBoard(2, 2);
    ASSERT_TRUE(ReadOne("Vantor2:2:5_5:0h7FFh_100h0Fh", "1:0:0").ok);
    auto& port2 = vantor::Port(2, 2);
    port2.Bus()->Produce(MakeFrame(0x200, {1}));
    // Mask bits that are set are ignored in the comparison. 0x10A differs from code 0x100 by 0x0A,
    // inside mask 0x0F, and passes; 0x200 differs by 0x300 and is dropped. The empty second text
    // below confirms that.
    port2.Bus()->Produce(MakeFrame(0x10A, {2}));
    const auto result = runtime.ReadGroup("Vantor2:2", {"2:0:0", "2:0:0"});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.values[0].text, "10A_0_1_0_00000002_00000000_1_0");
    EXPECT_EQ(result.values[1].text, "");
}

TEST_F(CanBoardsTest, KestrelCanBoardFramesGoBothWays) {
    auto board = std::make_shared<kestrel::CanPciBoard>(1, 3);
    kestrel::InsertBoard(4, board);
    auto bus = board->Port(1).Bus();
    bus->SetEcho(true);
    ASSERT_TRUE(runtime.WriteText("Kestrel:4:7:0h7FFh", "1:123:0:3:0", "112233").ok);
    // Mask 7FFh is stored low byte first as FF 07 00 00, followed by bit-rate index 7.
    EXPECT_EQ(board->Record(1), (std::array<uint8_t, 11>{0, 0, 0, 0, 0xFF, 0x07, 0, 0, 7, 0, 0}));
    EXPECT_EQ(bus->TakeTransmitted()[0], MakeFrame(0x123, {0x33, 0x22, 0x11}));
    bus->Produce(MakeFrame(0x1ABCDEF0, {0xAA}, 1));  // 29 bits: outside the filter
    const auto result = runtime.ReadGroup("Kestrel:4", {"1:0:0", "1:0:0"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].text, "123_0_3_0_00112233_00000000_1_0");  // the echo
    EXPECT_EQ(result.values[1].text, "");
    runtime.Close();
    EXPECT_FALSE(kestrel::IsOpen(4));
}

TEST_F(CanBoardsTest, KestrelWithoutABoardFailsWithTheDriversCode) {
    // No board is inserted at 9, so the open fails and the library's code reaches the runtime
    // unchanged.
    const auto result = ReadOne("Kestrel:9:4", "1:0:0");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, KESTREL_NO_BOARD);
}

TEST_F(CanBoardsTest, BrisaInterfacesOpenAtTheirBitRatesAndCarryFrames) {
    brisa::InsertInterface(2, 2);
    brisa::Port(2, 2).Bus()->SetEcho(true);
    brisa::Port(2, 1).Bus()->SetTimeMs(77);
    // Index 6 gives 500000 bit/s for port 1, and 62.5f is a rate in kbit/s, 62500 bit/s for port
    // 2.
    ASSERT_TRUE(ReadOne("TamsinH2:2:6_62.5f", "1:0:0").ok);
    const BrisaCanConfig config = brisa::LastConfig(2);
    EXPECT_EQ(config.board, 2);
    EXPECT_EQ(config.portCount, 2);
    EXPECT_EQ(config.bitRate1, 500000u);
    EXPECT_EQ(config.bitRate2, 62500u);

    ASSERT_TRUE(runtime.WriteText("TamsinH2:2", "2:18FF1234:1:8:0", "01020304_05060708").ok);
    brisa::Port(2, 1).Bus()->Produce(MakeFrame(0x80, {}));
    // An item picks its port, so port 2's echo can be read before port 1's frame. In these texts
    // the time is the last field but one: 77 on port 1's bus, 0 on port 2's.
    const auto result = runtime.ReadGroup("TamsinH2:2", {"2:0:0", "1:0:0", "1:0:0"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].text, "18FF1234_1_8_0_01020304_05060708_0_1");
    EXPECT_EQ(result.values[1].text, "80_0_0_0_00000000_00000000_77_1");
    EXPECT_EQ(result.values[2].text, "");

    brisa::InsertInterface(3, 1);
    // Asking for two ports on a one-port interface fails the open but doesn't block it: the
    // TamsinH1 header opens the same interface next.
    EXPECT_EQ(ReadOne("TamsinH2:3", "1:0:0").error, BRISA_ERR_PORT);  // a one-port interface
    ASSERT_TRUE(ReadOne("TamsinH1:3:4", "1:0:0").ok);
    EXPECT_EQ(brisa::LastConfig(3).bitRate1, 125000u);
    brisa::Port(3, 1).Bus()->SetEcho(true);
    ASSERT_TRUE(runtime.WriteText("TamsinH1:3", "1:55:0:1:0", "99").ok);
    EXPECT_EQ(ReadOne("TamsinH1:3", "1:0:0").values[0].text, "55_0_1_0_00000099_00000000_0_1");
    runtime.Close();
    EXPECT_FALSE(brisa::IsOpen(2));
    EXPECT_FALSE(brisa::IsOpen(3));
}

TEST_F(CanBoardsTest, BrisaWithoutItsDriverFailsTheOpen) {
    brisa::InsertInterface(1, 1);
    brisa::SetDriverMissing(true);
    EXPECT_EQ(ReadOne("TamsinH1:1:4", "1:0:0").error, BRISA_ERR_NO_INTERFACE);
    brisa::SetDriverMissing(false);
    // The failed open left the interface closed, so the next read tries again and succeeds without
    // a restart of the runtime.
    EXPECT_TRUE(ReadOne("TamsinH1:1:4", "1:0:0").ok);
}

}  // namespace
}  // namespace calder_test
