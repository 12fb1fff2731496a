// Arguments of the fieldbus command: a refused command line names the argument and what it
// allows, exits with 2 (with --json also as one object on standard output) and sends nothing to
// the device (the emulators record every frame the host sends); --help on every level goes to
// standard output with exit code 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/tools/tool_process.h"

namespace tools_test {
namespace {

using ::testing::HasSubstr;

constexpr unsigned kCanopenPort = 3;
constexpr unsigned kDevicenetPort = 4;

// A CANopen converter (node 5 on its bus) and a USB DeviceNet converter on COM3 and COM4 of a
// private folder, both recording what the host sends.
class RealDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        // The network is set up before the converter serves.
        canopen.Firmware()->AttachNode(5);
        std::string error;
        ASSERT_TRUE(canopen.Start(&error)) << error;
        ASSERT_TRUE(devicenet.Start(&error)) << error;
    }
    void TearDown() override {
        canopen.Stop();
        devicenet.Stop();
    }
    size_t CanopenFramesFromHost() {
        size_t n = 0;
        for (const auto& record : canopen.TakeLog()) n += record.fromHost ? 1 : 0;
        return n;
    }

    fieldbus::sim::canopen::ComPatternFolder folder;
    fieldbus::sim::canopen::PtyConverter canopen{
        fieldbus::sim::canopen::ConverterOptions{.portNumber = kCanopenPort}};
    fieldbus::sim::usb::UsbConverter devicenet{
        fieldbus::sim::usb::UsbConverterOptions{.portNumber = kDevicenetPort}};
};

struct Refused {
    std::vector<std::string> args;
    const char* says;  // part of the message on standard error
};

TEST_F(RealDevices, RefusedArgumentsNameThemselvesAndSendNothing) {
    const std::string scanList = folder.Folder() + "/bad_scan_list.txt";
    std::ofstream(scanList) << "10 polled 4 4 10\n70 polled 1 1 10\n";
    const std::string image = folder.Folder() + "/image.bin";
    std::ofstream(image) << "firmware";
    // More blocks of one byte than there are 16-bit block numbers.
    const std::string bigImage = folder.Folder() + "/big_image.bin";
    std::ofstream(bigImage) << std::string(70000, 'x');
    const std::string co = "--usb=COM" + std::to_string(kCanopenPort);
    const std::string dn = "--usb=COM" + std::to_string(kDevicenetPort);
    const Refused cases[] = {
        {{"canopen", co, "bogus", "5"}, "'bogus' is not a subcommand"},
        {{"canopen", co, "sdo", "read", "300", "0x1018", "4"},
         "NODE: 300 is outside the allowed range 1 to 127"},
        {{"canopen", co, "sdo", "read", "five", "0x1018", "4"},
         "NODE: 'five' is not a number (allowed: 1 to 127)"},
        {{"canopen", co, "sdo", "read", "5", "0x10000", "0"}, "INDEX: 0x10000 is outside"},
        {{"canopen", co, "sdo", "write", "5", "0x1017", "0", "70000", "--type", "u16"},
         "VALUE: '70000' does not fit u16 (0 to 65535)"},
        {{"canopen", co, "sdo", "write", "5", "0x1017", "0", "-129", "--type", "i8"},
         "does not fit i8 (-128 to 127)"},
        {{"canopen", co, "sdo", "write", "5", "0x1017", "0", "12", "--type", "u12"}, "--type"},
        {{"canopen", co, "nmt", "5", "bogus"}, "STATE: 'bogus' is not allowed"},
        {{"canopen", co, "pdo", "write", "0x205", "01 02 03 04 05 06 07 08 09"},
         "DATA: 9 bytes; a PDO carries at most 8"},
        {{"canopen", co, "pdo", "install", "5", "0x185"}, "give one of --tx and --rx"},
        {{"canopen", co, "pdo", "install", "5", "0x185", "--tx", "--map", "0x60000110", "--map",
          "x"},
         "--map: 'x' is not a mapping entry"},
        {{"canopen", co, "--baud", "3m", "init"}, "--baud: '3m' is not allowed"},
        {{"canopen", co, "--timeout", "0", "init"}, "--timeout: 0 is outside"},
        {{"canopen", co, "node", "scan", "20", "10"}, "FIRST (20) is above LAST (10)"},
        {{"canopen", "--usb", "COM0", "init"}, "--usb: 'COM0' is neither COM1 to COM255"},
        {{"canopen", co, "--slot", "1", "init"}, "--usb excludes --slot"},
        {{"devicenet", dn, "master", "mac", "64"}, "MAC: 64 is outside the allowed range 0 to 63"},
        {{"devicenet", dn, "io", "write", "10", "zz"}, "DATA: 'zz' is not hexadecimal bytes"},
        {{"devicenet", dn, "area", "read", "input", "0", "4"}, "use --slot N (not --usb)"},
        {{"devicenet", dn, "scanlist", "import", scanList},
         "bad_scan_list.txt:2: MAC ID 70 is outside 0 to 63"},
        {{"devicenet", dn, "--build", "xpe", "modules"}, "--usb excludes --build"},
        {{"canopen", co, "sdo", "read", "5", "0x1008", "0", "--output", "/nonexistent/x.bin"},
         "the folder /nonexistent does not exist or is not writable"},
        {{"devicenet", dn, "scanlist", "export", "/nonexistent/list.json"},
         "FILE: '/nonexistent/list.json': the folder /nonexistent does not exist"},
        {{"firmware", dn, "download", image, "--name", "far-too-long-a-name"},
         "has more than 12 characters"},
        {{"firmware", dn, "download", image, "--block-size", "1489"}, "--block-size: 1489"},
        {{"firmware", dn, "download", bigImage, "--block-size", "1"},
         "--block-size: 1 makes 70000 blocks of 70000 bytes, more than the 65536 block numbers; "
         "use at least 2"},
        {{"canopen", co, "pdo", "write", "0x205", "01", "--map", "0x10170010"},
         "--map requires --install"},
        {{"canopen", co, "pdo", "remote", "0x185", "--install", "128"},
         "--install: 128 is outside the allowed range 1 to 127"},
    };
    for (const Refused& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Finished f = Fieldbus(c.args);
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_THAT(f.err, HasSubstr(c.says));
        EXPECT_EQ(f.out, "") << "nothing is started for a refused command line";
        // With --json the same refusal is also one object on standard output.
        std::vector<std::string> jsonArgs{"--json"};
        jsonArgs.insert(jsonArgs.end(), c.args.begin(), c.args.end());
        const Finished j = Fieldbus(jsonArgs);
        EXPECT_EQ(j.exitCode, 2);
        const nlohmann::json object = nlohmann::json::parse(j.out, nullptr, false);
        ASSERT_TRUE(object.is_object()) << j.out;
        EXPECT_EQ(object.value("ok", true), false);
        EXPECT_THAT(object.value("refused", ""), HasSubstr(c.says));
        EXPECT_EQ(CanopenFramesFromHost(), 0u);
        EXPECT_TRUE(devicenet.TakeRequests().empty());
    }
}

