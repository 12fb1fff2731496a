// Stress cases of the CANopen family, run over every world of tests/canopen_suite (one
// executable per world, canopen_stress_<world>): many threads on one interface and on several,
// event rings with several writers and readers, callbacks that call the getters while events
// arrive, ShutdownMaster while calls are blocked, an EDS load beside other traffic. Every case
// runs its load for a bounded time and checks every result each thread gets; waits have
// generous deadlines, nothing is timed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/canopen_suite/canopen_world.h"
#include "tests/stress/load.h"

namespace canopen_stress {

namespace sim = canopen_suite::sim;

// A second simulated interface of the world's kind, beside the world's own; started after the
// world (it lives in the world's COM-port folder or on its backplane).
class SecondInterface {
  public:
    virtual ~SecondInterface() = default;
    virtual uint8_t InterfaceNo() const = 0;
    // The number that the event getters report for its events.
    virtual uint8_t EventInterfaceNo() const = 0;
    virtual void WithFirmware(const std::function<void(sim::CanopenFirmware&)>& f) = 0;
};

// Defined by the world's build file (<world>_stress.cpp).
std::unique_ptr<SecondInterface> StartSecondInterface();

using stress::Failures;
using stress::kLoadTime;
using stress::RunThreads;

}  // namespace canopen_stress
