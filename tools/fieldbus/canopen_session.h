// A CANopen session for the command-line programs: either a real converter on a COM port, or
// the simulated converter started in this process (a node 5 on its bus), reached the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/canopen/pty_converter.h"

namespace fieldbus::tools {

struct CanopenSessionOptions {
    int realPort = 0;  // > 0: use this COM port; 0: start the simulated converter
    uint8_t simulatedPort = 7;
    uint8_t node = 5;
    std::string edsForNode;  // simulated node from this EDS file (empty: a minimal node)
};

class CanopenSession {
  public:
    explicit CanopenSession(const CanopenSessionOptions& options);
    ~CanopenSession();
    // Starts the world (if simulated) and initialises the master; prints what went wrong.
    bool Open();
    uint8_t Port() const { return port_; }
    bool Simulated() const { return converter_ != nullptr; }
    sim::canopen::PtyConverter* Converter() { return converter_.get(); }

  private:
    CanopenSessionOptions options_;
    uint8_t port_ = 0;
    bool initialised_ = false;
    std::unique_ptr<sim::canopen::ComPatternFolder> folder_;
    std::unique_ptr<sim::canopen::PtyConverter> converter_;
};

// "RES_OK (0)", "RES_TIMEOUT (35)", or "firmware status 102".
std::string ResultName(uint16_t result);

}  // namespace fieldbus::tools
