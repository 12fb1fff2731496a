// Stress cases of the DeviceNet family, one executable per build (devicenet_stress_<build>):
// threads on one module and on two modules at once, each with a loopback slave of its own
// (every input must be the loopback of the output that thread just wrote), beside threads that
// run the split services (attributes, explicit messages) and the listings. The library lock
// serialises the commands of all modules; nothing may mix one thread's reply with another's.
#include "tests/stress/devicenet_stress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DevicenetResults.h"
#include "sim/devicenet_module/devicenet_module.h"
#include "tests/stress/load.h"

namespace devicenet_stress {
namespace {

namespace dnet = fieldbus::sim::devicenet;
using stress::Failures;
using stress::RunThreads;

// Loopback slaves take MACs 20 to 23 and a thread's index is added to this base, so a case may run
// at most kLoopbacks loopback threads per module. The range must stay below kNamed, because
// ScanList expects MAC 20 first and kNamed last.
constexpr uint8_t kFirstLoopback = 20;
constexpr unsigned kLoopbacks = 4;
constexpr uint8_t kNamed = 40;  // the slave whose product name the explicit messages read

// Slaves kFirstLoopback.. (loopback, polled 2 in, 2 out) and kNamed, named after its module.
void AttachSlaves(dnet::DevicenetMasterModule& module, const std::string& name) {
    for (unsigned i = 0; i < kLoopbacks; ++i) {
        dnet::SimulatedSlave loop;
        loop.macId = static_cast<uint8_t>(kFirstLoopback + i);
        loop.loopback = true;
        // The two sizes must match those SetUp passes to AddIOConnection for the same MAC.
        loop.connections = {{dnet::kPolled, {2, 2}}};
        module.AttachSlave(loop);
    }
    dnet::SimulatedSlave named;
    named.macId = kNamed;
    named.productName = name;
    named.connections = {{dnet::kPolled, {1, 1}}};
    module.AttachSlave(named);
}

std::string Describe(const char* what, uint8_t module, uint8_t mac, uint16_t r) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: module %u MAC %u: result %u", what, module, mac, r);
    return text;
}

class DevicenetStress : public ::testing::Test {
  protected:
    // Slaves are on the bus before the library activates the module, and StartAllDevice comes
    // last, once each slave has its device and I/O connection. Both modules carry the same MACs;
    // the product names "Module 0" and "Module 1" tell them apart. A failed ASSERT leaves SetUp at
    // once, and googletest then skips the test body but still runs TearDown.
    void SetUp() override {
        world = MakeWorld();
        std::string error;
        ASSERT_TRUE(world->Start(&error)) << error;
        api = world->Api();
        for (unsigned m = 0; m < 2; ++m) {
            AttachSlaves(world->Module(m), "Module " + std::to_string(m));
            const uint8_t no = world->ModuleNo(m);
            ASSERT_EQ(api.ActiveModule(no), DNET_RES_OK);
            ASSERT_EQ(api.SetMasterMACID(no, 5), DNET_RES_OK);
            for (unsigned i = 0; i < kLoopbacks; ++i) {
                const uint8_t mac = static_cast<uint8_t>(kFirstLoopback + i);
                ASSERT_EQ(api.AddDevice(no, mac, 0), DNET_RES_OK);
                ASSERT_EQ(api.AddIOConnection(no, mac, dnet::kPolled, 2, 2, 10), DNET_RES_OK);
            }
            ASSERT_EQ(api.AddDevice(no, kNamed, 0), DNET_RES_OK);
            ASSERT_EQ(api.AddIOConnection(no, kNamed, dnet::kPolled, 1, 1, 10), DNET_RES_OK);
            ASSERT_EQ(api.StartAllDevice(no), DNET_RES_OK);
        }
    }
    void TearDown() override {
        if (world == nullptr) return;
        // Modules are closed while the world still holds its devices; Stop comes after.
        for (unsigned m = 0; m < 2; ++m) api.CloseModule(world->ModuleNo(m));
        world->Stop();
    }

    // One loopback exchange of a thread's own slave.
    void Loopback(uint8_t no, uint8_t mac, unsigned iteration) {
        // The first byte changes with each iteration and the second marks the slave. Iteration 300
        // on MAC 21 writes 44 and 0xB0, so the input must be 45 and 0xB1.
        const uint8_t out[2] = {static_cast<uint8_t>(iteration), static_cast<uint8_t>(mac ^ 0xA5)};
        uint16_t r = api.WriteOutputData(no, mac, dnet::kPolled, 2, out);
        if (r != DNET_RES_OK) return failures.Add(Describe("WriteOutputData", no, mac, r));
        uint16_t length = 0;
        uint8_t in[1024] = {};
        r = api.ReadInputData(no, mac, dnet::kPolled, &length, in);
        // The slave answers each byte plus one. The sum is an int, so the cast back is needed: an
        // output of 255 must match an input of 0, not 256.
        if (r != DNET_RES_OK || length != 2 || in[0] != static_cast<uint8_t>(out[0] + 1) ||
            in[1] != static_cast<uint8_t>(out[1] + 1))
            failures.Add(
                Describe("ReadInputData (not the loopback of this thread's output)", no, mac, r));
    }

