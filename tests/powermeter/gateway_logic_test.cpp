// SableW_PM's logic against a fake slot driver in virtual time: request frames byte for byte,
// reply decoding, the command exchange's polls, time-outs and attempts, module handling, the
// meter map and the record lock byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>

#include "powermeter/gateway_library.h"
#include "tests/support/slot_driver_fakes.h"

namespace fieldbus::powermeter {
namespace {

using fieldbus::testing::Bytes;
using fieldbus::testing::FakeCall;
using fieldbus::testing::FakeEvent;
using fieldbus::testing::FakeSlotDriver;
using fieldbus::testing::VirtualClock;
using ::testing::Each;
using ::testing::ElementsAre;

constexpr uint8_t kSlot = 3;
constexpr uint16_t kDriverFault = 77;

// A reply to command `code` carrying `params` (parameter length = their number unless given).
Bytes Reply(uint8_t code, Bytes params, std::optional<uint16_t> length = std::nullopt) {
    // The length field can be set apart from the real number of parameters, so a test can announce
    // 0xFFFE bytes and carry 300. Without `length` the two agree.
    const uint16_t m = length.value_or(static_cast<uint16_t>(params.size()));
    // The header takes six bytes: '@', the command code, 0, '!', then the parameter length with
    // its low byte first. The parameters therefore start at byte 6; 300 of them give the length
    // bytes 0x2C, 0x01.
    Bytes r = {'@', code, 0, '!', static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8)};
    r.insert(r.end(), params.begin(), params.end());
    return r;
}
// An error reply has 0xFFFF in the length field instead of a length, followed by the firmware's
// code with its low byte first. Code 0x1234 goes out as 0x34, 0x12, so the whole reply is eight
// bytes long.
Bytes ErrorReply(uint8_t code, uint16_t firmwareCode) {
    return {'@',
            code,
            0,
            '!',
            0xFF,
            0xFF,
            static_cast<uint8_t>(firmwareCode),
            static_cast<uint8_t>(firmwareCode >> 8)};
}

// The gateway answers every frame with `params`.
auto AnswerWith(Bytes params) {
    // `params` is captured by value because the driver keeps the function after AnswerWith has
    // returned. The command code is taken from byte 1 of the request, so one answer serves
    // commands with different codes.
    return [params](std::span<const uint8_t> frame) -> std::optional<Bytes> {
        return Reply(frame[1], params);
    };
}

// Members are built in the order they are declared, and that order matters: the driver is built on
// the clock, and the library on both. A test that needs a fresh clock or an empty map builds its
// own three instead.
struct GatewayLogic : ::testing::Test {
    VirtualClock clock{5000};
    FakeSlotDriver driver{clock};
    GatewayLibrary library{driver, clock};

