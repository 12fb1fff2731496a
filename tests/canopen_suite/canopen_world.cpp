/*
 * Sets up and takes down the surroundings of a suite case. SetUp enters a fresh scratch directory
 * before it starts the world and attaches kNode; TearDown undoes this in reverse and copes with a
 * SetUp that stopped halfway.
 */
#include "tests/canopen_suite/canopen_world.h"

#include <stdlib.h>

namespace canopen_suite {

void CanopenSuite::SetUp() {
    std::string folder = (std::filesystem::temp_directory_path() / "canopen-suite-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    scratch_ = folder;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_);
    world = GetParam()();
    std::string error;
    ASSERT_TRUE(world->Start(&error)) << error;
    api = world->Api();
    no = world->InterfaceNo();
    WithFirmware([](sim::CanopenFirmware& fw) { fw.AttachNode(kNode); });
}

void CanopenSuite::TearDown() {
    if (world != nullptr) {
        // Still null if Start failed, because api is filled only afterwards.
        if (api.ShutdownMaster != nullptr) api.ShutdownMaster(no);
        world->Stop();
    }
    // Leaves the scratch directory before deleting it.
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
}

void CanopenSuite::StartMaster(uint8_t masterNode) {
    ASSERT_EQ(api.InitMaster(no, masterNode, kBitRate500k, 1), RES_OK);
    ASSERT_EQ(api.AddNode(no, kNode, 0, 0, 0, 1), RES_OK);
}

}  // namespace canopen_suite