    // The named slave's product name through an explicit message: the name of its module.
    void ExplicitMessage(unsigned m) {
        // The reply is fetched by module and MAC alone, with no token naming the request. Each
        // case therefore lets just one thread per module call this, or two requests to kNamed
        // could overlap.
        const uint8_t no = world->ModuleNo(m);
        // In the CIP object model, attribute 7 of class 1, instance 1 (the Identity object) is the
        // product name.
        const uint8_t attribute = 7;
        uint16_t r =
            api.SendExplicitMSG(no, kNamed, dnet::kGetAttributeSingle, 1, 1, 1, &attribute);
        if (r != DNET_RES_OK) return failures.Add(Describe("SendExplicitMSG", no, kNamed, r));
        // Starting from "pending" makes the loop poll at least once. It stops at the first other
        // result; a reply still pending after 100 polls is reported as a failure.
        r = dnet::kServicePending;
        for (int i = 0; i < 100 && r == dnet::kServicePending; ++i)
            r = api.IsExplicitMSGRespOK(no, kNamed);
        if (r != dnet::kServiceDone)
            return failures.Add(Describe("IsExplicitMSGRespOK", no, kNamed, r));
        uint16_t length = 0;
        uint8_t data[1024] = {};
        r = api.GetExplicitMSGRespValue(no, kNamed, &length, data);
        const std::string name = "Module " + std::to_string(m);
        // The name arrives as a length byte followed by its characters: for "Module 1" that is 8
        // and then eight characters, so length must be 9.
        const std::string expected = std::string(1, static_cast<char>(name.size())) + name;
        if (r != dnet::kStatusSuccess ||
            std::string(reinterpret_cast<char*>(data), length) != expected)
            failures.Add(
                Describe("GetExplicitMSGRespValue (another module's slave)", no, kNamed, r));
    }

    void ScanList(unsigned m) {
        const uint8_t no = world->ModuleNo(m);
        uint16_t count = 0;
        std::vector<uint8_t> macs(256), types(256);
        std::vector<uint16_t> in(256), out(256), eprs(256);
        const uint16_t r = api.GetScanList(no, &count, macs.data(), types.data(), in.data(),
                                           out.data(), eprs.data());
        // Five entries are expected, in ascending MAC order: 20 at index 0 and 40 at index 4.
        if (r != DNET_RES_OK || count != kLoopbacks + 1 || macs[0] != kFirstLoopback ||
            macs[kLoopbacks] != kNamed)
            failures.Add(Describe("GetScanList", no, 0, r));
    }

    std::unique_ptr<DevicenetWorld> world;
    // SetUp fills world and api before any thread starts, and the threads only read them, so they
    // need no lock; Failures has its own.
    DevicenetApi api;
    Failures failures;
};

TEST_F(DevicenetStress, ThreadsOnOneModuleEachGetTheirOwnSlavesData) {
    const uint8_t no = world->ModuleNo(0);
    // Six threads: 0 to 3 each own the slave at MAC 20 + t, 4 sends explicit messages and 5 lists
    // the devices.
    RunThreads(kLoopbacks + 2, [&](unsigned t, unsigned i) {
        if (t == kLoopbacks) return ExplicitMessage(0);
        if (t == kLoopbacks + 1) return ScanList(0);
        Loopback(no, static_cast<uint8_t>(kFirstLoopback + t), i);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

TEST_F(DevicenetStress, ThreadsOnTwoModulesEachGetTheirOwnModulesData) {
    RunThreads(2 * (kLoopbacks + 1), [&](unsigned t, unsigned i) {
        // Even threads use module 0, odd ones module 1. Of the ten, thread 7 gets module 1 and MAC
        // 23, while 8 and 9 (k = 4) alternate explicit messages and listings on their module.
        const unsigned m = t % 2;
        const unsigned k = t / 2;
        if (k == kLoopbacks) return i % 2 == 0 ? ExplicitMessage(m) : ScanList(m);
        Loopback(world->ModuleNo(m), static_cast<uint8_t>(kFirstLoopback + k), i);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

// Closing and activating one module again and again while threads use the other.
TEST_F(DevicenetStress, OneModuleCyclesWhileTheOtherIsBusy) {
    RunThreads(kLoopbacks + 1, [&](unsigned t, unsigned i) {
        // The cycling thread never touches module 0, whose loopbacks must go on undisturbed. Each
        // pass ends with ActiveModule, so TearDown finds module 1 activated unless a call failed.
        if (t == kLoopbacks) {
            const uint8_t other = world->ModuleNo(1);
            uint16_t r = api.CloseModule(other);
            if (r != DNET_RES_OK) failures.Add(Describe("CloseModule", other, 0, r));
            r = api.ActiveModule(other);
            if (r != DNET_RES_OK) failures.Add(Describe("ActiveModule", other, 0, r));
            return;
        }
        Loopback(world->ModuleNo(0), static_cast<uint8_t>(kFirstLoopback + t), i);
    });
    EXPECT_EQ(failures.Count(), 0u) << failures.Summary();
}

}  // namespace
}  // namespace devicenet_stress
