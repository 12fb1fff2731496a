// The map from meter ID to record index of one gateway, read from the meter-ID list in its
// dual-port memory when it is needed and not yet read.
//
// Threading: used only under the library lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/slotdriver/slot_driver.h"
#include "powermeter/result_codes.h"

namespace fieldbus::powermeter {

class MeterMap {
  public:
    MeterMap() { Reset(); }

    // Forgets the map: the next Record reads the list again.
    void Reset();

    // The record index of `meterId`, reading the list first when the map is not loaded: kOk and
    // `record`, kNoMeter, or the driver's code of a failed read of the list. A list count of 0 or
    // above 45 leaves the map unloaded (no meter is found), so the next call reads it again.
    Result Record(slotdriver::SlotDriver& driver, uint8_t slot, uint8_t meterId, uint8_t& record);

    bool Loaded() const { return loaded_; }

  private:
    Result Load(slotdriver::SlotDriver& driver, uint8_t slot);

    static constexpr uint8_t kNoRecord = 255;
    std::array<uint8_t, 256> record_{};
    bool loaded_ = false;
};

}  // namespace fieldbus::powermeter
