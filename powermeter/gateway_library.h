// SableW_PM's logic: one object per loaded library with the request and reply buffers, the
// library lock, a meter map per slot and every exported operation. It reaches the gateway only
// through the slot driver and waits only through the clock, both injected, so tests run it
// against a fake driver in virtual time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devicenet/core/frame.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/slotdriver/slot_driver.h"
#include "powermeter/command_exchange.h"
#include "powermeter/gateway_layout.h"
#include "powermeter/meter_map.h"
#include "powermeter/operations.h"
#include "powermeter/result_codes.h"

namespace fieldbus::powermeter {

class GatewayLibrary {
  public:
    GatewayLibrary(slotdriver::SlotDriver& driver, os::Clock& clock);
    GatewayLibrary(const GatewayLibrary&) = delete;
    GatewayLibrary& operator=(const GatewayLibrary&) = delete;

#define SABLEPM_DECLARE(name, params, args) Result name params;
    SABLEPM_OPERATIONS(SABLEPM_DECLARE)
#undef SABLEPM_DECLARE

  private:
    using Reply = devicenet::Reply;

    // One command: build the frame (`build` writes the parameters), exchange it, then `decode`
    // the reply into the outputs and return the operation's success result (or refuse the reply
    // with a code). CommandLocked runs under the lock its caller holds; RunCommand takes it.
    template <typename Build, typename Decode>
    Result CommandLocked(uint8_t slot, Command command, Build&& build, Decode&& decode);
    template <typename Build, typename Decode>
    Result RunCommand(uint8_t slot, Command command, Build&& build, Decode&& decode);
    Result PlainCommand(uint8_t slot, Command command);

    // A meter-data operation under the lock: the meter's record index from the slot's map,
    // then `access(record offset)`.
    template <typename Access>
    Result MeterAccess(uint8_t slot, uint8_t meterId, Access&& access);
    // Value bytes of the record from value `firstValue` on, read with the record's lock byte
    // held; returns the read's driver code.
    Result ReadValues(uint8_t slot, uint16_t recordOffset, uint16_t firstValue,
                      std::span<uint8_t> values);

    // The meter map of a slot, or nullptr for a slot above the controller's last.
    MeterMap* MapOf(uint8_t slot);
    void ResetMap(uint8_t slot);

    slotdriver::SlotDriver& driver_;
    CommandExchange exchange_;
    os::Mutex lock_;
    std::array<uint8_t, devicenet::kBufferSize> request_{};
    std::array<uint8_t, devicenet::kBufferSize> reply_{};
    std::array<MeterMap, SABLE_SLOT_COUNT> maps_{};
};

}  // namespace fieldbus::powermeter
