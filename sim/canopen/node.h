// One simulated CANopen slave node on the bus: its object dictionary, NMT state and whether it
// is on the bus at all. What it does on the bus (answering SDOs, PDOs, heartbeats) is driven by
// the firmware model, which plays the bus.
#pragma once

#include <cstdint>

#include "sim/canopen/object_dictionary.h"

namespace fieldbus::sim::canopen {

// CiA 301 NMT states, coded as a node reports them in its heartbeat or guarding answer.
enum class NmtState : uint8_t {
    Initialising = 0x00,
    Stopped = 0x04,
    Operational = 0x05,
    PreOperational = 0x7F,
};

class SimNode {
  public:
    SimNode(uint8_t id, ObjectDictionary od) : id_(id), od_(std::move(od)) {}

    uint8_t Id() const { return id_; }
    ObjectDictionary& Dictionary() { return od_; }
    const ObjectDictionary& Dictionary() const { return od_; }

    NmtState State() const { return state_; }
    void SetState(NmtState state) { state_ = state; }

    // An offline node is cut off the bus: it answers no SDO, guarding request or remote frame,
    // sends no heartbeat, PDO or EMCY and misses NMT commands.
    bool Online() const { return online_; }
    void SetOnline(bool online) { online_ = online; }

    // Producer heartbeat time in ms: object 0x1017 when the node has one.
    uint16_t HeartbeatProducerMs() const;
    void SetHeartbeatProducerMs(uint16_t ms);

    // Reset node restores the defaults of every object, reset communication those of 0x1000 to
    // 0x1FFF; either way the node passes through initialisation into pre-operational.
    void Reset(bool communicationOnly);

    // The COB-IDs the node uses: objects 0x1005 and 0x1014 (bits 0 to 10) when present, else
    // the CiA 301 defaults 0x80 and 0x80 + node id.
    uint16_t SyncCobId() const;
    uint16_t EmcyCobId() const;

  private:
    uint8_t id_;
    ObjectDictionary od_;
    NmtState state_ = NmtState::PreOperational;
    bool online_ = true;
    uint16_t heartbeatMs_ = 0;  // for nodes without 0x1017
};

}  // namespace fieldbus::sim::canopen
