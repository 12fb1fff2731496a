// A CANopen session for the command-line programs: either a real converter on a COM port, or
// the simulated converter started in this process (a node 5 on its bus), reached the same way;
// or, with a PCI board number, the board through libPellamU.so (a simulated board with the node
// is put into the simulated computer when the board number holds none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fieldbus_api.h"
#include "sim/canopen/pty_converter.h"

namespace fieldbus::tools {

// The operations the programs call, from the library the session runs on.
struct CanopenApi {
    const char* prefix;  // "Marlow" or "Pellam"
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t, uint8_t, uint8_t, uint8_t);
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t);
    uint16_t(FIELDBUS_CALL* AddNode)(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t);
    uint16_t(FIELDBUS_CALL* SDOReadData)(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t*, uint8_t*,
                                         uint8_t);
    uint16_t(FIELDBUS_CALL* SDOWriteData)(uint8_t, uint8_t, uint16_t, uint8_t, uint32_t,
                                          const uint8_t*, uint16_t*, uint8_t*, uint8_t);
    uint16_t(FIELDBUS_CALL* NMTChangeState)(uint8_t, uint8_t, uint8_t, uint8_t);
};

struct CanopenSessionOptions {
    int realPort = 0;   // > 0: use this COM port; 0: start the simulated converter
    int pciBoard = -1;  // 0 to 15: use this PCI board through libPellamU.so instead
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
    // The InterfaceNo of the session: the COM port or the PCI board number.
    uint8_t Port() const { return port_; }
    const CanopenApi& Api() const;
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
