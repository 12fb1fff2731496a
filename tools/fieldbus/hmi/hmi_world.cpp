#include "tools/fieldbus/hmi/hmi_world.h"

#include <cstdio>

#include "sim/canopen/object_dictionary.h"
#include "sim/kestrelu_pm/kestrelu_pm_control.h"
#include "sim/vantor/vantor_control.h"

namespace fieldbus::tools {

namespace {

const char kExampleTags[] =
    "Marlow:3:6      0:181:1:4:0   integer  # PDO 0x181 of node 1, bytes 0 to 3\n"
    "Marlow:3:6      1:2000:1:4:1  integer  # SDO 0x2000 sub 1 of node 1\n"
    "KestrelPM:15    0:7:0         real     # meter 7, value 0\n"
    "KestrelPM:15    0:7:1         real\n"
    "Lorca:5         0:0:0:0       text     # the answer to the frame written\n"
    "Lorca:5         0:0:0:0       text\n"
    "Vantor2:1:6_6   1:0:0         text     # the echo of the frame written\n"
    "Vantor2:1:6_6   1:0:0         text\n";

}  // namespace

bool HmiWorld::Start() {
    std::string error;
    if (!folder_.Ok()) {
        std::fprintf(stderr, "cannot create a folder for the simulated COM ports\n");
        return false;
    }
    if (!marlow_.Start(&error) || !lorca_.Start(&error)) {
        std::fprintf(stderr, "simulated converters: %s\n", error.c_str());
        return false;
    }
    auto& node = marlow_.Firmware()->AttachNode(1);
    node.Dictionary().DefineNumber(0x6000, 0, sim::canopen::datatype::kUnsigned64,
                                   sim::canopen::AccessType::ReadWrite, 0x8877665544332211ull,
                                   true);
    node.Dictionary().DefineNumber(0x2000, 1, sim::canopen::datatype::kUnsigned32,
                                   sim::canopen::AccessType::ReadWrite, 0x0A0B0C0D);
    sim::can::Frame answer;
    answer.id = 0x581;
    answer.length = 4;
    answer.data = {0x4B, 0x00, 0x10, 0x00};
    lorca_.Bus()->Answer(0x601, 0, answer);
    sim::kestrelpm::InsertBoard(15);
    sim::kestrelpm::SetMeter(15, 7, 0, {230.5f, 49.98f});
    sim::vantor::InsertBoard(1, 2);
    sim::vantor::Port(1, 1).Bus()->SetEcho(true);
    return true;
}

std::vector<HmiTag> HmiWorld::ExampleTags() {
    std::vector<HmiTag> tags;
    ParseTagList(kExampleTags, tags, nullptr);
    return tags;
}

std::vector<HmiWrite> HmiWorld::ExampleWrites() {
    return {{"Lorca:5", "0:601:0:4:0", "00100040"}, {"Vantor2:1:6_6", "1:123:0:2:0", "BBAA"}};
}

}  // namespace fieldbus::tools
