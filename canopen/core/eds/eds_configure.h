// Node configuration from an EDS text: the walk over the objects the loader uses (0x1000, 0x1005,
// 0x1014, the receive and transmit PDO communication and mapping objects) and the operations it
// drives. The walk talks to the node through EdsNodeTarget; the library's target calls the core
// operations with Block 1, and tests, the fuzz target and the benchmark may use their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "canopen/core/eds/eds_text.h"
#include "canopen/core/protocol.h"

namespace fieldbus::canopen {

class MasterState;

inline constexpr uint8_t kPdoReceive = 0;
inline constexpr uint8_t kPdoTransmit = 1;
inline constexpr unsigned kEdsPdoPerDirection = 512;

// One PDO as InstallPDO_List takes it.
struct EdsPdo {
    uint16_t cobId = 0;
    uint8_t rxTx = kPdoReceive;
    uint16_t pdoNo = 0;
    uint8_t txType = 0;
    uint16_t eventTimer = 0;
    uint8_t entryCount = 0;
    std::array<uint32_t, kMaxMappingEntries> entries{};
};

class EdsNodeTarget {
  public:
    virtual ~EdsNodeTarget() = default;
    virtual Result AddNode() = 0;
    // NMT start of the node; its result is not examined.
    virtual Result StartNode() = 0;
    virtual Result SetSyncCobId(uint16_t cobId) = 0;
    virtual Result SetEmcyCobId(uint16_t cobId) = 0;
    // Its result is not examined.
    virtual Result InstallPdo(const EdsPdo& pdo) = 0;
    // kOk while the node's interface can still be reached; otherwise the result that says why
    // (kInvalidPort, kNotInitialised). The PDO walks stop on it.
    virtual Result Reachable() = 0;
};

// Everything after the text is loaded: kOk, kEdsValue, or the failing operation's result.
Result ConfigureNode(const EdsText& text, EdsNodeTarget& target);

// The library's target: the core operations on `state`, all with Block 1. Once `stopping` is
// set (the state is going away) every operation answers kNotInitialised without sending.
class CoreNodeTarget final : public EdsNodeTarget {
  public:
    CoreNodeTarget(MasterState& state, uint8_t interfaceNo, uint8_t nodeId, uint16_t addValue1,
                   uint16_t addValue2, const std::atomic<bool>& stopping)
        : state_(state),
          interfaceNo_(interfaceNo),
          nodeId_(nodeId),
          addValue1_(addValue1),
          addValue2_(addValue2),
          stopping_(stopping) {}

    Result AddNode() override;
    Result StartNode() override;
    Result SetSyncCobId(uint16_t cobId) override;
    Result SetEmcyCobId(uint16_t cobId) override;
    Result InstallPdo(const EdsPdo& pdo) override;
    Result Reachable() override;

  private:
    bool Stopping() const { return stopping_.load(std::memory_order_acquire); }

    MasterState& state_;
    uint8_t interfaceNo_;
    uint8_t nodeId_;
    uint16_t addValue1_;
    uint16_t addValue2_;
    const std::atomic<bool>& stopping_;
};

}  // namespace fieldbus::canopen
