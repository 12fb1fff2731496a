// libCalder.so with the CANopen boards: "Marlow" over libMarlow.so and the USB converter emulator
// on a pseudo-terminal (the road of one request, byte for byte), "Pellam" over libPellamU.so and
// the simulated CANopen master board behind libKestrel.so.
#include <memory>

#include "CanopenResults.h"
#include "sim/canopen/object_dictionary.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "tests/calder/calder_world.h"
#include "tests/support/wait_for.h"

namespace calder_test {
namespace {

namespace sim = fieldbus::sim::canopen;
namespace kestrel = fieldbus::sim::kestrel;
namespace cmd = fieldbus::sim::canopen::command;
using sim::Bytes;

constexpr uint8_t kPort = 3;
constexpr uint8_t kNode = 1;

// Node 1's process data: one 64-bit object, mapped whole by the PDO the driver installs.
void GiveProcessData(sim::SimNode& node, uint64_t value) {
    node.Dictionary().DefineNumber(0x6000, 0, sim::datatype::kUnsigned64,
                                   sim::AccessType::ReadWrite, value, true);
    node.Dictionary().DefineNumber(0x2000, 1, sim::datatype::kUnsigned32,
                                   sim::AccessType::ReadWrite, 0x0A0B0C0D);
}

struct MarlowBoard : CalderWorld {
    void SetUp() override {
        CalderWorld::SetUp();
        std::string error;
        ASSERT_TRUE(converter.Start(&error)) << error;
        GiveProcessData(converter.Firmware()->AttachNode(kNode), 0x8877665544332211ull);
    }
    void TearDown() override {
        CalderWorld::TearDown();
        converter.Stop();
    }
    // The requests the converter received, without result and event polls.
    std::vector<Bytes> Requests() {
        std::vector<Bytes> out;
        for (const sim::WireRecord& r : converter.TakeLog())
            if (r.fromHost && !r.payload.empty() && r.payload[0] != cmd::kResultPoll &&
                r.payload[0] != cmd::kEventPoll)
                out.push_back(r.payload);
        return out;
    }
    // The data replies the converter sent for a command code.
    std::vector<Bytes> Replies(uint8_t code) {
        std::vector<Bytes> out;
        for (const sim::WireRecord& r : log)
            if (!r.fromHost && !r.payload.empty() && (r.payload[0] & 0x7F) == code)
                out.push_back(r.payload);
        return out;
    }
    sim::PtyConverter converter{sim::ConverterOptions{.portNumber = kPort}};
    std::vector<sim::WireRecord> log;
};

TEST_F(MarlowBoard, TheRoadOfOneRequest) {
    // An integer tag of board kind Marlow, board number 3 (COM3), parameter 6 (bit-rate index
    // 5: 500 kbit/s): PDO access to COB-ID 0x181 of node 1, four bytes from offset 0.
    const auto result = ReadOne("Marlow:3:6", "0:181:1:4:0");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].kind, CALDER_KIND_INTEGER);
    EXPECT_EQ(result.values[0].integer, 0x44332211);
    // COM3 was opened at the converter's line speed.
    EXPECT_EQ(converter.HostLineSpeed(), 921600u);

    log = converter.TakeLog();
    std::vector<Bytes> requests;
    for (const sim::WireRecord& r : log)
        if (r.fromHost && r.payload[0] != cmd::kResultPoll && r.payload[0] != cmd::kEventPoll)
            requests.push_back(r.payload);
    const std::vector<Bytes> expected = {
        {0x02, 0x00, 0x05},                          // InitMaster(3, 0, 5, 1)
        {0x0A, 0x01, 0x02, 0x00, 0x00, 0xC8, 0x00},  // AddNode(3, 1, 2, 0, 200, 1)
        {0x0E, 0x01, 0x01},                          // NMTChangeState(3, 1, start, 1)
        {0x1C, 0x01, 0x81, 0x01, 0x01, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00,
         0x60},              // InstallPDO_List(..., 0x60000040)
        {0x31, 0x81, 0x01},  // PDORemote(3, 0x181)
    };
    EXPECT_EQ(requests, expected);
    const auto data = Replies(cmd::kPdoRemote);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(),
              (Bytes{0x31, 0x81, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));

