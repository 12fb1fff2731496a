// Calder's bad-argument sweep: the nine runtime functions with null texts, lists and records,
// null entries in an address list, addresses beyond what a board kind carries, unknown and
// overlong headers, more records than a group holds, on open boards and after UDrvClose. Two
// boards take part: "Marlow:3" (the CANopen converter emulator on COM 3) and "Tessel:5" (the
// DeviceNet converter emulator on COM 5). After each row a read of each board fences it: the
// fences' requests must be the only ones the converters saw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Calder.h"
#include "Tessel.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/support/wait_for.h"
#include "tests/sweep/export_list.h"

namespace {

namespace sim = fieldbus::sim::canopen;
namespace dnet = fieldbus::sim::devicenet;
namespace usb = fieldbus::sim::usb;

constexpr uint8_t kMarlowPort = 3;
constexpr uint8_t kTesselPort = 5;
constexpr uint8_t kNode = 1;
constexpr uint8_t kMac = 10;
constexpr uint8_t kSdoRead = 0x10;
constexpr uint8_t kReadInputData = 19;

// Texts in buffers of their own, as the runtime hands them over (the driver may rewrite them).
struct Text {
    explicit Text(const std::string& s) : bytes(s.begin(), s.end()) { bytes.push_back('\0'); }
    char* get() { return bytes.data(); }
    std::vector<char> bytes;
};

// The error out-value of a row that must not write it.
constexpr int32_t kUntouched = 12345;

struct Row {
    std::string name;
    // Returns what the function returned; `error` its error out-value (kUntouched before).
    std::function<int32_t(int32_t& error)> call;
    int32_t result;
    int32_t error;
};

int32_t ReadOne(const std::string& header, const std::string& address, int32_t& error) {
    Text h(header), a(address);
    char* addresses[] = {a.get()};
    return UDrvReadGroupStart(0, h.get(), addresses, 1, &error);
}

int32_t WriteInteger(const std::string& header, const std::string& address, int32_t value,
                     int32_t& error) {
    Text h(header), a(address);
    CalderValueRecord record{};
    record.kind = CALDER_KIND_INTEGER;
    record.value.integer = value;
    return UDrvWriteItemStart(0, h.get(), a.get(), &record, &error);
}

// Rows whose arguments the functions refuse before anything is read, parsed or opened.
std::vector<Row> NullRows() {
    return {
        {"ReadGroupStart without a header",
         [](int32_t& e) {
             Text a("4:1018:1:4:1");
             char* addresses[] = {a.get()};
             return UDrvReadGroupStart(0, nullptr, addresses, 1, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"ReadGroupStart without an address list",
         [](int32_t& e) {
             Text h("Marlow:3:6");
             return UDrvReadGroupStart(0, h.get(), nullptr, 1, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"ReadGroupStart with a null address in the list",
         [](int32_t& e) {
             Text h("Marlow:3:6");
             char* addresses[] = {nullptr};
             return UDrvReadGroupStart(0, h.get(), addresses, 1, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"ReadGroupStart with a null address after a good one",
         [](int32_t& e) {
             Text h("Tessel:5"), a("0:A:1:2");
             char* addresses[] = {a.get(), nullptr};
             return UDrvReadGroupStart(0, h.get(), addresses, 2, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"ReadGroupFinish without records",
         [](int32_t& e) { return UDrvReadGroupFinish(nullptr, 1, &e); }, 0, CALDER_ERR_ARGUMENT},
        {"WriteItemStart without a header",
         [](int32_t& e) {
             Text a("0:181:1:4:0");
             CalderValueRecord record{};
             return UDrvWriteItemStart(0, nullptr, a.get(), &record, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"WriteItemStart without an address",
         [](int32_t& e) {
             Text h("Marlow:3:6");
             CalderValueRecord record{};
             record.kind = CALDER_KIND_INTEGER;
             return UDrvWriteItemStart(0, h.get(), nullptr, &record, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"WriteItemStart without a value",
         [](int32_t& e) {
             Text h("Tessel:5"), a("0:A:1:2");
             return UDrvWriteItemStart(0, h.get(), a.get(), nullptr, &e);
         },
         0, CALDER_ERR_ARGUMENT},
        {"ReadGroupStart without a header and without an error out-value",
         [](int32_t&) { return UDrvReadGroupStart(0, nullptr, nullptr, 1, nullptr); }, 0,
         kUntouched},
        {"GetType without a header", [](int32_t&) { return UDrvGetType(nullptr); },
         CALDER_KIND_REAL, kUntouched},
        {"ValidHeader without a header", [](int32_t&) { return UDrvValidHeader(nullptr); }, 0,
         kUntouched},
        {"ValidAddress without an address", [](int32_t&) { return UDrvValidAddress(0, nullptr); },
         0, kUntouched},
        {"WriteItemFinish without an error out-value",
         [](int32_t&) { return UDrvWriteItemFinish(nullptr); }, 1, kUntouched},
    };
}

// Rows on the open boards: addresses beyond what the kind carries, unknown and overlong headers,
// more records than a group holds. Nothing is sent.
std::vector<Row> OpenBoardRows() {
    return {
        {"ReadGroupStart of a Marlow PDO of 5 bytes",
         [](int32_t& e) { return ReadOne("Marlow:3:6", "0:181:1:5:0", e); }, 0, CALDER_ERR_ADDRESS},
        {"ReadGroupStart of a Marlow PDO past byte 8",
         [](int32_t& e) { return ReadOne("Marlow:3:6", "6:181:1:4:0", e); }, 0, CALDER_ERR_ADDRESS},
        {"ReadGroupStart of a Marlow SDO object of 5 bytes",
         [](int32_t& e) { return ReadOne("Marlow:3:6", "4:1018:1:5:1", e); }, 0,
         CALDER_ERR_ADDRESS},
        {"WriteItemStart of a Marlow PDO of 9 bytes",
         [](int32_t& e) { return WriteInteger("Marlow:3:6", "0:201:1:9:0", 7, e); }, 0,
         CALDER_ERR_ADDRESS},
        {"WriteItemStart of a Marlow SDO object of 9 bytes",
         [](int32_t& e) { return WriteInteger("Marlow:3:6", "0:2000:1:9:1", 7, e); }, 0,
         CALDER_ERR_ADDRESS},
        {"ReadGroupStart of 5 Tessel bytes",
         [](int32_t& e) { return ReadOne("Tessel:5", "0:A:1:5", e); }, 0, CALDER_ERR_ADDRESS},
        {"WriteItemStart of 5 Tessel bytes",
         [](int32_t& e) { return WriteInteger("Tessel:5", "0:B:1:5", 7, e); }, 0,
         CALDER_ERR_ADDRESS},
        {"ReadGroupStart of an unknown board kind",
         [](int32_t& e) { return ReadOne("Nothing:3", "0:181:1:4:0", e); }, 0,
         CALDER_ERR_UNKNOWN_BOARD},
        {"ReadGroupStart of a kind that is accepted but not served",
         [](int32_t& e) { return ReadOne("QuorraW:2", "0:181:1:4:0", e); }, 0,
         CALDER_ERR_UNKNOWN_BOARD},
        {"WriteItemStart of an unknown board kind",
         [](int32_t& e) { return WriteInteger("Nothing:3", "0:181:1:4:0", 7, e); }, 0,
         CALDER_ERR_UNKNOWN_BOARD},
        {"ReadGroupStart with a header of 99 characters and no terminator",
         [](int32_t& e) {
             auto header = std::make_unique<char[]>(CALDER_MAX_HEADER);
             std::memset(header.get(), 'M', CALDER_MAX_HEADER);
             Text a("4:1018:1:4:1");
             char* addresses[] = {a.get()};
             return UDrvReadGroupStart(0, header.get(), addresses, 1, &e);
         },
         0, CALDER_ERR_UNKNOWN_BOARD},
        {"ReadGroupFinish of more records than a group holds",
         [](int32_t& e) {
             std::vector<CalderValueRecord> records(CALDER_MAX_ITEMS + 1);
             return UDrvReadGroupFinish(records.data(), CALDER_MAX_ITEMS + 1, &e);
         },
         0, CALDER_ERR_TOO_MANY_ITEMS},
        {"ReadGroupStart of no items on an open board",
         [](int32_t& e) {
             Text h("Marlow:3:6");
             return UDrvReadGroupStart(0, h.get(), nullptr, 0, &e);
         },
         1, 0},
        {"ReadGroupStart of a negative count reads no item",
         [](int32_t& e) {
             Text h("Marlow:3:6");
             return UDrvReadGroupStart(0, h.get(), nullptr, -1, &e);
         },
         1, 0},
        {"ReadGroupFinish of a negative count fills no record",
         [](int32_t& e) { return UDrvReadGroupFinish(nullptr, -1, &e); }, 1, 0},
    };
}

// Rows once UDrvClose has closed the boards: opening the driver afresh and closing again touch
// no board.
std::vector<Row> ClosedBoardRows() {
    return {
        {"Open without a version buffer and without an error out-value",
         [](int32_t&) { return UDrvOpen(0, 0, nullptr, nullptr); }, 1, kUntouched},
        {"Close with no board open", [](int32_t&) { return UDrvClose(); }, 1, kUntouched},
    };
}

// Every export of the driver's .def file is the subject of at least one row.
TEST(CalderSweepTable, EveryExportHasARow) {
    std::vector<std::string> names;
    for (const std::vector<Row>& rows : {NullRows(), OpenBoardRows(), ClosedBoardRows()})
        for (const Row& row : rows) names.push_back(row.name);
    EXPECT_TRUE(sweep::CoversTheDeliverablesExports(names));
}

class CalderSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        std::string error;
        ASSERT_TRUE(marlow.Start(&error)) << error;
        marlow.Firmware()->AttachNode(kNode).Dictionary().DefineNumber(
            0x6000, 0, sim::datatype::kUnsigned64, sim::AccessType::ReadWrite, 0, true);
        tessel = std::make_unique<usb::UsbConverter>(
            usb::UsbConverterOptions{.portNumber = kTesselPort});
        ASSERT_TRUE(tessel->Start(&error)) << error;
        dnet::SimulatedSlave slave;
        slave.macId = kMac;
        slave.connections = {{dnet::kPolled, {4, 2}}};
        tessel->Module().AttachSlave(slave);
        // The converter's scan list, made once with its library (its own configuration).
        ASSERT_EQ(Tessel_ActiveModule(kTesselPort), 0);
        ASSERT_EQ(Tessel_AddDevice(kTesselPort, kMac, 0), 0);
        ASSERT_EQ(Tessel_AddIOConnection(kTesselPort, kMac, dnet::kPolled, 4, 2, 100), 0);
        ASSERT_EQ(Tessel_CloseModule(kTesselPort), 0);

        char version[CALDER_VERSION_SIZE];
        int32_t e = -1;
        ASSERT_EQ(UDrvOpen(0, 0, version, &e), 1);
        // Both boards open with their first read.
        Fence("opening the boards");
    }
    void TearDown() override {
        UDrvClose();
        tessel->Stop();
        marlow.Stop();
    }

    // A read of each board; afterwards each converter must have seen exactly the one request
    // of that read since the last fence.
    void Fence(const std::string& after, bool check = false) {
        int32_t e = 0;
        ASSERT_EQ(ReadOne("Marlow:3:6", "4:1018:1:4:1", e), 1) << after << ": " << e;
        ASSERT_EQ(ReadOne("Tessel:5", "0:A:1:2", e), 1) << after << ": " << e;
        std::vector<std::vector<uint8_t>> marlowRequests;
        for (const sim::WireRecord& r : marlow.TakeLog())
            if (r.fromHost && !r.payload.empty() && r.payload[0] != 0x60 && r.payload[0] != 0x40)
                marlowRequests.push_back(r.payload);
        const std::vector<std::vector<uint8_t>> tesselFrames = tessel->TakeRequests();
        if (!check) return;
        ASSERT_EQ(marlowRequests.size(), 1u) << after << " sent a CANopen request";
        EXPECT_EQ(marlowRequests[0][0], kSdoRead) << after << " sent a CANopen request";
        ASSERT_EQ(tesselFrames.size(), 1u) << after << " sent a DeviceNet frame";
        EXPECT_EQ(tesselFrames[0][1], kReadInputData) << after << " sent a DeviceNet frame";
    }

    void Run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            int32_t error = kUntouched;
            EXPECT_EQ(row.call(error), row.result) << row.name;
            EXPECT_EQ(error, row.error) << row.name;
            Fence(row.name, true);
        }
    }

    sim::ComPatternFolder folder;
    sim::PtyConverter marlow{sim::ConverterOptions{.portNumber = kMarlowPort}};
    std::unique_ptr<usb::UsbConverter> tessel;
};

TEST_F(CalderSweep, OpenBoards) {
    Run(NullRows());
    Run(OpenBoardRows());
}

// After UDrvClose the boards would open again at their next use: a refused call must not.
TEST_F(CalderSweep, AfterClose) {
    ASSERT_EQ(UDrvClose(), 1);
    Fence("reopening the boards");  // the fence opens them again
    ASSERT_EQ(UDrvClose(), 1);
    // Closing the CANopen board sends the shutdown, not awaited: it reaches the converter later.
    bool shutdown = false;
    ASSERT_TRUE(fieldbus::test::WaitFor([&] {
        for (const sim::WireRecord& r : marlow.TakeLog())
            shutdown = shutdown || (r.fromHost && !r.payload.empty() && r.payload[0] == 0x03);
        return shutdown;
    }));
    tessel->TakeRequests();
    std::vector<Row> rows = NullRows();
    for (const Row& row : ClosedBoardRows()) rows.push_back(row);
    for (const Row& row : rows) {
        int32_t error = kUntouched;
        EXPECT_EQ(row.call(error), row.result) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_TRUE(tessel->TakeRequests().empty()) << row.name << " opened the Tessel board";
    }
    std::vector<std::vector<uint8_t>> requests;
    for (const sim::WireRecord& r : marlow.TakeLog())
        if (r.fromHost && !r.payload.empty() && r.payload[0] != 0x60 && r.payload[0] != 0x40)
            requests.push_back(r.payload);
    EXPECT_TRUE(requests.empty()) << "a refused call opened the Marlow board";
}

}  // namespace
