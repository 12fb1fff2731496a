#include "powermeter/meter_map.h"

#include "powermeter/gateway_layout.h"

namespace fieldbus::powermeter {

void MeterMap::Reset() {
    record_.fill(kNoRecord);
    loaded_ = false;
}

Result MeterMap::Load(slotdriver::SlotDriver& driver, uint8_t slot) {
    uint8_t count = 0;
    if (uint16_t e = driver.ReadByte(slot, kCountOffset, count); e != 0) return e;
    if (count == 0 || count > kMaxMeters) return kOk;
    for (uint8_t k = 0; k < count; ++k) {
        uint8_t id = 0;
        if (uint16_t e = driver.ReadByte(slot, static_cast<uint16_t>(kIdListOffset + k), id);
            e != 0) {
            Reset();  // a list read in part is no list
            return e;
        }
        record_[id] = k;
    }
    loaded_ = true;
    return kOk;
}

Result MeterMap::Record(slotdriver::SlotDriver& driver, uint8_t slot, uint8_t meterId,
                        uint8_t& record) {
    if (!loaded_) {
        if (Result r = Load(driver, slot); r != kOk) return r;
    }
    if (record_[meterId] == kNoRecord) return kNoMeter;
    record = record_[meterId];
    return kOk;
}

}  // namespace fieldbus::powermeter
