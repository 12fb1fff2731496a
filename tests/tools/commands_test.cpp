// Commands of the fieldbus command over the simulated world, as a user runs them: exit codes,
// the human-readable output and the JSON form; real-device failures that name the device; the
// simulated slots of FIELDBUS_SIM_SLOTS; fieldbus-sim serving the USB DeviceNet converter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/tools/tool_process.h"

namespace tools_test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// The whole text has to be a single JSON document, because parse rejects anything before or after
// it. Output that does not parse is recorded as a failure together with the raw text, and the
// caller goes on with an empty object instead of an exception.
Json JsonOf(const Finished& f) {
    try {
        return Json::parse(f.out);
    } catch (const Json::parse_error& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << f.out;
        return Json::object();
    }
}

TEST(CanopenCommands, SdoReadShowsTheValueAndItsJsonForm) {
    const Finished human = Fieldbus({"canopen", "sdo", "read", "5", "0x1008", "0"});
    EXPECT_EQ(human.exitCode, 0) << human.err;
    EXPECT_THAT(human.out,
                HasSubstr("Marlow_SDOReadData(COM7, node 5, 0x1008 sub 0) -> RES_OK (0)"));
    EXPECT_THAT(human.out, HasSubstr("value: \"Simulated node\""));

    const Finished f = Fieldbus({"--json", "canopen", "sdo", "read", "5", "0x1017", "0"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    const Json j = JsonOf(f);
    EXPECT_EQ(j["ok"], true);
    // Object 0x1017 is the producer heartbeat time, an unsigned 16-bit value in CANopen, so two
    // bytes come back and the JSON form gives a number, unlike the string of 0x1008.
    EXPECT_EQ(j["length"], 2);
    EXPECT_TRUE(j["value"].is_number());
    // Checked with ASSERT so that index 2 below is not read from a shorter array. The read is the
    // last of the three calls.
    ASSERT_EQ(j["calls"].size(), 3u);
    EXPECT_EQ(j["calls"][2]["name"], "RES_OK");
}

TEST(CanopenCommands, SdoAbortIsShownWithItsMeaningAndFails) {
    const Finished f = Fieldbus({"canopen", "sdo", "read", "5", "0x2FFF", "0"});
    // An abort from the node counts as a failed command, hence exit code 1, yet the result and its
    // meaning still go to standard output, where the JSON form can be parsed as usual.
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_THAT(f.out, HasSubstr("RES_SDO_ABORT (25)"));
    EXPECT_THAT(f.out, HasSubstr("0x06020000: object does not exist in the object dictionary"));
    const Json j = JsonOf(Fieldbus({"--json", "canopen", "sdo", "read", "5", "0x2FFF", "0"}));
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["abort"]["code"], "0x06020000");
}

TEST(CanopenCommands, TypedWriteIsReadBackAndNmtTakesStateNames) {
    const Finished w =
        Fieldbus({"canopen", "sdo", "write", "5", "0x1017", "0", "250", "--type", "u16"});
    EXPECT_EQ(w.exitCode, 0) << w.out << w.err;
    EXPECT_THAT(w.out, HasSubstr("u16 250 (2 bytes)"));
    const Finished n = Fieldbus({"canopen", "nmt", "5", "pre-operational"});
    EXPECT_EQ(n.exitCode, 0) << n.out << n.err;
    EXPECT_THAT(n.out, HasSubstr("state: pre-operational"));
    // Exactly node 9 is expected: naming a node with --sim-node takes the place of node 5, which
    // the other tests reach without naming it.
    const Json scan = JsonOf(Fieldbus({"--json", "canopen", "--sim-node", "9", "node", "scan"}));
    EXPECT_EQ(scan["nodes"], Json::array({9}));
}

// A PDO that has received nothing yet is neither new nor old: its flag is the firmware's "no data".
TEST(CanopenCommands, MultiPdoDataOfAPdoWithoutDataIsNotNew) {
    // By CANopen's default numbering a node's first transmit PDO has COB-ID 0x180 plus the node
    // number, so these are the ones of nodes 5 and 6.
    const Finished f = Fieldbus({"--json", "canopen", "pdo", "multi", "0x185", "0x186"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    const Json j = JsonOf(f);
    ASSERT_EQ(j["pdos"].size(), 2u);
    for (const Json& pdo : j["pdos"]) {
        // The flag has three states, and null must stay distinct from false, which would mean that
        // data is there but was seen before.
        EXPECT_TRUE(pdo["new"].is_null()) << pdo;
        EXPECT_EQ(pdo["data"], "");
    }
}

TEST(CanopenCommands, LargeUploadIsSavedToAFile) {
    // mkdtemp writes the chosen name over the XXXXXX, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/fieldbus-upload-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string eds = std::string(folder) + "/big.eds";
    // An expedited SDO transfer carries at most 4 bytes, so 3000 bytes force a transfer in many
    // segments.
    const std::string value(3000, 'x');
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. Type 0x0009 is a visible string, so the value is served as
    // text.
    std::ofstream(eds) << "[1000]\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x191\n"
                       << "[2100]\nDataType=0x0009\nAccessType=ro\nDefaultValue=" << value << "\n";
    const std::string saved = std::string(folder) + "/value.bin";
    // Both paths must be absolute: Run starts the tool in a temporary folder of its own and
    // deletes that folder afterwards, so a relative output file would be lost with it.
    const Finished f = Fieldbus({"canopen", "--sim-node", "5=" + eds, "sdo", "read", "5", "0x2100",
                                 "0", "--output", saved});
    EXPECT_EQ(f.exitCode, 0) << f.out << f.err;
    EXPECT_THAT(f.out, HasSubstr("length: 3000 bytes"));
    EXPECT_THAT(f.err, HasSubstr("3000/3000 bytes")) << "the progress bar's last state";
    std::ifstream in(saved, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), value);
    std::filesystem::remove_all(folder);
}

TEST(CanopenCommands, EventsStreamEmergenciesAsJsonLines) {
    const Finished f =
        Fieldbus({"--json", "canopen", "events", "--count", "2", "--sim-emcy-every", "100"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    std::istringstream lines(f.out);
    std::string line;
    int emcy = 0;
    // Each event stands on a line of its own, so the output as a whole is not one JSON document
    // and JsonOf cannot take it. A line holding just "{" opens the closing object, which is spread
    // over several lines, and ends the loop.
    while (std::getline(lines, line) && line != "{") {
        const Json event = Json::parse(line);
        EXPECT_EQ(event["event"], "emcy");
        EXPECT_EQ(event["node"], 5);
        ++emcy;
    }
    EXPECT_EQ(emcy, 2);
}

TEST(CanopenCommands, SlotBuildOnTheSimulatedBackplane) {
    const Finished f = Fieldbus({"canopen", "--slot", "2", "sdo", "read", "5", "0x1008", "0"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    // With --slot the call shown is Quorra_SDOReadData with a slot number, where the first test,
    // without the option, sees Marlow_SDOReadData with a COM port.
    EXPECT_THAT(f.out, HasSubstr("Quorra_SDOReadData(slot 2, node 5, 0x1008 sub 0) -> RES_OK"));
}

TEST(RealDevice, AnOpenFailureNamesThePathAndTheOsError) {
    const Finished f = Fieldbus({"canopen", "--usb", "/nonexistent/ttyUSB9", "init"});
    EXPECT_EQ(f.exitCode, 1);
    // The result code is part of the normal output, while the path and the system's reason go to
    // standard error; both are needed to tell which device failed and why.
    EXPECT_THAT(f.out, HasSubstr("RES_PORT_OPEN_FAILED (2)"));
    EXPECT_THAT(f.err, HasSubstr("cannot open /nonexistent/ttyUSB9: No such file or directory"));
    // The enumeration opens every COM port, whichever the command names: it says which paths.
    const Finished modules = Fieldbus({"devicenet", "--usb", "COM3", "modules"},
                                      {{"FIELDBUS_COM_PATTERN", "/nonexistent/tty%d"}});
    // Not one of the 254 paths exists, but an enumeration that finds nothing is a valid answer and
    // not a failure, so the exit code stays 0.
    EXPECT_EQ(modules.exitCode, 0) << modules.err;
    EXPECT_THAT(modules.out, HasSubstr("the enumeration opens COM1 to COM254: /nonexistent/tty1 "
                                       "to /nonexistent/tty254\nTessel_TotalTesselModule() -> "));
    // A file that opens but is no serial port.
    const Finished notSerial = Fieldbus({"canopen", "--usb", "/dev/null", "init"});
    EXPECT_EQ(notSerial.exitCode, 1);
    EXPECT_THAT(notSerial.err, HasSubstr("cannot open /dev/null: not a serial port ("));

    // Without FIELDBUS_COM_PATTERN the tool says which path COM n is before it opens it.
    const Finished unset =
        Fieldbus({"canopen", "--usb", "COM200", "init"}, {{"FIELDBUS_COM_PATTERN", std::nullopt}});
    EXPECT_EQ(unset.exitCode, 1);
    // COM n maps to /dev/ttyS(n-1), so COM200 becomes ttyS199. The nullopt above removes the
    // variable from the tool's environment, so a pattern set for the test run itself cannot change
    // this result.
    EXPECT_THAT(unset.out, HasSubstr("COM200 is /dev/ttyS199 (FIELDBUS_COM_PATTERN is not set"));

    const Finished usb =
        Fieldbus({"devicenet", "--usb", "/nonexistent/ttyUSB8", "master", "status"});
    EXPECT_EQ(usb.exitCode, 1);
    EXPECT_THAT(usb.err, HasSubstr("cannot open /nonexistent/ttyUSB8: No such file or directory"));
}

TEST(DevicenetCommands, ScanListShowAndItsFilesRoundTrip) {
    const Json shown = JsonOf(Fieldbus({"--json", "devicenet", "scanlist", "show"}));
    ASSERT_EQ(shown["scan list"].size(), 2u);
    EXPECT_EQ(shown["scan list"][0]["mac"], 10);
    EXPECT_EQ(shown["scan list"][0]["type"], "polled");

    char folder[] = "/tmp/fieldbus-scanlist-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The same round trip is made for both file forms. The names differ in their extension, and
    // the edit below tells the forms apart by the first character of the exported text.
    for (const char* name : {"/list.txt", "/list.json"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(folder) + name;
        ASSERT_EQ(Fieldbus({"devicenet", "scanlist", "export", path}).exitCode, 0);
        // The edited text goes to a second file because opening the exported one for writing would
        // empty it before the lambda reads it. The stream is closed at the end of the statement,
        // so the rename below moves a complete file over the original.
        std::ofstream(path + ".edited") << [&] {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            // For JSON the text is cut at its last ']' and the new object and a fresh bracket are
            // appended. The leading comma there relies on the list already having entries.
            std::string s = text.str();
            // One more connection: MAC 12, polled, 3 in, 1 out.
            if (s.front() == '[')
                return s.substr(0, s.rfind(']')) +
                       R"(,{"mac":12,"type":"polled","input":3,"output":1,"epr":20}])";
            // The fields of a text line are MAC, type, input bytes, output bytes and epr, the same
            // values as in the JSON object above.
            return s + "12 polled 3 1 20\n";
        }();
        std::rename((path + ".edited").c_str(), path.c_str());
        const Finished imported = Fieldbus({"--json", "devicenet", "scanlist", "import", path});
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        const Json j = JsonOf(imported);
        // The two exported connections plus the appended one make three, and the new one comes
        // last because it was added at the end of the file.
        ASSERT_EQ(j["scan list"].size(), 3u);
        EXPECT_EQ(
            j["scan list"][2],
            (Json{{"mac", 12}, {"type", "polled"}, {"input", 3}, {"output", 1}, {"epr", 20}}));
        std::remove(path.c_str());
    }
    // rmdir removes only an empty folder, which is why each pass of the loop deletes its own file.
    rmdir(folder);
}

TEST(DevicenetCommands, IoAndExplicitMessagesOnBothBuilds) {
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{}, std::vector<std::string>{"--usb", "sim"},
          std::vector<std::string>{"--build", "xpe", "--slot", "4"}}) {
        // The build without options has no element 1 to show, so it gets a fixed name; the others
        // appear as "sim" and "xpe".
        SCOPED_TRACE(build.empty() ? "slot" : build[1]);
        // The options that choose the build belong between "devicenet" and the subcommand, so they
        // are inserted there instead of being appended.
        auto args = [&](std::vector<std::string> tail) {
            std::vector<std::string> all = {"devicenet"};
            all.insert(all.end(), build.begin(), build.end());
            all.insert(all.end(), tail.begin(), tail.end());
            return all;
        };
        // The bytes form one argument with spaces in it. No shell is involved in starting the
        // tool, so it arrives unsplit and needs no quoting.
        const Finished io = Fieldbus(args({"io", "write", "10", "10 20 30 40"}));
        EXPECT_EQ(io.exitCode, 0) << io.out << io.err;
        EXPECT_THAT(io.out, HasSubstr("output: 10 20 30 40"));
        const Finished read = Fieldbus(args({"io", "read", "11"}));
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_THAT(read.out, HasSubstr("input: 11 22"));
        // Class 1, instance 1, attribute 7 is the product name in the Identity object of a
        // DeviceNet device, so the reply holds readable text.
        const Finished message =
            Fieldbus(args({"explicit", "10", "get-attribute-single", "1", "1", "07"}));
        EXPECT_EQ(message.exitCode, 0) << message.err;
        EXPECT_THAT(message.out, HasSubstr("Sim IO 8DI/8DO"));
    }
}

TEST(DevicenetCommands, TheSimulatedSlotsOfTheSettingAreFound) {
    const Finished f = Fieldbus({"--json", "devicenet", "modules"},
                                {{"FIELDBUS_SIM_SLOTS", "3=devicenet,5=devicenet"}});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the
    // commas inside the braces.
    EXPECT_EQ(JsonOf(f)["modules"],
              (Json::array({{{"module", "slot 3"}}, {{"module", "slot 5"}}})));
    // No --slot is given here, so the command has to settle on slot 3, the only one that holds a
    // module.
    const Finished io =
        Fieldbus({"devicenet", "io", "read", "11"}, {{"FIELDBUS_SIM_SLOTS", "3=devicenet"}});
    EXPECT_EQ(io.exitCode, 0) << io.err;
    EXPECT_THAT(io.out, HasSubstr("Dorvan_ReadInputData(slot 3, MAC 11, polled) -> DNET_RES_OK"));
}

// A setting the backplane cannot follow is named on standard error; the rest of it still holds.
TEST(DevicenetCommands, WhatTheSlotSettingCannotFollowIsNamed) {
    // Of the six parts only the first is usable: 9 is out of range, x has no '=', bogus is no
    // known kind, the second 3 comes too late to replace the first, and the last is empty.
    const Finished f =
        Fieldbus({"--json", "devicenet", "modules"},
                 {{"FIELDBUS_SIM_SLOTS", "3=devicenet,9=canopen,x,4=bogus,3=canopen,"}});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(JsonOf(f)["modules"], (Json::array({{{"module", "slot 3"}}})));
    for (const char* says : {"'9=canopen' is not SLOT=KIND with a slot 0 to 7",
                             "'x' is not SLOT=KIND with a slot 0 to 7",
                             "'bogus' is not a module kind (canopen, devicenet, powermeter)",
                             "slot 3 is named twice; '3=canopen' is left out"})
        EXPECT_THAT(f.err, HasSubstr(std::string("FIELDBUS_SIM_SLOTS: ") + says));
    EXPECT_THAT(f.err, ::testing::Not(HasSubstr("'' is not"))) << "a trailing comma is no entry";
}

TEST(FirmwareCommands, DownloadShowsTheCrcAndTheConverterTakesTheImage) {
    char folder[] = "/tmp/fieldbus-firmware-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/DNET-USB-2.bin";
    std::vector<uint8_t> image(5000);
    // The term i * 7 alone repeats every 256 bytes. Adding i >> 8 shifts each further stretch by
    // one, for example byte 0 is 0 and byte 256 is 1, so stretches that are swapped or sent twice
    // do not look alike.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    // The expected value comes from the simulated converter's own CRC routine over the bytes in
    // memory, written as four upper-case hex digits.
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%04X",
                  fieldbus::sim::usb::Crc16Xmodem(image.data(), image.size()));
    const Finished f = Fieldbus({"--json", "firmware", "download", path});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    const Json j = JsonOf(f);
    EXPECT_EQ(j["crc"], crc);
    // For 5000 bytes, a block size from 1000 to 1249 gives five blocks; a larger one would need
    // fewer and a smaller one more.
    EXPECT_EQ(j["blocks"], 5);
    std::remove(path.c_str());
    rmdir(folder);

    const Finished info = Fieldbus({"firmware", "info", "--record"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("name: DNET-USB 1.0"));
}

TEST(PciBuild, CanopenCommandsReachABoardOfTheSimulatedComputer) {
    const Json j =
        JsonOf(Fieldbus({"--json", "canopen", "--pci", "2", "sdo", "read", "5", "0x1008", "0"}));
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["value"], "Simulated node");
    EXPECT_EQ(j["calls"][0]["call"],
              "Pellam_InitMaster(board 2, master node 127, bit-rate code 5)");
}

TEST(HmiCommand, TagsOfTheCommandLineAndTheirJsonForm) {
    // Each tag takes two arguments, a source and an address, so these four make two tags.
    const Finished f =
        Fieldbus({"--json", "hmi", "Marlow:3:6", "1:2000:1:4:1", "KestrelPM:15", "0:7:0"});
    EXPECT_EQ(f.exitCode, 0) << f.err;
    const Json j = JsonOf(f);
    ASSERT_EQ(j["tags"].size(), 2u);
    // The bytes 0A 0B 0C 0D read as one number give 10 * 16777216 + 11 * 65536 + 12 * 256 + 13 =
    // 168496141.
    EXPECT_EQ(j["tags"][0]["value"], "168496141 (0x0A0B0C0D)");
    EXPECT_EQ(j["tags"][1]["kind"], "real");
    const Finished odd = Fieldbus({"hmi", "Marlow:3:6"});
    // A command line that cannot be used ends with 2, while an operation that was tried and failed
    // ends with 1.
    EXPECT_EQ(odd.exitCode, 2);
    EXPECT_THAT(odd.err, HasSubstr("TAG: 'Marlow:3:6' has no address"));
}

TEST(Demo, EveryStepWorksAndTheLastLineSumsUp) {
    const Finished f = Fieldbus({"demo"});
    EXPECT_EQ(f.exitCode, 0) << f.out << f.err;
    // The search starts at size - 2 to step over the newline that ends the output. For "a\nb\n" it
    // starts at index 2, finds the newline at 1 and yields "b\n".
    const std::string last = f.out.substr(f.out.rfind('\n', f.out.size() - 2) + 1);
    EXPECT_THAT(last, HasSubstr("steps worked"));
    EXPECT_THAT(last, ::testing::Not(HasSubstr("failed")));
    EXPECT_THAT(f.out, HasSubstr("EMCY callback: node 5"));
    EXPECT_THAT(f.out, HasSubstr("read back: 11 21 31 41"));
}

// fieldbus-sim serves the USB DeviceNet converter as its own program; the tool reaches it.
TEST(SimProgram, ServesTheUsbDevicenetConverter) {
    fieldbus::sim::canopen::ComPatternFolder folder;
    ASSERT_TRUE(folder.Ok());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and the child drops the read
    // end, which only this test uses.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = FIELDBUS_SIM_PROGRAM;
    std::vector<std::string> args = {program, "--devicenet-usb", "6"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until the program
    // has been spawned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child gets this process's environment as it stands, which is also the base of what Run
    // hands to the tool, so both programs start from the same settings.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept its copy of the write end, fgets would never see the end of the
    // pipe, and the loop below would hang if the child ended without a serving line.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    std::string serving;
    char line[512];
    // Waiting for this line also sets the order: the tool is not started before the converter has
    // reported that it is serving.
    while (serving.empty() && std::fgets(line, sizeof line, lines) != nullptr)
        if (std::string(line).rfind("serving ", 0) == 0) serving = line;
    EXPECT_THAT(serving, HasSubstr("USB DeviceNet converter"));

    // The converter keeps its scan list between the tool's runs, as a real one does.
    const std::string scanList = folder.Folder() + "/scan_list.txt";
    std::ofstream(scanList) << "10 polled 4 4 10\n";
    const Finished imported =
        Fieldbus({"devicenet", "--usb", "COM6", "scanlist", "import", scanList});
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    const Finished f = Fieldbus({"devicenet", "--usb", "COM6", "io", "write", "10", "01 02 03 04"});
    EXPECT_EQ(f.exitCode, 0) << f.out << f.err;
    EXPECT_THAT(f.out,
                HasSubstr("Tessel_WriteOutputData(COM6, MAC 10, 01 02 03 04) -> DNET_RES_OK"));

    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // SIGINT has to lead to an orderly end. A child killed by the signal itself would make
    // WIFEXITED false and fail here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This also closes the read end of the pipe. It comes after waitpid so that anything the child
    // prints while ending still has a reader.
    fclose(lines);
}

}  // namespace
}  // namespace tools_test
