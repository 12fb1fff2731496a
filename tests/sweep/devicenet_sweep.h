// The bad-argument sweep of the DeviceNet family (Dorvan_XPe, Dorvan_CE, Tessel): one table of
// calls with the results DevicenetResults.h and the builds' headers document, one executable
// per build (devicenet_sweep_<build>). The shared rows are in devicenet_sweep_test.cpp; the
// build's file (<build>_sweep.cpp) gives its world (the simulated module or converter) and the
// rows of the operations only it exports.
//
// After every row on an active module a GetFirmwareVersion follows as a fence and must be the
// only frame that reached the device; before ActiveModule and after CloseModule, the frames seen
// once the module has been activated and fenced must all be version queries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DevicenetResults.h"
#include "devicenet/core/operations.h"
#include "fieldbus_api.h"

namespace devicenet_sweep {

// The C functions of one build: the shared list, and the module functions every build has.
struct DevicenetApi {
#define DEVICENET_SWEEP_POINTER(name, params, args) uint16_t(FIELDBUS_CALL* name) params = nullptr;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_SWEEP_POINTER)
#undef DEVICENET_SWEEP_POINTER
    uint16_t(FIELDBUS_CALL* ActiveModule)(uint8_t) = nullptr;
    uint16_t(FIELDBUS_CALL* CloseModule)(uint8_t) = nullptr;
    uint16_t(FIELDBUS_CALL* ResetFirmware)(uint8_t) = nullptr;
};
#define DEVICENET_SWEEP_FILL(name, params, args) api.name = &DEVICENET_SWEEP_PREFIX(name);

// Outputs of a call, larger than any call fills. Count and length start at 77, so a row can
// tell that a failure set them to 0.
struct Outputs {
    uint16_t count = 77;
    uint16_t length = 77;
    uint8_t bytes[256] = {}, macs[256] = {}, types[256] = {};
    uint16_t in[256] = {}, out[256] = {}, eprs[256] = {}, words[256] = {};
    uint8_t data[2048] = {};
    char name[16] = {};
    uint32_t dword = 0;
};

using Call = std::function<uint16_t(const DevicenetApi& a, uint8_t module, Outputs& o)>;

// Which count or length output a failing call must set to 0.
enum class Zeroed { None, Count, Length };

struct Row {
    std::string name;
    Call call;
    uint16_t expected;
    Zeroed zeroed = Zeroed::None;
};

// An operation with arguments that are right for an active module.
struct ModuleCall {
    const char* name;
    Call call;
    Zeroed zeroed = Zeroed::None;
};

// What the sweep needs of a build and its simulated device.
class DevicenetWorld {
  public:
    virtual ~DevicenetWorld() = default;
    // Puts the device in place; the library has not activated it yet.
    virtual bool Start(std::string* error) = 0;
    virtual void Stop() = 0;
    virtual const DevicenetApi& Api() const = 0;
    virtual uint8_t Module() const = 0;
    // Module numbers the build cannot reach, with the result of a command on each.
    virtual std::vector<std::pair<uint8_t, uint16_t>> InvalidModules() const = 0;
    // The result of a command on the module before ActiveModule (and after CloseModule).
    virtual uint16_t ClosedResult() const = 0;
    // The command frames that reached the device since the last call, oldest first.
    virtual std::vector<std::vector<uint8_t>> TakeFrames() = 0;
    // The build's own operations that need an active module.
    virtual std::vector<ModuleCall> ModuleCalls() const = 0;
    // The build's own rows: before ActiveModule (and after CloseModule), and while active.
    virtual std::vector<Row> ClosedRows() const = 0;
    virtual std::vector<Row> ActiveRows() const = 0;
};

std::unique_ptr<DevicenetWorld> MakeWorld();

#define DEVICENET_SWEEP_CALL(expression)                                   \
    [](const DevicenetApi& a [[maybe_unused]], uint8_t m [[maybe_unused]], \
       Outputs& o [[maybe_unused]]) -> uint16_t { return static_cast<uint16_t>(expression); }

}  // namespace devicenet_sweep
