// The world of a PellamU end-to-end test: a simulated CANopen master board as board 0 in the
// simulated computer behind libKestrel.so, with node 5 on its bus, reached by the library only
// through the driver, and a scratch current directory for segment files. Each test case runs in
// its own process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PellamU.h"
#include "sim/kestrel/canopen_board.h"
#include "sim/kestrel/kestrel_control.h"
#include "tests/support/wait_for.h"

namespace pellam_test {

namespace kestrel = fieldbus::sim::kestrel;
namespace sim = fieldbus::sim::canopen;
using fieldbus::test::WaitFor;
using sim::Bytes;

inline constexpr uint8_t kBoard = 0;
inline constexpr uint8_t kMasterNode = 0x7F;
inline constexpr uint8_t kNode = 5;
inline constexpr uint8_t kBitRate500k = 5;

class PellamWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        kestrel::ResetComputer();
        std::string folder = (std::filesystem::temp_directory_path() / "pellam_XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        scratch_ = folder;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        board_ = InsertCanopenBoard(kBoard);
        board_->Firmware()->AttachNode(kNode);
    }
    void TearDown() override {
        Pellam_ShutdownMaster(kBoard);
        kestrel::ResetComputer();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static std::shared_ptr<kestrel::CanopenPciBoard> InsertCanopenBoard(
        uint8_t board, kestrel::CanopenBoardOptions options = {}) {
        auto b = std::make_shared<kestrel::CanopenPciBoard>(options);
        kestrel::InsertBoard(board, b);
        return b;
    }

    // InitMaster, then the node added to the board's list.
    void StartMaster(uint8_t masterNode = kMasterNode) {
        ASSERT_EQ(Pellam_InitMaster(kBoard, masterNode, kBitRate500k, 1), RES_OK);
        ASSERT_EQ(Pellam_AddNode(kBoard, kNode, 0, 0, 0, 1), RES_OK);
    }

    // The messages the board took, without the event thread's polls.
    static std::vector<kestrel::SentMessage> Requests(uint8_t board = kBoard) {
        std::vector<kestrel::SentMessage> out;
        for (kestrel::SentMessage& m : kestrel::SentMessages(board))
            if (m.bytes.empty() || m.bytes[0] != 0x40) out.push_back(std::move(m));
        return out;
    }
    static size_t RequestsWithCode(uint8_t code, uint8_t board = kBoard) {
        const auto all = kestrel::SentMessages(board);
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [code](const auto& m) {
            return !m.bytes.empty() && m.bytes[0] == code;
        }));
    }
    // The driver calls of the board, without those the event thread and the callback make all
    // the time (sends and receives).
    static std::vector<kestrel::DriverCall> SetupCalls(uint8_t board = kBoard) {
        std::vector<kestrel::DriverCall> out;
        for (kestrel::DriverCall c : kestrel::Calls(board))
            if (c != kestrel::DriverCall::SendMessage && c != kestrel::DriverCall::ReceiveMessage)
                out.push_back(c);
        return out;
    }

    std::shared_ptr<kestrel::CanopenPciBoard> board_;
    std::filesystem::path scratch_, previous_;
};

}  // namespace pellam_test
