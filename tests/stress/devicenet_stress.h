// The world of the DeviceNet stress cases: two modules (or converters) of one build, each with
// its simulated slaves, and the build's functions (the table of tests/sweep).
#pragma once

#include <memory>
#include <string>

#include "sim/devicenet_module/devicenet_module.h"
#include "tests/sweep/devicenet_sweep.h"

namespace devicenet_stress {

using devicenet_sweep::DevicenetApi;

class DevicenetWorld {
  public:
    virtual ~DevicenetWorld() = default;
    // Puts both devices in place; the library has not activated them yet.
    virtual bool Start(std::string* error) = 0;
    virtual void Stop() = 0;
    virtual const DevicenetApi& Api() const = 0;
    // Device m (0 or 1): its module number and its firmware with the bus.
    virtual uint8_t ModuleNo(unsigned m) const = 0;
    virtual fieldbus::sim::devicenet::DevicenetMasterModule& Module(unsigned m) = 0;
};

// Defined by the build's file (<build>_stress.cpp).
std::unique_ptr<DevicenetWorld> MakeWorld();

}  // namespace devicenet_stress
