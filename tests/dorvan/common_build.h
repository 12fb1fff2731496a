// The build a common test file is compiled for: the library's expectation record (DORVAN_BUILD)
// and the prefix of the suite names (DORVAN_SUITE_PREFIX, so that CTest's names tell the two
// runs apart).
#pragma once

#include <cstdint>

#include "tests/dorvan/dorvan_world.h"

namespace dorvan_test {

#define DORVAN_PASTE(prefix, name) prefix##name
#define DORVAN_EXPAND(prefix, name) DORVAN_PASTE(prefix, name)
#define SUITE(name) DORVAN_EXPAND(DORVAN_SUITE_PREFIX, name)

// What the two libraries do differently, as data.
struct BuildExpectations {
    uint16_t dllVersion;
    uint32_t baseTimeoutMs;
    // After a time-out the slot is re-initialised (its mailbox emptied, late replies with it)
    // and the frame sent once more.
    bool resendsAfterTimeout;
    // Frames sent, and RemoveIrq + Init pairs, for a command that gets no reply at all.
    uint32_t sendsOnSilence;
    uint32_t reinitsOnSilence;
};

inline constexpr BuildExpectations kXpe = {.dllVersion = 17,
                                           .baseTimeoutMs = 300,
                                           .resendsAfterTimeout = true,
                                           .sendsOnSilence = 2,
                                           .reinitsOnSilence = 2};
inline constexpr BuildExpectations kCe = {.dllVersion = 33,
                                          .baseTimeoutMs = 500,
                                          .resendsAfterTimeout = false,
                                          .sendsOnSilence = 1,
                                          .reinitsOnSilence = 0};
inline constexpr const BuildExpectations& kBuild = DORVAN_BUILD;

inline constexpr uint16_t kDllVersion = kBuild.dllVersion;
inline constexpr uint32_t kSendsOnSilence = kBuild.sendsOnSilence;
inline constexpr uint32_t kReinitsOnSilence = kBuild.reinitsOnSilence;
inline constexpr uint32_t kBaseTimeoutMs = kBuild.baseTimeoutMs;

using SUITE(Modules) = DorvanWorld;

}  // namespace dorvan_test
