// The journals of the simulated world keep the newest records at a fixed capacity, so a long
// soak run or session does not grow: the ring itself, the slot stand-in's frame journal, the
// CANopen master module's request journal, the serial CAN converter's host lines with the
// frames its bus carried, the CAN board stand-in's call journal and the PCI board driver
// stand-in's journals.
#include "sim/support/bounded_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/kestrel.h"
#include "platform/os/os.h"
#include "platform/sable.h"
#include "platform/vantor.h"
#include "sim/canopen/pty_converter.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/kestrel/kestrel_control.h"
#include "sim/sable/sable_control.h"
#include "sim/serial_can/serial_can_converter.h"
#include "sim/vantor/vantor_control.h"

namespace fieldbus::sim {
namespace {

TEST(BoundedLog, KeepsTheNewestRecordsOldestFirst) {
    BoundedLog<int> log(3);
    for (int i = 1; i <= 2; ++i) log.Push(i);
    EXPECT_EQ(log.Snapshot(), (std::vector<int>{1, 2}));
    for (int i = 3; i <= 7; ++i) log.Push(i);
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_EQ(log.Dropped(), 4u);
    EXPECT_EQ(log.Take(), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(log.Size(), 0u);
    log.Push(8);
    EXPECT_EQ(log.Snapshot(), (std::vector<int>{8}));
}

// A module that answers nothing: only the stand-in's journal sees its frames.
class SilentModule final : public sable::SlotModule {
  public:
    uint16_t Kind() const override { return 0; }
    std::string Name() const override { return "SILENT"; }
    uint32_t DpramSize() const override { return 16; }
    void OnCommand(std::span<const uint8_t>, sable::ModuleHost&) override {}
};

using Frames = std::vector<std::vector<uint8_t>>;

// A journal of the frames sent to a slot: the stand-in's own, or that of the module in it.
struct SlotJournalCase {
    const char* name;
    std::shared_ptr<sable::SlotModule> (*module)();
    Frames (*take)(uint8_t slot, sable::SlotModule& module);
};
void PrintTo(const SlotJournalCase& c, std::ostream* os) {
    *os << c.name;
}

const SlotJournalCase kSlotJournals[] = {
    {"StandInsSentFrames", [] { return std::shared_ptr<sable::SlotModule>(new SilentModule); },
     [](uint8_t slot, sable::SlotModule&) { return sable::SentFrames(slot); }},
    {"CanopenModulesRequests",
     [] {
         auto module = std::make_shared<canopen::CanopenSlotModule>();
         module->SetFaults({.answer = false});  // acknowledgements only
         return std::shared_ptr<sable::SlotModule>(module);
     },
     [](uint8_t, sable::SlotModule& module) {
         return static_cast<canopen::CanopenSlotModule&>(module).TakeRequests();
     }},
};

class SlotJournal : public ::testing::TestWithParam<SlotJournalCase> {};

TEST_P(SlotJournal, KeepsTheNewestFramesAtAFixedCapacity) {
    constexpr uint8_t kSlot = 2;
    sable::ResetBackplane();
    const std::shared_ptr<sable::SlotModule> module = GetParam().module();
    sable::InsertModule(kSlot, module);
    ASSERT_EQ(Sable_Init(kSlot), sable::kDriverOk);
    constexpr unsigned kFrames = 10000;
    for (unsigned i = 0; i < kFrames; ++i) {
        // A code no firmware knows, numbered.
        const uint8_t frame[3] = {0x7E, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        ASSERT_EQ(Sable_SendCmd(kSlot, frame, sizeof frame), sable::kDriverOk);
        // What the module posts (its acknowledgement) is taken, so the mailbox never fills.
        uint8_t message[SABLE_MAILBOX_SIZE];
        uint32_t length = 0;
        while (Sable_ReceiveCmd(kSlot, message, &length) == sable::kDriverOk) {
        }
    }
    const Frames frames = GetParam().take(kSlot, *module);
    ASSERT_LT(frames.size(), kFrames);
    ASSERT_FALSE(frames.empty());
    const unsigned last = kFrames - 1;
    EXPECT_EQ(frames.back(), (std::vector<uint8_t>{0x7E, static_cast<uint8_t>(last),
                                                   static_cast<uint8_t>(last >> 8)}));
    EXPECT_EQ(sable::CallCount(kSlot, sable::DriverCall::SendCmd), kFrames);
    sable::ResetBackplane();
}

INSTANTIATE_TEST_SUITE_P(Backplane, SlotJournal, ::testing::ValuesIn(kSlotJournals),
                         [](const auto& info) { return std::string(info.param.name); });

// The host end of a serial CAN converter's line, raw: what it writes is taken in order.
class HostLine {
  public:
    explicit HostLine(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios tio{};
        if (fd_ < 0 || tcgetattr(fd_, &tio) != 0) return;
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~HostLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    bool Write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
        }
        return true;
    }
    // Reads until `text` has come (or nothing comes for a few seconds).
    bool Await(const std::string& text) {
        std::string got;
        while (got.find(text) == std::string::npos) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

  private:
    int fd_;
};

TEST(SerialCanJournals, HostLinesAndBusFramesKeepTheNewestAtAFixedCapacity) {
    canopen::ComPatternFolder folder;
    ASSERT_TRUE(folder.Ok());
    serialcan::ConverterOptions options;
    options.portNumber = 4;
    serialcan::SerialCanConverter converter(options);
    std::string error;
    ASSERT_TRUE(converter.Start(&error)) << error;
    HostLine host(os::ComPortPath(options.portNumber));
    ASSERT_TRUE(host.Ok());
    // Numbered frame lines, which go onto the bus unanswered; then a set-up command, whose
    // answer shows that every line before it has been taken.
    constexpr unsigned kLines = 5000;
    auto frameLine = [](unsigned i) {
        char line[16];
        std::snprintf(line, sizeof line, "t1002%04X\r", i);
        return std::string(line);
    };
    std::string lines;
    for (unsigned i = 0; i < kLines; ++i) lines += frameLine(i);
    ASSERT_TRUE(host.Write(lines + "S\r"));
    ASSERT_TRUE(host.Await("!\r"));

    const std::vector<std::string> taken = converter.TakeHostLines();
    ASSERT_EQ(taken.size(), serialcan::kHostLineRecords);
    EXPECT_EQ(taken.front(), frameLine(kLines + 1 - serialcan::kHostLineRecords));
    EXPECT_EQ(taken.back(), "S\r");
    const std::vector<can::Frame> frames = converter.Bus()->TakeTransmitted();
    ASSERT_EQ(frames.size(), can::kTransmittedFrames);
    const unsigned last = kLines - 1;
    EXPECT_EQ(frames.back().id, 0x100u);
    EXPECT_EQ(frames.back().data[0], static_cast<uint8_t>(last >> 8));
    EXPECT_EQ(frames.back().data[1], static_cast<uint8_t>(last));
}

TEST(VantorJournal, DriverCallsKeepTheNewestAtAFixedCapacity) {
    vantor::Reset();
    for (size_t i = 0; i < vantor::kCallRecords; ++i)
        ASSERT_EQ(Vantor_OpenBoard(5),
                  VANTOR_ERR_NO_BOARD);  // no board there: journalled all the same
    ASSERT_EQ(Vantor_CloseBoard(5), VANTOR_ERR_NO_BOARD);
    const std::vector<std::string> calls = vantor::TakeCalls();
    ASSERT_EQ(calls.size(), vantor::kCallRecords);
    EXPECT_EQ(calls.front(), "OpenBoard 5");
    EXPECT_EQ(calls.back(), "CloseBoard 5");
    vantor::Reset();
}

TEST(KestrelJournal, DriverCallsAndSentMessagesKeepTheNewestAtAFixedCapacity) {
    kestrel::ResetComputer();
    constexpr uint8_t kEmpty = 3;  // no board there: every call is journalled all the same
    for (size_t i = 0; i < kestrel::kJournalRecords; ++i)
        ASSERT_EQ(Kestrel_CloseBoard(kEmpty), KESTREL_NO_BOARD);
    ASSERT_EQ(Kestrel_OpenBoard(kEmpty), KESTREL_NO_BOARD);
    const std::vector<kestrel::DriverCall> calls = kestrel::Calls(kEmpty);
    ASSERT_EQ(calls.size(), kestrel::kJournalRecords);
    EXPECT_EQ(calls.front(), kestrel::DriverCall::CloseBoard);
    EXPECT_EQ(calls.back(), kestrel::DriverCall::OpenBoard);
    kestrel::ResetComputer();
}

}  // namespace
}  // namespace fieldbus::sim