    // The gateway's memory in `slot` lists `ids` (records 0, 1, ...).
    void List(Bytes ids, uint8_t slot = kSlot) {
        // The list at offset 6750 is a count byte followed by one ID per meter, so {5, 7} is
        // stored as 2, 5, 7. An ID's position is its record number, and records are 150 bytes
        // apart: 45 of them end exactly where the list begins.
        Bytes list = {static_cast<uint8_t>(ids.size())};
        list.insert(list.end(), ids.begin(), ids.end());
        driver.Poke(slot, 6750, list);
    }
    // How often the list's count was read.
    size_t CountReads() const {
        // Loading the map starts with a read of the count byte, so this number tells how often the
        // map was loaded. Reads in every slot are counted, not just those in kSlot.
        size_t n = 0;
        for (const FakeEvent& e : driver.Events(FakeCall::ReadByte)) n += e.offset == 6750;
        return n;
    }
};

// --- request frames and replies -----------------------------------------------------------------

TEST_F(GatewayLogic, EveryCommandSendsItsFrame) {
    // Four parameter bytes satisfy the longest fixed reply among these commands, so no call fails
    // for want of data.
    driver.answer = AnswerWith({0, 0, 0, 0});
    uint8_t byte = 0;
    uint8_t bytes[SABLEPM_MAX_METER_IDS] = {};
    const uint8_t ids[] = {1, 2, 45};
    struct Case {
        const char* what;
        std::function<Result()> call;
        Bytes frame;
    };
    // The expected frames have the same six-byte header as the replies. Multi-byte values go out
    // low byte first: 0x11223344 becomes 0x44, 0x33, 0x22, 0x11 behind a length of 4. GetPMIDs is
    // the one getter here that sends a parameter, a single zero.
    const std::vector<Case> cases = {
        {"GetFirmwareVersion",
         [&] { return library.GetFirmwareVersion(kSlot); },
         {'@', 1, 0, '!', 0, 0}},
        {"SetPMIDs",
         [&] { return library.SetPMIDs(kSlot, 3, ids); },
         {'@', 2, 0, '!', 3, 0, 1, 2, 45}},
        {"SetPMIDs empty",
         [&] { return library.SetPMIDs(kSlot, 0, nullptr); },
         {'@', 2, 0, '!', 0, 0}},
        {"GetPMIDs",
         [&] { return library.GetPMIDs(kSlot, &byte, bytes); },
         {'@', 3, 0, '!', 1, 0, 0}},
        {"SetBaudRate", [&] { return library.SetBaudRate(kSlot, 5); }, {'@', 4, 0, '!', 1, 0, 5}},
        {"GetBaudRate", [&] { return library.GetBaudRate(kSlot, &byte); }, {'@', 5, 0, '!', 0, 0}},
        {"SetAutoRespTime",
         [&] { return library.SetAutoRespTime(kSlot, 0x11223344); },
         {'@', 6, 0, '!', 4, 0, 0x44, 0x33, 0x22, 0x11}},
        {"GetAutoRespTime",
         [&] { return library.GetAutoRespTime(kSlot, bytes); },
         {'@', 7, 0, '!', 0, 0}},
        {"GetCANStatus",
         [&] { return library.GetCANStatus(kSlot, &byte); },
         {'@', 8, 0, '!', 0, 0}},
        {"StartAutoResp", [&] { return library.StartAutoResp(kSlot); }, {'@', 9, 0, '!', 0, 0}},
        {"StopAutoResp", [&] { return library.StopAutoResp(kSlot); }, {'@', 10, 0, '!', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each call, so that a size of 1 also shows that the command was not sent a
        // second time.
        driver.frames.clear();
        // The result is left unchecked on purpose; this test is about what is sent, and decoding
        // has tests of its own.
        c.call();
        ASSERT_EQ(driver.frames.size(), 1u);
        EXPECT_EQ(driver.frames[0], c.frame);
        EXPECT_EQ(driver.Events(FakeCall::SendCmd).back().slot, kSlot);
    }
}

TEST_F(GatewayLogic, RepliesAreDecodedIntoTheOutputs) {
    // The version is a sum: byte 6 as it is, then the low digits of bytes 7, 8 and 9 times 0x10,
    // 0x100 and 0x1000. Here that is 0x03 + 0x50 + 0 + 0x1000 = 0x1053; the high digit of 0x15 is
    // dropped.
    driver.answer = AnswerWith({0x03, 0x15, 0x00, 0x01});
    EXPECT_EQ(library.GetFirmwareVersion(kSlot), 0x1053);
    // With byte 6 at 0xFF the parts overlap and have to be added, not joined bit by bit: 0xFF +
    // 0x10 is 0x10F, and the total is 0x330F.
    driver.answer = AnswerWith({0xFF, 0xF1, 0xF2, 0xF3});
    EXPECT_EQ(library.GetFirmwareVersion(kSlot), 0xFF + 0x10 + 0x200 + 0x3000)
        << "byte 6 whole, the low digit of bytes 7 to 9";

    // The one-byte getters take the first parameter and accept a reply that is longer than they
    // need.
    driver.answer = AnswerWith({0x45, 0x23, 0x01, 0x00});
    uint8_t byte = 0;
    EXPECT_EQ(library.GetBaudRate(kSlot, &byte), kOk);
    EXPECT_EQ(byte, 0x45);
    EXPECT_EQ(library.GetCANStatus(kSlot, &byte), kOk);
    EXPECT_EQ(byte, 0x45);
    uint8_t time[4] = {};
    EXPECT_EQ(library.GetAutoRespTime(kSlot, time), kOk);
    EXPECT_THAT(time, ElementsAre(0x45, 0x23, 0x01, 0x00)) << "in the reply's order";
}

TEST_F(GatewayLogic, AnErrorReplyReturnsTheFirmwareCodeAndWritesNoOutput) {
    driver.answer = [](std::span<const uint8_t> frame) -> std::optional<Bytes> {
        return ErrorReply(frame[1], 0x1234);
    };
    // 0xEE is a marker that the replies in this test do not contain, so an output that was written
    // shows up.
    uint8_t byte = 0xEE;
    EXPECT_EQ(library.GetBaudRate(kSlot, &byte), 0x1234);
    EXPECT_EQ(byte, 0xEE);
    // GetPMIDs differs from the one-byte getters: it sets its count to 0 on failure, so a caller
    // looping over the count sees no stale IDs.
    uint8_t count = 9;
    uint8_t ids[SABLEPM_MAX_METER_IDS] = {};
    EXPECT_EQ(library.GetPMIDs(kSlot, &count, ids), 0x1234);
    EXPECT_EQ(count, 0) << "the list count is 0 on failure";
    // This command has no output parameter, so the firmware's error code comes back in the same
    // return value that otherwise carries the version.
    EXPECT_EQ(library.GetFirmwareVersion(kSlot), 0x1234);
}

TEST_F(GatewayLogic, AReplyShorterThanItsFieldsIsRefusedAndWritesNoOutput) {
    struct Case {
        const char* name;
        // The number of parameter bytes the command needs from the reply; any smaller number must
        // be refused.
        uint16_t fields;
        std::function<Result(GatewayLibrary&, uint8_t*)> call;
    };
    const Case cases[] = {
        {"GetFirmwareVersion", 4,
         [](GatewayLibrary& l, uint8_t*) { return l.GetFirmwareVersion(kSlot); }},
        {"GetBaudRate", 1,
         [](GatewayLibrary& l, uint8_t* out) { return l.GetBaudRate(kSlot, out); }},
        {"GetCANStatus", 1,
         [](GatewayLibrary& l, uint8_t* out) { return l.GetCANStatus(kSlot, out); }},
        {"GetAutoRespTime", 4,
         [](GatewayLibrary& l, uint8_t* out) { return l.GetAutoRespTime(kSlot, out); }},
    };
    // The first byte is not 0xEE, so a value written to `out` can be told from the marker. As a
    // version these bytes give 0x31 + 0x20 + 0x300 + 0x4000 = 0x4351.
    const Bytes full = {0x31, 0x02, 0x03, 0x04};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[4] = {};
        driver.answer = AnswerWith(full);
        // The result of a full reply is recorded instead of spelled out, because it is a version
        // number for GetFirmwareVersion and kOk for the others. The assertion below makes sure
        // that it cannot be mistaken for the refusal.
        const Result expected = c.call(library, out);
        ASSERT_NE(expected, SABLEPM_RES_REPLY_TOO_SHORT);
        // Runs through every length that is too short: 0 to 3 for the four-byte replies, and 0
        // alone for the one-byte ones.
        for (uint16_t m = 0; m < c.fields; ++m) {
            SCOPED_TRACE("M = " + std::to_string(m));
            driver.answer = AnswerWith(Bytes(full.begin(), full.begin() + m));
            // Refilled in each round, since the full reply has already written to `out`. Checking
            // all four bytes also catches a reply that is copied in part before it is refused.
            std::fill(std::begin(out), std::end(out), 0xEE);
            EXPECT_EQ(c.call(library, out), SABLEPM_RES_REPLY_TOO_SHORT);
            EXPECT_THAT(out, Each(0xEE));
        }
        // An error reply carrying code 0 brings its two code bytes and nothing else.
        driver.answer = [](std::span<const uint8_t> frame) -> std::optional<Bytes> {
            return ErrorReply(frame[1], 0);
        };
        std::fill(std::begin(out), std::end(out), 0xEE);
        const Result onCodeZero = c.call(library, out);
        // Code 0 reads as success, so the length check still has to stop the command. Two bytes
        // are too few for a four-byte field, but they cover a one-byte field, and that call
        // returns kOk.
        if (c.fields > 2) {
            EXPECT_EQ(onCodeZero, SABLEPM_RES_REPLY_TOO_SHORT);
            EXPECT_THAT(out, Each(0xEE));
        } else {
            EXPECT_EQ(onCodeZero, kOk);
        }
        // The refused replies must leave nothing behind in the library that spoils the next good
        // one.
        driver.answer = AnswerWith(full);
        EXPECT_EQ(c.call(library, out), expected) << "a full reply decodes as before";
    }
    // Commands that read no reply field take a reply without parameters.
    driver.answer = AnswerWith({});
    // With a length of 0 these two still succeed, which shows that the length check depends on the
    // command and is no general minimum.
    EXPECT_EQ(library.StartAutoResp(kSlot), kOk);
    EXPECT_EQ(library.SetBaudRate(kSlot, 3), kOk);
}

TEST_F(GatewayLogic, TheListReplyIsBoundedByTheIdBuffer) {
    struct Case {
        // `announced` goes into the length field, `carried` is the number of parameter bytes that
        // really follow.
        uint16_t announced;
        size_t carried;
        Result result;
        uint8_t count;
    };
    // 255 is the longest list accepted and 256 the first one refused, as the count is returned in
    // one byte. 0xFFFE is the highest length that is not the error mark 0xFFFF, so it must be
    // treated as a length.
    for (const Case c : {Case{0, 0, kOk, 0}, Case{255, 255, kOk, 255},
                         Case{256, 256, kReplyTooLong, 0}, Case{0xFFFE, 300, kReplyTooLong, 0}}) {
        SCOPED_TRACE(c.announced);
        Bytes params(c.carried);
        // Byte i holds i + 1, so the last ID of a list of n equals n. The check at the end of the
        // loop uses this to see that the copy reached the last ID.
        for (size_t i = 0; i < params.size(); ++i) params[i] = static_cast<uint8_t>(i + 1);
        // The captured `params` and `c` live for one round of the loop, and the answer is replaced
        // before the next call uses it.
        driver.answer = [&](std::span<const uint8_t>) -> std::optional<Bytes> {
            return Reply(3, params, c.announced);
        };
        // One byte more than the documented buffer, to see that nothing is written past it.
        std::vector<uint8_t> ids(SABLEPM_MAX_METER_IDS + 1, 0xEE);
        // Starts at a value that none of the cases expects, so the call has to set the count on
        // refusal as well as on success.
        uint8_t count = 99;
        EXPECT_EQ(library.GetPMIDs(kSlot, &count, ids.data()), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ids.back(), 0xEE);
        if (c.result != kOk) {
            EXPECT_THAT(ids, Each(0xEE)) << "nothing is copied";
        }
        if (c.count > 0) {
            EXPECT_EQ(ids[c.count - 1], c.count);
        }
    }
}

// --- the command exchange -----------------------------------------------------------------------

TEST_F(GatewayLogic, TheTimeOutIsTestedBeforeTheReplyOfEachPoll) {
    struct Case {
        const char* what;
        // One delay in milliseconds for each frame sent, so the second entry belongs to the reply
        // to the second attempt.
        std::deque<uint32_t> delays;
        Result result;
        size_t frames;
    };
    // The limit lies between 499 and 500 ms. At the 500 ms poll the attempt is already over, even
    // with a reply waiting, so {500, 0} needs a second frame and {500, 500} loses both replies.
    const std::vector<Case> cases = {
        {"a reply at once", {0}, kOk, 1},
        {"a reply 499 ms late", {499}, kOk, 1},
        {"a reply with the poll at 500 ms counts as none", {500, 0}, kOk, 2},
        {"two replies with the 500 ms poll", {500, 500}, kNoReply, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These three hide the fixture's members. Each case needs its own, because a reply left
        // over from a 500 ms case would still be queued when the next one begins.
        VirtualClock clock(100);
        FakeSlotDriver driver(clock);
        auto library = std::make_unique<GatewayLibrary>(driver, clock);
        driver.answer = AnswerWith({3});
        driver.replyDelays = c.delays;
        uint8_t code = 0;
        EXPECT_EQ(library->GetBaudRate(kSlot, &code), c.result);
        EXPECT_EQ(driver.frames.size(), c.frames);
    }
}

TEST_F(GatewayLogic, ASilentGatewayIsPolledEveryMillisecondForTwoAttempts) {
    // Virtual time moves on when the library sleeps, so the difference from `start` is the time
    // the command spent waiting.
    const uint32_t start = clock.now;
    uint8_t code = 0xEE;
    EXPECT_EQ(library.GetBaudRate(kSlot, &code), kNoReply);
    EXPECT_EQ(code, 0xEE);
    EXPECT_EQ(driver.frames.size(), 2u);
    // Two attempts of 500 ms each. An attempt polls 501 times but sleeps 500 times, since the poll
    // at 500 ms ends it without another sleep; that is why 1000 sleeps go with 1002 polls.
    EXPECT_EQ(clock.now - start, 1000u);
    EXPECT_EQ(clock.sleepLog.size(), 1000u);
    EXPECT_THAT(clock.sleepLog, Each(1u));
    // Per attempt one look for late replies before the send, then polls at 0, 1, ... 500 ms.
    EXPECT_EQ(driver.Count(FakeCall::ReceiveCmd), 2u * (1 + 501));
    // Silence must not make the library close the slot or open it again between the attempts.
    EXPECT_EQ(driver.Count(FakeCall::RemoveIrq) + driver.Count(FakeCall::Init), 0u);
}

TEST_F(GatewayLogic, TimeOutsAreMeasuredAcrossTheTickWrap) {
    // The tick wraps 256 ms into the first attempt. Elapsed time has to be an unsigned difference:
    // a deadline of 0xFFFFFF00 + 500 would wrap to 0xF4, and comparing the tick with it directly
    // would end the attempt at once.
    clock.now = 0xFFFFFF00;
    uint8_t code = 0;
    EXPECT_EQ(library.GetBaudRate(kSlot, &code), kNoReply);
    EXPECT_EQ(clock.now - 0xFFFFFF00u, 1000u);
}

TEST_F(GatewayLogic, AFailedSendEndsTheCommandAtOnce) {
    driver.answer = AnswerWith({3});
    // A failed send is reported as the driver's code plus kDriverBase. Unlike silence it gets no
    // second attempt and no wait, as the single send and the empty sleep log show.
    driver.Fail(FakeCall::SendCmd, 27);
    uint8_t code = 0xEE;
    EXPECT_EQ(library.GetBaudRate(kSlot, &code), kDriverBase + 27);
    EXPECT_EQ(driver.Count(FakeCall::SendCmd), 1u);
    EXPECT_EQ(code, 0xEE);
    EXPECT_TRUE(clock.sleepLog.empty());
}

TEST_F(GatewayLogic, AReplyThatCameTooLateIsNotTakenForTheNextCommand) {
    driver.Queue(kSlot, Reply(5, {9}), clock.now);  // the late reply of an earlier command
    driver.answer = AnswerWith({3});
    uint8_t code = 0;
    EXPECT_EQ(library.GetBaudRate(kSlot, &code), kOk);
    // Both replies carry command code 5, so the code cannot tell them apart. The old one has to be
    // removed by the look for late replies before the send; otherwise the result would be 9.
    EXPECT_EQ(code, 3);
}

// --- module handling ----------------------------------------------------------------------------

TEST_F(GatewayLogic, ActivationStartsOnlyAFirmwareThatDoesNotAnswer) {
    struct Case {
        const char* what;
        std::function<std::optional<Bytes>(std::span<const uint8_t>)> answer;
        // The driver codes for opening the slot and for starting the program; 0 means that the
        // call succeeds.
        uint16_t initFault, runFault;
        Result result;
        size_t runs;
    };
    // An error reply is enough to count the firmware as running, so it is not started. `runs`
    // counts start calls that were made, including the one that fails. When the slot does not
    // open, its fault is returned and nothing is sent, even though this gateway would answer.
    const std::vector<Case> cases = {
        {"answers", AnswerWith({1, 2, 3, 4}), 0, 0, kOk, 0},
        {"answers with an error reply",
         [](std::span<const uint8_t> f) -> std::optional<Bytes> { return ErrorReply(f[1], 5); }, 0,
         0, kOk, 0},
        {"silent", nullptr, 0, 0, kOk, 1},
        {"silent, the start fails", nullptr, 0, 9, kDriverBase + 9, 1},
        {"the slot does not open", AnswerWith({1, 2, 3, 4}), 4, 0, kDriverBase + 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock{0};
        FakeSlotDriver driver(clock);
        // A new library per case, so that neither a slot opened earlier nor a fault set earlier
        // affects the next case.
        auto library = std::make_unique<GatewayLibrary>(driver, clock);
        driver.answer = c.answer;
        driver.Fail(FakeCall::Init, c.initFault);
        driver.Fail(FakeCall::RunUserProgram, c.runFault);
        EXPECT_EQ(library->ActiveModule(kSlot), c.result);
        EXPECT_EQ(driver.Count(FakeCall::RunUserProgram), c.runs);
        if (c.initFault != 0) {
            EXPECT_TRUE(driver.frames.empty());
        }
    }
}

TEST_F(GatewayLogic, ResetFirmwareStopsAtTheFirstFailingStep) {
    struct Case {
        FakeCall failing;
        uint16_t fault;
        std::vector<FakeCall> made;
    };
    // The steps in the order a successful reset makes them. The expected calls of the failing
    // cases are the beginning of this sequence, up to and including the step that fails.
    const std::vector<FakeCall> all = {FakeCall::LoadInit, FakeCall::LoadRunProgram,
                                       FakeCall::RunUserProgram};
    for (const Case& c :
         {Case{FakeCall::LoadInit, 0, all}, Case{FakeCall::LoadInit, 6, {FakeCall::LoadInit}},
          Case{FakeCall::LoadRunProgram, 7, {all[0], all[1]}},
          Case{FakeCall::RunUserProgram, 8, all}}) {
        SCOPED_TRACE(c.fault);
        driver.journal.clear();
        // A fault set with Fail stays until it is cleared; without this line the LoadInit fault 6
        // would also stop the two cases after it.
        driver.failures.clear();
        driver.Fail(c.failing, c.fault);
        EXPECT_EQ(library.ResetFirmware(kSlot), c.fault == 0 ? kOk : kDriverBase + c.fault);
        std::vector<FakeCall> made;
        // The whole journal is compared, so an extra driver call of another kind would fail the
        // test too.
        for (const FakeEvent& e : driver.journal) made.push_back(e.call);
        EXPECT_EQ(made, c.made);
    }
}

TEST_F(GatewayLogic, ModulesAreListedAndClosed) {
    driver.modules = {1, 6};
    uint8_t count = 0;
    uint8_t slots[SABLEPM_MAX_SLOTS] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(library.TotalModule(&count, slots), kOk);
    EXPECT_EQ(count, 2);
    // Only the first `count` entries are written; the rest keep the 9 they were filled with.
    EXPECT_THAT(slots, ElementsAre(1, 6, 9, 9, 9, 9, 9, 9));

    EXPECT_EQ(library.CloseModule(kSlot), kOk);
    driver.Fail(FakeCall::RemoveIrq, 41);
    // Closing reports a failed RemoveIrq like other module calls, with kDriverBase added.
    EXPECT_EQ(library.CloseModule(kSlot), kDriverBase + 41);
    EXPECT_EQ(library.GetDLLVersion(), 257);
}

// --- meter map and meter data
// ---------------------------------------------------------------------

TEST_F(GatewayLogic, ReadsHoldTheRecordLockByteAndReleaseItOnEveryPath) {
    // Meter 5 gets record 0 at offset 0 and meter 7 gets record 1 at offset 150.
    List({5, 7});
    uint32_t value = 0;
    ASSERT_EQ(library.ReadData(kSlot, 7, 3, &value), kOk);  // reads the map first
    driver.journal.clear();

    ASSERT_EQ(library.ReadData(kSlot, 7, 3, &value), kOk);
    // Writing 0 to byte 149 of the record takes the lock and writing 255 releases it. Value 3 lies
    // at 3 * 4 = 12 within the record. The last number of an event is the value for a write and
    // the length for a read.
    EXPECT_THAT(driver.MemoryEvents(),
                ElementsAre(FakeEvent{FakeCall::WriteByte, kSlot, 150 + 149, 0},
                            FakeEvent{FakeCall::ReadBytes, kSlot, 150 + 12, 4},
                            FakeEvent{FakeCall::WriteByte, kSlot, 150 + 149, 255}));
    driver.journal.clear();
    uint16_t length = 0;
    uint8_t bytes[SABLEPM_RECORD_DATA_SIZE];
    ASSERT_EQ(library.ReadAllData_BYTE(kSlot, 5, &length, bytes), kOk);
    // All 36 values are fetched in one read of 36 * 4 = 144 bytes under a single lock, so they
    // belong together.
    EXPECT_THAT(driver.MemoryEvents(),
                ElementsAre(FakeEvent{FakeCall::WriteByte, kSlot, 149, 0},
                            FakeEvent{FakeCall::ReadBytes, kSlot, 0, 144},
                            FakeEvent{FakeCall::WriteByte, kSlot, 149, 255}));
    driver.journal.clear();
    uint8_t status = 0;
    ASSERT_EQ(library.GetPowerMeterStatus(kSlot, 7, &status), kOk);
    EXPECT_THAT(driver.MemoryEvents(), ElementsAre(FakeEvent{FakeCall::ReadByte, kSlot, 294, 1}))
        << "the status is read without the lock byte";

    driver.journal.clear();
    // The fault stays set for both reads that follow. Each must still end by writing 255 to the
    // lock byte, or the record would stay locked after a failed read.
    driver.Fail(FakeCall::ReadBytes, 44);
    value = 0xDEADBEEF;
    // Meter-data calls hand the driver's code through as it is, whereas command and module calls
    // add kDriverBase.
    EXPECT_EQ(library.ReadData(kSlot, 7, 3, &value), 44) << "the driver's code, unchanged";
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(driver.MemoryEvents().back(), (FakeEvent{FakeCall::WriteByte, kSlot, 299, 255}));
    float floats[SABLEPM_VALUE_COUNT];
    uint16_t count = 99;
    EXPECT_EQ(library.ReadAllData_FLOAT(kSlot, 5, &count, floats), 44);
    // The count goes from 99 to 0 on failure, as it does for GetPMIDs.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(driver.MemoryEvents().back(), (FakeEvent{FakeCall::WriteByte, kSlot, 149, 255}));
}

TEST_F(GatewayLogic, ValuesAreLittleEndianAndTheFloatsTheirBitPatterns) {
    List({5, 7});
    driver.Poke(kSlot, 150 + 4 * 3, {0x78, 0x56, 0x34, 0x12});
    // -1.5F has the bit pattern 0xBFC00000, which is stored below as 0x00, 0x00, 0xC0, 0xBF.
    const uint32_t bits = std::bit_cast<uint32_t>(-1.5F);
    // 35 is the last value index. Its four bytes at 140 to 143 end just before the status byte at
    // 144.
    driver.Poke(kSlot, 150 + 4 * 35,
                {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                 static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)});
    uint32_t value = 0;
    EXPECT_EQ(library.ReadData(kSlot, 7, 3, &value), kOk);
    EXPECT_EQ(value, 0x12345678u);
    float floats[SABLEPM_VALUE_COUNT] = {};
    uint16_t count = 0;
    EXPECT_EQ(library.ReadAllData_FLOAT(kSlot, 7, &count, floats), kOk);
    EXPECT_EQ(count, 36);
    EXPECT_EQ(floats[35], -1.5F);
    // The float read reinterprets the bits and does not convert the number, so the integer read
    // above and this one find the same pattern in value 3.
    EXPECT_EQ(std::bit_cast<uint32_t>(floats[3]), 0x12345678u);
}

TEST_F(GatewayLogic, TheMeterIsLookedUpBeforeTheValueIndexIsChecked) {
    List({5});
    uint32_t value = 0xDEADBEEF;
    // Both arguments are wrong here: meter 6 is not in the list and 36 is past the last index, 35.
    // The missing meter wins.
    EXPECT_EQ(library.ReadData(kSlot, 6, 36, &value), kNoMeter);
    EXPECT_EQ(library.ReadData(kSlot, 5, 36, &value), kBadValueIndex);
    EXPECT_EQ(library.ReadData(kSlot, 5, 0xFFFF, &value), kBadValueIndex);
    EXPECT_EQ(value, 0xDEADBEEFu);
    // A refused call must not touch the record, not even its lock byte. The map is loaded with
    // ReadByte and does not count here.
    EXPECT_EQ(driver.Count(FakeCall::ReadBytes) + driver.Count(FakeCall::WriteByte), 0u);
    EXPECT_EQ(library.ReadData(kSlot, 5, 35, &value), kOk);
}

TEST_F(GatewayLogic, TheMapIsReadOnceWhileTheListIsValid) {
    List({5, 7, 200});
    uint8_t status = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(library.GetPowerMeterStatus(kSlot, 200, &status), kOk);
    // The first call loads the map; the other two find meter 200 without looking at the list
    // again.
    EXPECT_EQ(CountReads(), 1u);
    EXPECT_EQ(driver.Count(FakeCall::ReadByte), 1 + 3 + 3u) << "count, three IDs, three statuses";
    EXPECT_EQ(driver.Events(FakeCall::ReadByte).back().offset, 2 * 150 + 144);
}

TEST_F(GatewayLogic, WithoutAValidCountTheListIsReadAgainAtEveryCall) {
    // A count is valid from 1 to 45. The three values are the one below that range, the first one
    // above it and the largest a byte can hold.
    for (uint8_t count : {uint8_t{0}, uint8_t{46}, uint8_t{255}}) {
        SCOPED_TRACE(int(count));
        VirtualClock clock{0};
        FakeSlotDriver driver(clock);
        auto library = std::make_unique<GatewayLibrary>(driver, clock);
        // The IDs 5 and 7 are there in each case, so kNoMeter comes from the count alone.
        driver.Poke(kSlot, 6750, {count, 5, 7});
        uint32_t value = 0;
        EXPECT_EQ(library->ReadData(kSlot, 5, 0, &value), kNoMeter);
        EXPECT_EQ(library->ReadData(kSlot, 5, 0, &value), kNoMeter);
        EXPECT_EQ(driver.Count(FakeCall::ReadByte), 2u) << "only the count, twice";
        // Only the count byte changes; the IDs behind it are still 5 and 7. The next call has to
        // notice this without any operation that drops the map.
        driver.Poke(kSlot, 6750, {2});
        EXPECT_EQ(library->ReadData(kSlot, 7, 0, &value), kOk);
    }
    Bytes full;
    // IDs 101 to 145 make exactly 45 meters, the longest valid list. Meter 145 is in record 44,
    // with its status at 44 * 150 + 144 = 6744.
    for (uint8_t id = 101; id <= 145; ++id) full.push_back(id);
    List(full);
    uint8_t status = 0;
    EXPECT_EQ(library.GetPowerMeterStatus(kSlot, 145, &status), kOk) << "45 meters are a list";
    EXPECT_EQ(driver.Events(FakeCall::ReadByte).back().offset, 44 * 150 + 144);
}

TEST_F(GatewayLogic, AFailedReadOfTheListReturnsTheDriverCode) {
    List({5, 7});
    driver.Fail(FakeCall::ReadByte, 44);
    uint32_t value = 0;
    EXPECT_EQ(library.ReadData(kSlot, 5, 0, &value), 44);
    // Code 0 lifts the fault. The failed load must not have left a map behind, empty or partial,
    // or meter 7 would not be found now.
    driver.Fail(FakeCall::ReadByte, 0);
    EXPECT_EQ(library.ReadData(kSlot, 7, 0, &value), kOk);
}

// Which operations make the next meter-data call read the list again.
TEST_F(GatewayLogic, TheMapIsReadAgainAfterTheOperationsThatMayChangeTheList) {
    uint8_t count = 0;
    uint8_t ids[SABLEPM_MAX_METER_IDS];
    const uint8_t newIds[] = {7};
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<Result()> operation;
        bool readAgain;
    };
    auto answers = [&] { driver.answer = AnswerWith({}); };
    auto silent = [&] { driver.answer = nullptr; };
    auto refuses = [&] {
        driver.answer = [](std::span<const uint8_t> f) -> std::optional<Bytes> {
            return ErrorReply(f[1], 3);
        };
    };
    // SetPMIDs drops the map however it ends, because a missing or refusing reply does not prove
    // that the list is unchanged. GetPMIDs drops it on success only, and ResetFirmware only for
    // the slot it resets.
    const std::vector<Case> cases = {
        {"SetPMIDs", answers, [&] { return library.SetPMIDs(kSlot, 1, newIds); }, true},
        {"SetPMIDs unanswered", silent, [&] { return library.SetPMIDs(kSlot, 1, newIds); }, true},
        {"SetPMIDs refused", refuses, [&] { return library.SetPMIDs(kSlot, 1, newIds); }, true},
        {"GetPMIDs", answers, [&] { return library.GetPMIDs(kSlot, &count, ids); }, true},
        {"GetPMIDs refused", refuses, [&] { return library.GetPMIDs(kSlot, &count, ids); }, false},
        {"ResetFirmware", answers, [&] { return library.ResetFirmware(kSlot); }, true},
        {"ResetFirmware on another slot", answers, [&] { return library.ResetFirmware(1); }, false},
        {"GetBaudRate", answers, [&] { return library.GetBaudRate(kSlot, &count); }, false},
        {"ActiveModule", answers, [&] { return library.ActiveModule(kSlot); }, false},
    };
    // The fake's list stays {5} throughout, even after SetPMIDs with ID 7, so each lookup of meter
    // 5 succeeds and only the number of count reads varies.
    List({5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t status = 0;
        // Loads the map if the previous case dropped it, so `before` is taken with a valid map in
        // place.
        ASSERT_EQ(library.GetPowerMeterStatus(kSlot, 5, &status), kOk);
        const size_t before = CountReads();
        c.setup();
        // The result is not checked, since some of these operations are meant to fail; what
        // matters is whether the next lookup reads the list.
        c.operation();
        ASSERT_EQ(library.GetPowerMeterStatus(kSlot, 5, &status), kOk);
        EXPECT_EQ(CountReads() - before, c.readAgain ? 1u : 0u);
    }
}

TEST_F(GatewayLogic, EachSlotHasAMapOfItsOwn) {
    // Meter 7 is in both lists but at different places, record 1 in slot 1 and record 0 in slot 4.
    // A shared map would read the wrong status byte or find meter 5 in slot 4.
    List({5, 7}, 1);
    List({7}, 4);
    driver.Poke(1, 150 + 144, {0x11});
    driver.Poke(4, 144, {0x44});
    uint8_t status = 0;
    EXPECT_EQ(library.GetPowerMeterStatus(1, 7, &status), kOk);
    EXPECT_EQ(status, 0x11);
    EXPECT_EQ(library.GetPowerMeterStatus(4, 7, &status), kOk);
    EXPECT_EQ(status, 0x44);
    EXPECT_EQ(library.GetPowerMeterStatus(4, 5, &status), kNoMeter);
    driver.journal.clear();
    // Valid slots are 0 to 7. The check has to come before any driver access, as the empty journal
    // shows.
    EXPECT_EQ(library.GetPowerMeterStatus(8, 7, &status), kInvalidArgument) << "no slot 8";
    EXPECT_TRUE(driver.journal.empty());
}

}  // namespace
}  // namespace fieldbus::powermeter
