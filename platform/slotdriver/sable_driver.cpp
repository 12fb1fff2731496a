#include "platform/slotdriver/slot_driver.h"
#include "platform/slotdriver/slot_modules.h"

namespace fieldbus::slotdriver {

uint16_t SableDriver::Init(uint8_t slot) {
    return Sable_Init(slot);
}
uint16_t SableDriver::RunUserProgram(uint8_t slot) {
    return Sable_RunUserProgram(slot);
}
uint16_t SableDriver::LoadInit(uint8_t slot) {
    return Sable_Load_Init(slot);
}
uint16_t SableDriver::LoadRunProgram(uint8_t slot) {
    return Sable_Load_RunProgram(slot);
}
uint16_t SableDriver::RemoveIrq(uint8_t slot) {
    return Sable_RemoveIrq(slot);
}
uint16_t SableDriver::SendCmd(uint8_t slot, std::span<const uint8_t> frame) {
    return Sable_SendCmd(slot, frame.data(), static_cast<uint16_t>(frame.size()));
}
uint16_t SableDriver::ReceiveCmd(uint8_t slot, std::span<uint8_t> buffer) {
    uint32_t length = 0;  // the message's length; the frame's own length field is what counts
    return Sable_ReceiveCmd(slot, buffer.data(), &length);
}
uint16_t SableDriver::ReadByte(uint8_t slot, uint16_t offset, uint8_t& value) {
    return Sable_DPRAMReadByte(slot, offset, &value);
}
uint16_t SableDriver::WriteByte(uint8_t slot, uint16_t offset, uint8_t value) {
    return Sable_DPRAMWriteByte(slot, offset, value);
}
uint16_t SableDriver::ReadBytes(uint8_t slot, uint16_t offset, std::span<uint8_t> out) {
    return Sable_DPRAMReadMultiByte(slot, offset, out.data(), static_cast<uint16_t>(out.size()));
}
uint8_t SableDriver::FindModules(std::string_view modelCode,
                                 std::array<uint8_t, SABLE_SLOT_COUNT>& slots) {
    return slotdriver::FindModules(modelCode, slots);
}

}  // namespace fieldbus::slotdriver
