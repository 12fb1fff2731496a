// The world of the driver's end-to-end tests: libCalder.so driven by the HMI runtime emulator of
// tools/, a private COM-port folder for the emulated converters, and the boards of the stand-in
// libraries emptied before each case (each case runs in its own process).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Calder.h"
#include "sim/canopen/pty_converter.h"
#include "tools/fieldbus/hmi/hmi_runtime.h"

namespace calder_test {

using fieldbus::tools::HmiGroupResult;
using fieldbus::tools::HmiRuntime;

struct CalderWorld : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        EXPECT_EQ(runtime.Open(), CALDER_VERSION_TEXT);
    }
    void TearDown() override { runtime.Close(); }

    // One group of one item.
    HmiGroupResult ReadOne(const std::string& header, const std::string& address) {
        return runtime.ReadGroup(header, {address});
    }

    fieldbus::sim::canopen::ComPatternFolder folder;
    HmiRuntime runtime;
};

}  // namespace calder_test
