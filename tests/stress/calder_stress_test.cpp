// Calder under several runtime threads. The HMI runtime calls the driver one operation at a
// time (a read group's start and finish together), but not always from the same thread: here
// four threads take turns under one runtime lock, each writing and reading back an SDO item of
// its own (a sub-index of node 1's object 0x2000) on a CANopen board ("Marlow:3") and loopback
// outputs of its own on a DeviceNet board
// ("Tessel:5"), while the boards' libraries run their own threads. Every value read must be the
// one that thread wrote last.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Calder.h"
#include "Tessel.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/stress/load.h"
#include "tests/support/calder_items.h"
#include "tests/support/wait_for.h"

namespace {

namespace sim = fieldbus::sim::canopen;
namespace dnet = fieldbus::sim::devicenet;
namespace usb = fieldbus::sim::usb;

constexpr uint8_t kMarlowPort = 3;
constexpr uint8_t kTesselPort = 5;
constexpr uint8_t kNode = 1;
constexpr unsigned kThreads = 4;
constexpr uint8_t kFirstLoopMac = 20;  // thread t's loopback slave: kFirstLoopMac + t
const std::string kCanopenHeader = "Marlow:3:6";
const std::string kDevicenetHeader = "Tessel:5";

// The runtime's side: one operation (or one read group) at a time.
class Runtime {
  public:
    int32_t Write(const std::string& header, const std::string& address, int32_t value,
                  int32_t& error) {
        std::lock_guard<std::mutex> guard(lock_);
        return fieldbus::test::CalderWriteInteger(header, address, value, error);
    }
    int32_t Read(const std::string& header, const std::string& address, int32_t& value,
                 int32_t& error) {
        std::lock_guard<std::mutex> guard(lock_);
        return fieldbus::test::CalderReadInteger(header, address, value, error);
    }

  private:
    std::mutex lock_;
};

class CalderStress : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        std::string error;
        ASSERT_TRUE(marlow.Start(&error)) << error;
        {
            // The converter's thread runs: its firmware is changed only while locked.
            auto firmware = marlow.Firmware();
            sim::ObjectDictionary& od = firmware->AttachNode(kNode).Dictionary();
            for (unsigned t = 0; t < kThreads; ++t)
                od.DefineNumber(0x2000, static_cast<uint8_t>(t + 1), sim::datatype::kUnsigned32,
                                sim::AccessType::ReadWrite, 0);
        }
        tessel = std::make_unique<usb::UsbConverter>(
            usb::UsbConverterOptions{.portNumber = kTesselPort});
        ASSERT_TRUE(tessel->Start(&error)) << error;
        // The converter's scan list, made once with its library (its own configuration).
        ASSERT_EQ(Tessel_ActiveModule(kTesselPort), 0);
        for (unsigned t = 0; t < kThreads; ++t) {
            dnet::SimulatedSlave loop;
            loop.macId = static_cast<uint8_t>(kFirstLoopMac + t);
            loop.loopback = true;
            loop.connections = {{dnet::kPolled, {2, 2}}};
            tessel->Module().AttachSlave(loop);
            ASSERT_EQ(Tessel_AddDevice(kTesselPort, loop.macId, 0), 0);
            ASSERT_EQ(Tessel_AddIOConnection(kTesselPort, loop.macId, dnet::kPolled, 2, 2, 100), 0);
        }
        ASSERT_EQ(Tessel_CloseModule(kTesselPort), 0);
        char version[CALDER_VERSION_SIZE];
        int32_t e = -1;
        ASSERT_EQ(UDrvOpen(0, 0, version, &e), 1);
    }
    void TearDown() override {
        UDrvClose();
        if (tessel != nullptr) tessel->Stop();
        marlow.Stop();
    }

    void Fail(std::string text) { failures.Add(std::move(text)); }

    // One turn of thread t: its SDO item written and read back, its loopback outputs written
    // and their loopback awaited.
    void Turn(unsigned t, unsigned i) {
        const std::string sdo = std::to_string(t + 1) + ":2000:1:4:1";
        const int32_t value = static_cast<int32_t>((t << 24) | i);
        int32_t e = 0, read = 0;
        if (runtime.Write(kCanopenHeader, sdo, value, e) != 1)
            return Fail("SDO write of thread " + std::to_string(t) + ": " + std::to_string(e));
        if (runtime.Read(kCanopenHeader, sdo, read, e) != 1 || read != value)
            return Fail("SDO read of thread " + std::to_string(t) + ": " + std::to_string(e) +
                        ", " + std::to_string(read));
        char mac[3];
        std::snprintf(mac, sizeof mac, "%X", kFirstLoopMac + t);
        const std::string io = std::string("0:") + mac + ":1:2";
        const int32_t out = static_cast<int32_t>((i * kThreads + t) & 0x7F7F);
        if (runtime.Write(kDevicenetHeader, io, out, e) != 1)
            return Fail("output write of thread " + std::to_string(t) + ": " + std::to_string(e));
        // The loopback answers the new outputs in one of the next scans.
        const bool looped = fieldbus::test::WaitFor([&] {
            return runtime.Read(kDevicenetHeader, io, read, e) == 1 && read == out + 0x0101;
        });
        if (!looped)
            Fail("loopback of thread " + std::to_string(t) + ": " + std::to_string(e) + ", " +
                 std::to_string(read));
    }

    sim::ComPatternFolder folder;
    sim::PtyConverter marlow{sim::ConverterOptions{.portNumber = kMarlowPort}};
    std::unique_ptr<usb::UsbConverter> tessel;
    Runtime runtime;
    stress::Failures failures;
};

TEST_F(CalderStress, RuntimeThreadsTakingTurnsEachReadTheirOwnValues) {
    std::atomic<unsigned> turns{0};
    stress::RunThreads(kThreads, [&](unsigned t, unsigned i) {
        Turn(t, i);
        turns.fetch_add(1);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
    EXPECT_GE(turns.load(), kThreads);
}

}  // namespace
