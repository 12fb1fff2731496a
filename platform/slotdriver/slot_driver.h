// The slot-module driver as one interface: the Sable calls of platform/sable.h and the module
// enumeration of the platform SDK. A library's logic calls the driver only through it, so the
// logic runs against a fake driver (and a virtual clock) in tests; SableDriver forwards every
// call to the driver library itself.
//
// Every call returns the driver's 16-bit code, 0 for success. Threading: as the driver's, which
// may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/sable.h"

namespace fieldbus::slotdriver {

class SlotDriver {
  public:
    virtual ~SlotDriver() = default;

    virtual uint16_t Init(uint8_t slot) = 0;
    virtual uint16_t RunUserProgram(uint8_t slot) = 0;
    virtual uint16_t LoadInit(uint8_t slot) = 0;
    virtual uint16_t LoadRunProgram(uint8_t slot) = 0;
    virtual uint16_t RemoveIrq(uint8_t slot) = 0;
    // The module takes the whole frame (at most SABLE_MAILBOX_SIZE bytes).
    virtual uint16_t SendCmd(uint8_t slot, std::span<const uint8_t> frame) = 0;
    // 0: the oldest waiting message was copied into `buffer`, which holds SABLE_MAILBOX_SIZE
    // bytes; nonzero: none waits.
    virtual uint16_t ReceiveCmd(uint8_t slot, std::span<uint8_t> buffer) = 0;
    virtual uint16_t ReadByte(uint8_t slot, uint16_t offset, uint8_t& value) = 0;
    virtual uint16_t WriteByte(uint8_t slot, uint16_t offset, uint8_t value) = 0;
    virtual uint16_t ReadBytes(uint8_t slot, uint16_t offset, std::span<uint8_t> out) = 0;
    // The slots, ascending, whose module name begins with `modelCode`; returns how many.
    virtual uint8_t FindModules(std::string_view modelCode,
                                std::array<uint8_t, SABLE_SLOT_COUNT>& slots) = 0;
};

// The driver library itself (and the SDK the build links for the module-name query).
class SableDriver final : public SlotDriver {
  public:
    uint16_t Init(uint8_t slot) override;
    uint16_t RunUserProgram(uint8_t slot) override;
    uint16_t LoadInit(uint8_t slot) override;
    uint16_t LoadRunProgram(uint8_t slot) override;
    uint16_t RemoveIrq(uint8_t slot) override;
    uint16_t SendCmd(uint8_t slot, std::span<const uint8_t> frame) override;
    uint16_t ReceiveCmd(uint8_t slot, std::span<uint8_t> buffer) override;
    uint16_t ReadByte(uint8_t slot, uint16_t offset, uint8_t& value) override;
    uint16_t WriteByte(uint8_t slot, uint16_t offset, uint8_t value) override;
    uint16_t ReadBytes(uint8_t slot, uint16_t offset, std::span<uint8_t> out) override;
    uint8_t FindModules(std::string_view modelCode,
                        std::array<uint8_t, SABLE_SLOT_COUNT>& slots) override;
};

}  // namespace fieldbus::slotdriver
