// The bad-argument sweep of the CANopen family: one table of calls, each with the result its
// public header documents, run over every world of tests/canopen_suite (one executable per
// world, canopen_sweep_<world>). The shared rows are in canopen_sweep_test.cpp; what only one
// build exports or does differently comes from that build's file (<world>_sweep.cpp) through
// ThisBuild().
//
// After every row the sweep checks that the call sent nothing: on an initialised interface a
// blocking GetFirmwareVersion follows as a fence and must be the only request the interface
// saw; where the interface is not initialised, the InitMaster that ends the phase must be the
// first request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/canopen_suite/canopen_world.h"

namespace canopen_sweep {

using canopen_suite::CanopenApi;
using canopen_suite::kBitRate500k;
using canopen_suite::kMasterNode;
using canopen_suite::kNode;

// The output variables and buffers of a call, each as large as any call may fill.
struct Outputs {
    uint8_t byte = 0, byte2 = 0, byte3 = 0;
    uint16_t word = 0, word2 = 0;
    uint32_t dword = 0;
    uint8_t data[1024] = {};
    uint16_t words[128] = {}, words2[8] = {};
    uint32_t dwords[64] = {};
    uint8_t flags[64] = {}, lengths[64] = {}, all[8 * 64] = {};
};

using Call = std::function<uint16_t(const CanopenApi& api, uint8_t no, Outputs& out)>;

// One case: what is called, and the result the header documents for it.
struct Row {
    std::string name;
    Call call;
    uint16_t expected;
};

// An operation called with arguments that are right for an initialised interface `no`.
struct InterfaceCall {
    const char* name;
    Call call;
};

// What a build adds to the family's table.
struct BuildSweep {
    // Interface numbers the build refuses (RES_INVALID_PORT), and one it accepts but that
    // never has an initialised master in the sweep.
    std::vector<uint8_t> invalidInterfaces;
    uint8_t unusedInterface;
    // The build's own operations that need an initialised interface (valid arguments).
    std::vector<InterfaceCall> interfaceCalls;
    // The build's own rows: on `no` before InitMaster (and again after ShutdownMaster), and
    // on the initialised interface.
    std::vector<Row> uninitialisedRows;
    std::vector<Row> initialisedRows;
    // Checked after every phase where the build can tell (may be empty): what the refused
    // interface numbers reached outside the world's interface, or an empty text when nothing.
    std::function<std::string()> refusedNumbersReached;
};

const BuildSweep& ThisBuild();

// A row's call: `a` the build's functions, `no` the interface, `o` the outputs.
#define SWEEP_CALL(expression)                                            \
    [](const CanopenApi& a [[maybe_unused]], uint8_t no [[maybe_unused]], \
       Outputs& o [[maybe_unused]]) -> uint16_t { return static_cast<uint16_t>(expression); }

// A callback that does nothing, for the Install rows.
void FIELDBUS_CALL NoCallback();

// A file of tests/data/eds.
std::string EdsFile(const char* name);

// An EDS load that fails leaves its result waiting: the next call returns it once more without
// loading (that call's arguments are ignored), after which the interface is idle again. Returns
// the first call's result and expects the second to repeat it.
uint16_t FailedLoad(const CanopenApi& a, uint8_t no, uint8_t node, const void* path);

}  // namespace canopen_sweep
