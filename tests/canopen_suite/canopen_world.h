// One suite for the behaviour that every CANopen build shares, run over a world per build.
//
// A world is the build's library (reached only through its C functions) and its simulated
// interface (reached only through the emulator). Each build contributes one adapter file that
// implements CanopenWorld and instantiates the suite with CANOPEN_SUITE_WORLD; see README.md.
// Every case runs in its own process (the libraries keep process-wide state).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanopenResults.h"
#include "canopen/core/shared_operations.h"
#include "fieldbus_api.h"
#include "sim/canopen/firmware.h"
#include "tests/support/wait_for.h"

namespace canopen_suite {

namespace sim = fieldbus::sim::canopen;
using fieldbus::test::WaitFor;
using sim::Bytes;

inline constexpr uint8_t kMasterNode = 0x7F;
inline constexpr uint8_t kNode = 5;
inline constexpr uint8_t kBitRate500k = 5;

// The C functions of one build, under the operation names: the shared list, plus the
// operations every build exports with a build-specific algorithm.
struct CanopenApi {
#define CANOPEN_SUITE_POINTER(name, params, args) uint16_t(FIELDBUS_CALL* name) params = nullptr;
    CANOPEN_SHARED_OPERATIONS(CANOPEN_SUITE_POINTER)
#undef CANOPEN_SUITE_POINTER
    uint16_t(FIELDBUS_CALL* GetVersion)(void) = nullptr;
    void(FIELDBUS_CALL* SetFunctionTimeout)(uint8_t InterfaceNo, uint32_t TimeoutMs) = nullptr;
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t InterfaceNo, uint8_t MasterNode, uint8_t BaudCode,
                                        uint8_t Block) = nullptr;
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t InterfaceNo) = nullptr;
    uint16_t(FIELDBUS_CALL* EDS_Load)(uint8_t InterfaceNo, uint8_t NodeId, const void* Path,
                                      uint16_t AddValue1, uint16_t AddValue2,
                                      uint8_t Block) = nullptr;
};

// What the suite needs of a world.
class CanopenWorld {
  public:
    virtual ~CanopenWorld() = default;

    // Starts the simulated interface (no node attached yet); false with the reason.
    virtual bool Start(std::string* error) = 0;
    // Stops it; the library has been shut down before.
    virtual void Stop() = 0;

    virtual const CanopenApi& Api() const = 0;
    // The InterfaceNo of the simulated interface, and the number that the event getters report
    // for its events.
    virtual uint8_t InterfaceNo() const = 0;
    virtual uint8_t EventInterfaceNo() const = 0;
    // The interface index that names its segment files.
    virtual uint8_t SegmentFileIndex() const = 0;
    // The library's version number.
    virtual uint16_t Version() const = 0;

    // Runs `f` with the firmware and its network locked.
    virtual void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) = 0;
    // Faults: the next `count` final replies to requests of `code` are lost; an interface that
    // takes every request and answers none.
    virtual void DropReplies(uint8_t code, uint32_t count) = 0;
    virtual void SetSilent(bool silent) = 0;
    // The requests that reached the interface since the last call, oldest first (without the
    // serial build's result and event polls).
    virtual std::vector<Bytes> TakeRequests() = 0;
};

using WorldFactory = std::unique_ptr<CanopenWorld> (*)();

// The fixture of every case: a started world with node kNode on the bus, and a scratch current
// directory for segment files.
class CanopenSuite : public ::testing::TestWithParam<WorldFactory> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // InitMaster (blocking), then node kNode added to the master's list.
    void StartMaster(uint8_t masterNode = kMasterNode);
    void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) {
        world->WithFirmware(f);
    }

    std::unique_ptr<CanopenWorld> world;
    CanopenApi api;
    uint8_t no = 0;

  private:
    std::filesystem::path scratch_, previous_;
};

// The suite's fixtures: one per behaviour group.
#define CANOPEN_SUITE_FIXTURES(X, ...) \
    X(MasterAndNmt, __VA_ARGS__)       \
    X(Sdo, __VA_ARGS__)                \
    X(Pdo, __VA_ARGS__)                \
    X(SyncEmcy, __VA_ARGS__)           \
    X(Callbacks, __VA_ARGS__)          \
    X(NonBlocking, __VA_ARGS__)        \
    X(Timeouts, __VA_ARGS__)           \
    X(Eds, __VA_ARGS__)

#define CANOPEN_SUITE_DECLARE_FIXTURE(fixture, ...) \
    class fixture : public CanopenSuite {};
CANOPEN_SUITE_FIXTURES(CANOPEN_SUITE_DECLARE_FIXTURE, unused)
#undef CANOPEN_SUITE_DECLARE_FIXTURE

// Runs every fixture of the suite over the world that `factory` makes; the cases are named
// <world>/<fixture>.<case>/<world>. Use once, in namespace canopen_suite, in the world's adapter.
#define CANOPEN_SUITE_INSTANTIATE_ONE(fixture, world, factory)           \
    INSTANTIATE_TEST_SUITE_P(world, fixture, ::testing::Values(factory), \
                             [](const auto&) { return std::string(#world); });
#define CANOPEN_SUITE_WORLD(world, factory)                               \
    CANOPEN_SUITE_FIXTURES(CANOPEN_SUITE_INSTANTIATE_ONE, world, factory) \
    WorldFactory ThisWorld() {                                            \
        return factory;                                                   \
    }                                                                     \
    const char* ThisWorldName() {                                         \
        return #world;                                                    \
    }

// The world of this executable's adapter, for other suites that run over the same worlds
// (tests/sweep, tests/stress): its factory and its name. Defined by CANOPEN_SUITE_WORLD.
WorldFactory ThisWorld();
const char* ThisWorldName();

}  // namespace canopen_suite
