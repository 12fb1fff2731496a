// libCalder.so with the PCI power-meter board of libKestrelU_PM.so: meter values as reals, meter
// statuses as 500 + n, and a board that stops answering closed and opened again.
#include "platform/kestrelu_pm.h"
#include "sim/kestrelu_pm/kestrelu_pm_control.h"
#include "tests/calder/calder_world.h"

namespace calder_test {
namespace {

namespace pm = fieldbus::sim::kestrelpm;

struct PowerMeterBoard : CalderWorld {
    void SetUp() override {
        CalderWorld::SetUp();
        pm::InsertBoard(15);
        pm::SetMeter(15, 7, 0, {230.5f, 231.25f, 12.5f});
        pm::SetMeter(15, 8, 0, {0.75f});
    }
};

TEST_F(PowerMeterBoard, ValuesAreRealsOfTheMetersAddressed) {
    const auto result = runtime.ReadGroup("KestrelPM:15", {"0:7:0", "0:7:2", "0:108:0"});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].kind, CALDER_KIND_REAL);
    EXPECT_EQ(result.values[0].real, 230.5);
    EXPECT_EQ(result.values[1].real, 12.5);
    EXPECT_EQ(result.values[2].real, 0.75);  // the meter ID is F2's low byte
    EXPECT_TRUE(pm::AutoResponding(15));
    EXPECT_EQ(ReadOne("KestrelPM:15", "0:7:3").error, KESTRELPM_ERR_VALUE_INDEX);
}

TEST_F(PowerMeterBoard, StatusesOfTheBoardAndTheMeters) {
    pm::SetMeter(15, 9, 4, {1.0f});
    EXPECT_EQ(ReadOne("KestrelPM:15", "0:9:0").error, CALDER_METER_STATUS_BASE + 4);
    pm::SetCanStatus(15, 0x21);
    EXPECT_EQ(ReadOne("KestrelPM:15", "0:7:0").error, 0x21);
}

TEST_F(PowerMeterBoard, ABoardThatStopsAnsweringIsClosedAndOpensAgain) {
    ASSERT_TRUE(ReadOne("KestrelPM:15", "0:7:0").ok);
    EXPECT_EQ(pm::Activations(15), 1u);
    pm::SetSilent(15, true);
    const auto failed = runtime.ReadGroup("KestrelPM:15", {"0:7:0", "0:7:1"});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, KESTRELPM_NO_REPLY);
    EXPECT_EQ(pm::Closes(15), 1u);
    EXPECT_FALSE(pm::IsActive(15));

    // While it is silent each access tries to open it and fails.
    EXPECT_EQ(ReadOne("KestrelPM:15", "0:7:0").error, KESTRELPM_NO_REPLY);
    pm::SetSilent(15, false);
    const auto result = ReadOne("KestrelPM:15", "0:7:1");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.values[0].real, 231.25);
    EXPECT_TRUE(pm::IsActive(15));
    EXPECT_TRUE(pm::AutoResponding(15));

    // Closing the driver closes the board once more.
    runtime.Close();
    EXPECT_FALSE(pm::IsActive(15));
}

TEST_F(PowerMeterBoard, WritesSucceedWithoutAnyCall) {
    ASSERT_TRUE(ReadOne("KestrelPM:15", "0:7:0").ok);
    pm::SetSilent(15, true);  // any call to the board would fail now
    EXPECT_TRUE(runtime.WriteInteger("KestrelPM:15", "0:7:0", 5).ok);
    EXPECT_TRUE(pm::IsActive(15));
}

}  // namespace
}  // namespace calder_test