    // The same COB-ID again: no set-up, one request.
    const auto again = ReadOne("Marlow:3", "4:181:1:4:0");
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.values[0].integer, static_cast<int32_t>(0x88776655));
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x31, 0x81, 0x01}}));
}

TEST_F(MarlowBoard, SdoItemsReadAndWriteTheNodesObjects) {
    const auto result = ReadOne("Marlow:3:6", "1:2000:1:4:1");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].integer, 0x0A0B0C0D);
    EXPECT_TRUE(Requests().size() >= 3);  // InitMaster, AddNode, SDOReadData; no PDO set-up

    ASSERT_TRUE(runtime.WriteInteger("Marlow:3", "1:2000:1:4:1", 0x0A0B1234).ok);
    EXPECT_EQ(
        Requests(),
        (std::vector<Bytes>{{0x11, 0x01, 0x00, 0x20, 0x01, 0x04, 0x00, 0x34, 0x12, 0x0B, 0x0A}}));
    // Two bytes for a 32-bit object: the node aborts, and its code comes back unchanged.
    EXPECT_EQ(runtime.WriteInteger("Marlow:3", "1:2000:1:2:1", 1).error, RES_SDO_ABORT);
    EXPECT_EQ(ReadOne("Marlow:3", "1:2000:1:4:1").values[0].integer, 0x0A0B1234);
    EXPECT_EQ(ReadOne("Marlow:3", "1:2000:1:5:1").error, CALDER_ERR_ADDRESS);
    EXPECT_EQ(ReadOne("Marlow:3", "6:181:1:4:0").error, CALDER_ERR_ADDRESS);
}

TEST_F(MarlowBoard, AnotherKeyAddsTheNodeAgainAndTakesTheFirmwaresAlreadyAdded) {
    ASSERT_TRUE(ReadOne("Marlow:3:6", "0:181:1:1:0").ok);
    Requests();
    // Another object of the same node: AddNode again, which the converter answers with 10.
    const auto result = ReadOne("Marlow:3", "1:2000:1:1:1");
    ASSERT_TRUE(result.ok) << result.error;
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0][0], cmd::kAddNode);
    runtime.Close();
    // The shutdown is sent, not awaited: the converter takes it a moment later.
    EXPECT_TRUE(
        fieldbus::test::WaitFor([&] { return !converter.Firmware()->MasterInitialised(); }));
}

struct PellamBoard : CalderWorld {
    void SetUp() override {
        CalderWorld::SetUp();
        kestrel::ResetComputer();
        board = std::make_shared<kestrel::CanopenPciBoard>();
        kestrel::InsertBoard(0, board);
        GiveProcessData(board->Firmware()->AttachNode(kNode), 0x0102030405060708ull);
    }
    void TearDown() override {
        CalderWorld::TearDown();
        kestrel::ResetComputer();
    }
    std::shared_ptr<kestrel::CanopenPciBoard> board;
};

TEST_F(PellamBoard, PdoAndSdoItemsOverThePciBoard) {
    const auto result = runtime.ReadGroup("Pellam:0:7", {"0:181:1:4:0", "1:2000:1:2:1"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].integer, 0x05060708);
    EXPECT_EQ(result.values[1].integer, 0x0C0D);
    EXPECT_EQ(board->Firmware()->BitRateCode(), 6);

    ASSERT_TRUE(runtime.WriteInteger("Pellam:0", "1:2000:1:4:1", 0x11223344).ok);
    EXPECT_EQ(ReadOne("Pellam:0", "1:2000:1:4:1").values[0].integer, 0x11223344);
    runtime.Close();
    EXPECT_TRUE(fieldbus::test::WaitFor([&] { return !board->Firmware()->MasterInitialised(); }));
}

TEST_F(PellamBoard, AMissingBoardFailsItsOpen) {
    const auto result = ReadOne("Pellam:5:6", "0:181:1:4:0");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error, 0);
}

}  // namespace
}  // namespace calder_test
