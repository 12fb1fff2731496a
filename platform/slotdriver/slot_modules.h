// Module enumeration over the platform SDK's module-name query, shared by every slot-module
// library. The build links one SDK binding: harrow_sdk.cpp (x86 controllers) or fell_sdk.cpp
// (CE controllers).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/sable.h"

namespace fieldbus::slotdriver {

using ModuleName = std::array<char, SABLE_MODULE_NAME_SIZE>;

// The platform SDK's query: fills `name` and returns the module-kind code.
uint16_t QueryModuleName(uint8_t slot, ModuleName& name);

// The slots, ascending, whose module name begins with `modelCode`; returns how many were found.
uint8_t FindModules(std::string_view modelCode, std::array<uint8_t, SABLE_SLOT_COUNT>& slots);

}  // namespace fieldbus::slotdriver