// Each run initialises the master afresh, without PDOs: write and remote install theirs first
// with --install, and the node's dictionary sees the exchange.
TEST_F(RealDevices, PdoCommandsInstallTheirPdoFirst) {
    const std::string co = "--usb=COM" + std::to_string(kCanopenPort);
    canopen.Firmware()->Node(5)->Dictionary().SetNumber(0x1017, 0, 0x1234);
    const Finished remote = Fieldbus(
        {"canopen", co, "pdo", "remote", "0x185", "--install", "5", "--map", "0x10170010"});
    EXPECT_EQ(remote.exitCode, 0) << remote.out << remote.err;
    EXPECT_THAT(remote.out, HasSubstr("transmit PDO 1"));
    EXPECT_THAT(remote.out, HasSubstr("data: 34 12"));

    const Finished write = Fieldbus({"canopen", co, "pdo", "write", "0x205", "E8 03", "--install",
                                     "5", "--number", "1", "--map", "0x10170010"});
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
    EXPECT_THAT(write.out, HasSubstr("receive PDO 1"));
    EXPECT_THAT(write.out, HasSubstr("PDOWrite(COM3, COB-ID 0x205, E8 03) -> RES_OK"));
    EXPECT_EQ(canopen.Firmware()->Node(5)->Dictionary().Number(0x1017, 0), 1000u);

    // The node sends its transmit PDO at each event timer; last waits for the first.
    const Finished last = Fieldbus({"canopen", co, "pdo", "last", "0x185", "--install", "5",
                                    "--map", "0x10170010", "--timer", "20", "--wait", "30000"});
    EXPECT_EQ(last.exitCode, 0) << last.out << last.err;
    EXPECT_THAT(last.out, HasSubstr("data: E8 03"));

    // Without --install the freshly initialised master has no such PDO: the firmware says so.
    const Finished bare = Fieldbus({"canopen", co, "pdo", "write", "0x205", "E8 03"});
    EXPECT_EQ(bare.exitCode, 1);
}

// The recording above does see what a command sends.
TEST_F(RealDevices, AcceptedCommandsReachTheDevices) {
    const std::string co = "--usb=COM" + std::to_string(kCanopenPort);
    EXPECT_EQ(Fieldbus({"canopen", co, "sdo", "read", "5", "0x1018", "1"}).exitCode, 0);
    EXPECT_GE(CanopenFramesFromHost(), 3u) << "InitMaster, AddNode, SDOReadData";
    const Finished f = Fieldbus(
        {"devicenet", "--usb", "COM" + std::to_string(kDevicenetPort), "master", "status"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    EXPECT_FALSE(devicenet.TakeRequests().empty());
}

TEST(Help, EveryLevelPrintsToStandardOutputAndSucceeds) {
    const std::vector<std::vector<std::string>> lines = {
        {"--help"},
        {"canopen", "--help"},
        {"canopen", "sdo", "--help"},
        {"canopen", "sdo", "write", "--help"},
        {"canopen", "eds", "check", "--help"},
        {"devicenet", "--help"},
        {"devicenet", "scanlist", "import", "--help"},
        {"firmware", "download", "--help"},
        {"demo", "--help"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const Finished f = Fieldbus(args);
        EXPECT_EQ(f.exitCode, 0);
        EXPECT_THAT(f.out, HasSubstr("Usage:"));
        EXPECT_EQ(f.err, "");
    }
    const Finished version = Fieldbus({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("fieldbus ") + FIELDBUS_VERSION + "\n");
    const Finished simVersion = tools_test::Run(FIELDBUS_SIM_PROGRAM, {"--version"});
    EXPECT_EQ(simVersion.exitCode, 0) << simVersion.err;
    EXPECT_EQ(simVersion.out, std::string("fieldbus-sim ") + FIELDBUS_VERSION + "\n");
}

TEST(DemoProgram, RefusesWhatItDoesNotKnow) {
    const Finished f = tools_test::Run(FIELDBUS_DEMO_PROGRAM, {"--port", "abc"});
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_THAT(f.err, HasSubstr("--port"));
    EXPECT_EQ(f.out, "");
}

}  // namespace
}  // namespace tools_test
