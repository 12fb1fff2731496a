// The world of a Marlow end-to-end test: a simulated converter on COM port 3 behind a
// pseudo-terminal, reached by the library through FIELDBUS_COM_PATTERN exactly as a real port,
// and a scratch current directory for segment files. Each test case runs in its own process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "Marlow.h"
#include "sim/canopen/pty_converter.h"

namespace marlow_test {

namespace sim = fieldbus::sim::canopen;
using sim::Bytes;

inline constexpr uint8_t kPort = 3;
inline constexpr uint8_t kMasterNode = 0x7F;
inline constexpr uint8_t kNode = 5;
inline constexpr uint8_t kBitRate500k = 5;

class MarlowWorld : public ::testing::Test {
  protected:
    explicit MarlowWorld(sim::ConverterOptions options = {.portNumber = kPort})
        : converter(std::move(options)) {}

    void SetUp() override {
        ASSERT_TRUE(folder_.Ok());
        scratch_ = std::filesystem::path(folder_.Folder()) / "cwd";
        std::filesystem::create_directories(scratch_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        std::string error;
        ASSERT_TRUE(converter.Start(&error)) << error;
        converter.Firmware()->AttachNode(kNode);
    }
    void TearDown() override {
        Marlow_ShutdownMaster(kPort);
        converter.Stop();
        std::filesystem::current_path(previous_);
    }

    // InitMaster, then the node added to the converter's list.
    void StartMaster(uint8_t masterNode = kMasterNode) {
        ASSERT_EQ(Marlow_InitMaster(kPort, masterNode, kBitRate500k, 1), RES_OK);
        ASSERT_EQ(Marlow_AddNode(kPort, kNode, 0, 0, 0, 1), RES_OK);
    }

    // Requests the converter received since the last call, without event polls.
    std::vector<Bytes> HostRequests() {
        std::vector<Bytes> out;
        for (const sim::WireRecord& r : converter.TakeLog())
            if (r.fromHost) out.push_back(r.payload);
        return out;
    }

    sim::ComPatternFolder folder_;
    sim::PtyConverter converter;
    std::filesystem::path scratch_, previous_;
};

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace marlow_test
