// Calder under several runtime threads. The HMI runtime calls the driver one operation at a
// time (a read group's start and finish together), but not always from the same thread: here
// four threads take turns under one runtime lock, each writing and reading back an SDO item of
// its own (a sub-index of node 1's object 0x2000) on a CANopen board ("Marlow:3") and loopback
// outputs of its own on a DeviceNet board
// ("Tessel:5"), while the boards' libraries run their own threads. Every value read must be the
// one that thread wrote last.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Calder.h"
#include "Tessel.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "sim/devicenet_usb/usb_converter.h"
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
constexpr std::chrono::milliseconds kLoadTime{1500};
const std::string kCanopenHeader = "Marlow:3:6";
const std::string kDevicenetHeader = "Tessel:5";

// The runtime's side: texts in buffers of their own, one operation (or one read group) at a time.
class Runtime {
  public:
    int32_t Write(const std::string& header, const std::string& address, int32_t value,
                  int32_t& error) {
        std::vector<char> h = Text(header), a = Text(address);
        CalderValueRecord record{};
        record.kind = CALDER_KIND_INTEGER;
        record.value.integer = value;
        std::lock_guard<std::mutex> guard(lock_);
        if (UDrvWriteItemStart(0, h.data(), a.data(), &record, &error) != 1) return 0;
        return UDrvWriteItemFinish(&error);
    }
    int32_t Read(const std::string& header, const std::string& address, int32_t& value,
                 int32_t& error) {
        std::vector<char> h = Text(header), a = Text(address);
        char* addresses[] = {a.data()};
        CalderValueRecord record{};
        std::lock_guard<std::mutex> guard(lock_);
        if (UDrvReadGroupStart(0, h.data(), addresses, 1, &error) != 1) return 0;
        if (UDrvReadGroupFinish(&record, 1, &error) != 1) return 0;
        value = record.value.integer;
        return 1;
    }

  private:
    static std::vector<char> Text(const std::string& s) {
        std::vector<char> bytes(s.begin(), s.end());
        bytes.push_back('\0');
        return bytes;
    }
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

    void Fail(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        if (failures.size() < 20) failures.push_back(text);
        ++failed;
    }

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
    std::mutex lock;
    std::vector<std::string> failures;
    size_t failed = 0;
};

TEST_F(CalderStress, RuntimeThreadsTakingTurnsEachReadTheirOwnValues) {
    std::atomic<unsigned> finished{0}, turns{0};
    const auto end = std::chrono::steady_clock::now() + kLoadTime;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            unsigned i = 0;
            do {
                Turn(t, i++);
                turns.fetch_add(1);
            } while (std::chrono::steady_clock::now() < end);
            finished.fetch_add(1);
        });
    if (!fieldbus::test::WaitFor([&] { return finished.load() == kThreads; },
                                 std::chrono::seconds(60))) {
        std::fprintf(stderr, "a call into Calder hangs\n");
        std::_Exit(EXIT_FAILURE);
    }
    for (std::thread& t : threads) t.join();
    std::string summary;
    for (const std::string& f : failures) summary += f + "\n";
    EXPECT_EQ(failed, 0u) << summary;
    EXPECT_GE(turns.load(), kThreads);
}

}  // namespace
