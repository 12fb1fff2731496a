// Output switches a user sets: the libraries' debugger output (FIELDBUS_DEBUG_OUTPUT; unset,
// empty or 0 is off) and Tessel's trace output, off unless asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/os.h"
#include "tests/tools/tool_process.h"

namespace tools_test {
namespace {

using ::testing::HasSubstr;

TEST(DebugOutput, OnlyASettingOtherThanZeroTurnsItOn) {
    struct Case {
        const char* setting;  // nullptr: unset
        bool shown;
    };
    // All cases run in one process, going from off to on, so DebugOutput has to follow the
    // variable as it is at the time of the call; a value remembered from the first case would fail
    // the later ones.
    for (const Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true},
                         Case{"yes", true}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("FIELDBUS_DEBUG_OUTPUT", c.setting, 1);
        else
            unsetenv("FIELDBUS_DEBUG_OUTPUT");
        ::testing::internal::CaptureStderr();
        fieldbus::os::DebugOutput("a debugger line");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("a debugger line") != std::string::npos, c.shown) << err;
    }
    // The variable belongs to this process and is inherited by every tool it starts, so it is
    // cleared for the tests that follow.
    unsetenv("FIELDBUS_DEBUG_OUTPUT");
}

TEST(TraceOutput, TesselTracesOnlyWhenAskedTo) {
    const std::vector<std::string> command = {"devicenet", "--usb", "sim", "master", "status"};
    // nullopt takes the variables out of the tool's environment, so settings of the surrounding
    // shell cannot switch the trace on.
    const Finished quiet = Fieldbus(
        command, {{"FIELDBUS_TRACE_START", std::nullopt}, {"FIELDBUS_TRACE_OUTPUT", std::nullopt}});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("trace output started")));
    EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("Tessel_GetMasterStatus")));

    // The same command now runs with tracing started. FIELDBUS_TRACE_OUTPUT stays unset, and the
    // trace is expected on standard error.
    const Finished traced = Fieldbus(command, {{"FIELDBUS_TRACE_START", "1"},
                                               {"FIELDBUS_TRACE_OUTPUT", std::nullopt},
                                               {"FIELDBUS_TRACE_MSGIDS", "all"}});
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_THAT(traced.err, HasSubstr("[0] trace output started"));
    EXPECT_THAT(traced.err, HasSubstr("Tessel_GetMasterStatus OK!"));
}

}  // namespace
}  // namespace tools_test
