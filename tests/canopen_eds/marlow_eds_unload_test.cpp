// libMarlow.so loaded at run time, as an application would, while an asynchronous EDS load runs
// against the converter emulator: unloading the library, or shutting the master down, in the
// middle of the load. Each InstallPDO_List takes the emulator 200 ms, so the load is surely
// still running when the test acts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/canopen/pty_converter.h"
#include "tests/support/wait_for.h"

namespace {

using fieldbus::sim::canopen::ComPatternFolder;
using fieldbus::sim::canopen::ConverterOptions;
using fieldbus::sim::canopen::PtyConverter;
using fieldbus::test::WaitFor;

constexpr uint8_t kPort = 1;
constexpr uint8_t kNode = 3;
constexpr uint8_t kInstallPdoList = 0x1C;
constexpr uint16_t kOk = 0;
constexpr uint16_t kSent = 41;
constexpr uint16_t kNotInitialised = 7;

using InitMasterFn = uint16_t (*)(uint8_t, uint8_t, uint8_t, uint8_t);
using ShutdownMasterFn = uint16_t (*)(uint8_t);
using EdsLoadFn = uint16_t (*)(uint8_t, uint8_t, const void*, uint16_t, uint16_t, uint8_t);

const std::string kFile = std::string(FIELDBUS_EDS_DATA) + "/faulhaber_cc_nonutf8.eds";

size_t ThreadCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libMarlow.so") != std::string::npos) return true;
    return false;
}

class LoadedLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Ok());
        ConverterOptions options;
        options.portNumber = kPort;
        converter_ = std::make_unique<PtyConverter>(options);
        std::string error;
        ASSERT_TRUE(converter_->Start(&error)) << error;
        {
            auto firmware = converter_->Firmware();
            ASSERT_NE(firmware->AttachNodeFromEds(kNode, kFile, &error), nullptr) << error;
            firmware->SetCommandDuration(kInstallPdoList, 200);
        }
        threadsBefore_ = ThreadCount();
        library_ = dlopen(FIELDBUS_MARLOW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        initMaster_ = reinterpret_cast<InitMasterFn>(dlsym(library_, "Marlow_InitMaster"));
        shutdownMaster_ =
            reinterpret_cast<ShutdownMasterFn>(dlsym(library_, "Marlow_ShutdownMaster"));
        edsLoad_ = reinterpret_cast<EdsLoadFn>(dlsym(library_, "Marlow_EDS_Load"));
        ASSERT_TRUE(initMaster_ && shutdownMaster_ && edsLoad_);
        ASSERT_EQ(initMaster_(kPort, 0, 5, 1), kOk);
    }
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        if (converter_) converter_->Stop();
    }

    // Starts an asynchronous load and returns once the emulator is executing its first
    // InstallPDO_List.
    void StartLoadAndWaitForThePdos() {
        ASSERT_EQ(edsLoad_(kPort, kNode, kFile.c_str(), 0, 0, 0), kSent);
        bool installing = false;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& record : converter_->TakeLog())
                    if (record.fromHost && !record.payload.empty() &&
                        record.payload[0] == kInstallPdoList)
                        installing = true;
                return installing;
            },
            std::chrono::seconds(30)));
    }

    ComPatternFolder folder_;
    std::unique_ptr<PtyConverter> converter_;
    size_t threadsBefore_ = 0;
    void* library_ = nullptr;
    InitMasterFn initMaster_ = nullptr;
    ShutdownMasterFn shutdownMaster_ = nullptr;
    EdsLoadFn edsLoad_ = nullptr;
};

TEST_F(LoadedLibrary, UnloadDuringAnAsynchronousLoadJoinsItsWorker) {
    StartLoadAndWaitForThePdos();
    ASSERT_EQ(dlclose(library_), 0);
    library_ = nullptr;
    // The library's code is gone; the worker and the reader must be gone with it.
    EXPECT_FALSE(LibraryMapped());
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_; }))
        << ThreadCount() << " threads, " << threadsBefore_ << " before the library was loaded";
}

TEST_F(LoadedLibrary, ShutdownDuringAnAsynchronousLoadLeavesTheLibraryUsable) {
    StartLoadAndWaitForThePdos();
    ASSERT_EQ(shutdownMaster_(kPort), kOk);
    EXPECT_EQ(edsLoad_(kPort, kNode, kFile.c_str(), 0, 0, 0), kNotInitialised);
    // A new initialisation of the port gives a new interface; a load on it runs afresh.
    ASSERT_EQ(initMaster_(kPort, 0, 5, 1), kOk);
    converter_->Firmware()->SetCommandDuration(kInstallPdoList, 0);
    EXPECT_EQ(edsLoad_(kPort, kNode, kFile.c_str(), 0, 0, 1), kOk);
    auto firmware = converter_->Firmware();
    ASSERT_NE(firmware->Configuration(kNode), nullptr);
    EXPECT_EQ(firmware->Configuration(kNode)->rxPdos.size(), 3u);
    EXPECT_EQ(firmware->Configuration(kNode)->txPdos.size(), 3u);
}

}  // namespace
