// The build a common test file is compiled for (DORVAN_XPE or DORVAN_CE): suite names that carry
// it, and the build's constants.
#pragma once

#include <cstdint>

#include "tests/dorvan/dorvan_world.h"

namespace dorvan_test {

// Suite names carry the build, so CTest's names tell the two runs apart.
#if defined(DORVAN_XPE)
#define SUITE(name) DorvanXpe##name
inline constexpr uint16_t kDllVersion = 17;
inline constexpr uint32_t kSendsOnSilence = 2;
inline constexpr uint32_t kReinitsOnSilence = 2;
inline constexpr uint32_t kBaseTimeoutMs = 300;
#else
#define SUITE(name) DorvanCe##name
inline constexpr uint16_t kDllVersion = 33;
inline constexpr uint32_t kSendsOnSilence = 1;
inline constexpr uint32_t kReinitsOnSilence = 0;
inline constexpr uint32_t kLateReplyMs = 600;
inline constexpr uint32_t kBaseTimeoutMs = 500;
#endif

using SUITE(Modules) = DorvanWorld;

}  // namespace dorvan_test
