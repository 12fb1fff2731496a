// libCalder.so with the DeviceNet boards: "Tessel" over libTessel.so and the USB converter
// emulator on a pseudo-terminal, "Orrin" over libOrrin.so's simulated PCI board. Both run the
// same DeviceNet master firmware with simulated slaves, whose I/O data the items read and write.
#include <memory>

#include "Tessel.h"
#include "platform/orrin.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "sim/orrin/orrin_control.h"
#include "sim/orrin/slot_module_firmware.h"
#include "tests/calder/calder_world.h"
#include "tests/support/wait_for.h"

namespace calder_test {
namespace {

namespace dnet = fieldbus::sim::devicenet;
namespace usb = fieldbus::sim::usb;
using fieldbus::test::WaitFor;

constexpr uint8_t kPort = 4;
constexpr uint8_t kBoard = 2;

// Slave 10: polled, 4 bytes in, 2 out. Slave 11: loopback, 2 in, 2 out.
void AttachSlaves(dnet::DevicenetMasterModule& module) {
    dnet::SimulatedSlave a;
    a.macId = 10;
    a.connections = {{dnet::kPolled, {4, 2}}};
    module.AttachSlave(a);
    dnet::SimulatedSlave b;
    b.macId = 11;
    b.loopback = true;
    b.connections = {{dnet::kPolled, {2, 2}}};
    module.AttachSlave(b);
    module.SetInputData(10, dnet::kPolled, {0x11, 0x22, 0x33, 0x44});
}

struct TesselBoard : CalderWorld {
    void SetUp() override {
        CalderWorld::SetUp();
        usb::UsbConverterOptions options;
        options.portNumber = kPort;
        converter = std::make_unique<usb::UsbConverter>(options);
        std::string error;
        ASSERT_TRUE(converter->Start(&error)) << error;
        AttachSlaves(converter->Module());
        // The scan list is the converter's own configuration, made once with its library.
        ASSERT_EQ(Tessel_ActiveModule(kPort), 0);
        ASSERT_EQ(Tessel_AddDevice(kPort, 10, 0), 0);
        ASSERT_EQ(Tessel_AddIOConnection(kPort, 10, dnet::kPolled, 4, 2, 100), 0);
        ASSERT_EQ(Tessel_AddDevice(kPort, 11, 0), 0);
        ASSERT_EQ(Tessel_AddIOConnection(kPort, 11, dnet::kPolled, 2, 2, 100), 0);
        ASSERT_EQ(Tessel_CloseModule(kPort), 0);
    }
    std::unique_ptr<usb::UsbConverter> converter;
};

TEST_F(TesselBoard, ItemsReadAndWriteTheSlavesIoData) {
    const auto result = runtime.ReadGroup("Tessel:4", {"0:A:1:4", "1:A:1:2", "3:A:1:1"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].integer, 0x44332211);
    EXPECT_EQ(result.values[1].integer, 0x3322);
    EXPECT_EQ(result.values[2].integer, 0x44);
    EXPECT_EQ(result.values[0].kind, CALDER_KIND_INTEGER);

    // Output byte 1 of slave 11, then byte 0: each write keeps the bytes it does not address.
    ASSERT_TRUE(runtime.WriteInteger("Tessel:4", "1:B:1:1", 0x5A).ok);
    ASSERT_TRUE(runtime.WriteInteger("Tessel:4", "0:B:1:1", 0xA5).ok);
    EXPECT_TRUE(WaitFor([&] {
        return converter->Module().ConsumedOutput(11, dnet::kPolled) ==
               std::vector<uint8_t>{0xA5, 0x5A};
    }));
    // The loopback slave answers its outputs plus one per byte.
    EXPECT_TRUE(WaitFor([&] {
        const auto r = runtime.ReadGroup("Tessel:4", {"0:B:1:2"});
        return r.ok && r.values[0].integer == 0x5BA6;
    }));
    EXPECT_EQ(runtime.WriteInteger("Tessel:4", "0:B:1:5", 1).error, CALDER_ERR_ADDRESS);
    EXPECT_EQ(runtime.ReadGroup("Tessel:4", {"0:B:1:5"}).error, CALDER_ERR_ADDRESS);
}

TEST_F(TesselBoard, AFailingThirdItemKeepsTheFirstTwoValues) {
    const auto result =
        runtime.ReadGroup("Tessel:4", {"0:A:1:2", "2:A:1:2", "0:30:1:1", "0:A:1:1"});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error, 0);  // the firmware's code for a slave not in its scan list
    EXPECT_EQ(result.finishError, 0);
    ASSERT_EQ(result.values.size(), 4u);
    EXPECT_EQ(result.values[0].integer, 0x2211);
    EXPECT_EQ(result.values[1].integer, 0x4433);
    EXPECT_EQ(result.values[2].integer, 0);
    EXPECT_EQ(result.values[3].integer, 0);
}

TEST_F(TesselBoard, WithoutAConverterTheOpenFailsAndTheBoardStaysClosed) {
    converter->Unplug();
    const auto result = ReadOne("Tessel:4", "0:A:1:1");
    EXPECT_FALSE(result.ok);
    EXPECT_GT(result.error, 10000);  // the serial library's code, as Tessel reports it
}

struct OrrinBoard : CalderWorld {
    void SetUp() override {
        CalderWorld::SetUp();
        module = std::make_shared<dnet::DevicenetMasterModule>();
        AttachSlaves(*module);
        fieldbus::sim::orrin::InsertBoard(kBoard, fieldbus::sim::orrin::FirmwareOf(module));
        ASSERT_EQ(Orrin_ActiveModule(kBoard), 0);
        ASSERT_EQ(Orrin_AddDevice(kBoard, 10, 0), 0);
        ASSERT_EQ(Orrin_AddIOConnection(kBoard, 10, dnet::kPolled, 4, 2, 100), 0);
        ASSERT_EQ(Orrin_CloseModule(kBoard), 0);
    }
    std::shared_ptr<dnet::DevicenetMasterModule> module;
};

TEST_F(OrrinBoard, ItemsReadAndWriteTheSlavesIoData) {
    const auto result = runtime.ReadGroup("Orrin:2", {"0:A:1:4", "2:A:1:2"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].integer, 0x44332211);
    EXPECT_EQ(result.values[1].integer, 0x4433);
    EXPECT_TRUE(fieldbus::sim::orrin::IsActive(kBoard));

    ASSERT_TRUE(runtime.WriteInteger("Orrin:2", "0:A:1:2", 0xBEEF).ok);
    EXPECT_TRUE(WaitFor([&] {
        return module->ConsumedOutput(10, dnet::kPolled) == std::vector<uint8_t>{0xEF, 0xBE};
    }));
    runtime.Close();
    EXPECT_FALSE(fieldbus::sim::orrin::IsActive(kBoard));
}

TEST_F(OrrinBoard, AMissingBoardFailsWithTheLibrarysCode) {
    EXPECT_EQ(ReadOne("Orrin:7", "0:A:1:1").error, ORRIN_ERR_NO_BOARD);
}

}  // namespace
}  // namespace calder_test
