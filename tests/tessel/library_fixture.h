// The fixture of the library tests: Tessel's library over the in-memory serial and trace
// functions of fake_serial.h, with one converter present on COM3.
#pragma once

#include <gtest/gtest.h>

#include "tests/tessel/fake_serial.h"

namespace tessel_test {

inline constexpr uint8_t kPort = 3;

// Answers every command with a plain reply of `params`.
struct TesselLibraryTest : ::testing::Test {
    void SetUp() override {
        World().present = {kPort};
        World().open = {kPort};
        Answer({});
    }
    void Answer(Bytes params) {
        World().answer = [params](uint8_t, const Bytes& frame) {
            return CommandReply(frame[1], params);
        };
    }
    void AnswerRaw(Bytes reply) {
        World().answer = [reply](uint8_t, const Bytes&) { return reply; };
    }
    FakeTessel t;
    usb::TesselLibrary& lib = t.library;
};

}  // namespace tessel_test
