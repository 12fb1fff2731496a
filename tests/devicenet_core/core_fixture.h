// The DeviceNet core tests' in-memory world: a transport that records every exchange and answers
// with a scripted reply, recording diagnostics, the build traits and the fixture, the frame
// builders, and the arguments and output variables the operations are called with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicenet/core/core.h"

namespace fieldbus::devicenet::core_test {

using Bytes = std::vector<uint8_t>;

// Records every exchange and answers with a scripted reply (or a scripted failure).
class FakeTransport final : public Transport {
  public:
    Result ExchangeCommand(uint8_t module, std::span<const uint8_t> frame, std::span<uint8_t> reply,
                           uint16_t timeoutMs, Operation op) override {
        modules.push_back(module);
        frames.emplace_back(frame.begin(), frame.end());
        timeouts.push_back(timeoutMs);
        ops.push_back(op);
        if (failure != kOk) return failure;
        std::copy(nextReply.begin(), nextReply.begin() + std::min(nextReply.size(), reply.size()),
                  reply.begin());
        return ReplyResult(reply);
    }

    // A reply whose parameter length field is `m` and whose parameters are `params`.
    void Answer(uint16_t m, Bytes params = {}) {
        nextReply = {0xA0, 0xA1, 0xA2, 0xA3, static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8)};
        nextReply.insert(nextReply.end(), params.begin(), params.end());
    }

    std::vector<uint8_t> modules;
    std::vector<Bytes> frames;
    std::vector<uint16_t> timeouts;
    std::vector<Operation> ops;
    Bytes nextReply = Bytes(16, 0);
    Result failure = kOk;
};

class RecordingDiagnostics final : public Diagnostics {
  public:
    void Enter(Operation op) override { events.push_back(std::string(Name(op)) + " In"); }
    void Failed(Operation op, Result r) override {
        events.push_back(std::string(Name(op)) + " Error(" + std::to_string(r) + ")");
    }
    void Succeeded(Operation op, std::span<const uint8_t>, Result v) override {
        events.push_back(std::string(Name(op)) + " Out(" + std::to_string(v) + ")");
    }
    std::vector<std::string> events;
};

inline constexpr BuildTraits kXpe{300, 17, false, kBufferSize};
inline constexpr BuildTraits kCe{500, 33, false, kBufferSize};
inline constexpr BuildTraits kUsb{1000, 304, true, 519};

struct DevicenetCore : ::testing::Test {
    explicit DevicenetCore(const BuildTraits& traits = kXpe)
        : core(traits, transport, diagnostics) {}
    FakeTransport transport;
    RecordingDiagnostics diagnostics;
    Core core;
};

inline const uint8_t kImportMacs[] = {3, 4, 5};
inline const uint8_t kImportTypes[] = {1, 2, 1};
inline const uint16_t kImportIn[] = {0x0102, 2, 3};
inline const uint16_t kImportOut[] = {4, 0x0506, 6};
inline const uint16_t kImportEpr[] = {10, 20, 0x0A0B};

inline Bytes Header(uint8_t code, uint16_t n) {
    return {0x40, code, 0x00, 0x21, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}
inline Bytes Frame(uint8_t code, Bytes params) {
    Bytes f = Header(code, static_cast<uint16_t>(params.size()));
    f.insert(f.end(), params.begin(), params.end());
    return f;
}

// Output variables of the operations under test.
inline uint16_t g16 = 0;
// Large enough for every listing operation of every build.
inline constexpr size_t kLargestList = RecordsPerReply(kBufferSize, kSearchRecordSize);
inline uint8_t g8[kLargestList];
inline uint16_t g16s[4][kLargestList];
inline uint8_t gData[kBufferSize];

}  // namespace fieldbus::devicenet::core_test
