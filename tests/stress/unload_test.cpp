// Unloading a deliverable (dlclose) while everything it runs is running: its reader or event
// threads, callbacks firing on them, an asynchronous EDS load, the driver's interrupts. The
// library is opened with dlopen as an application would; the test's own threads have stopped
// calling it before it is unloaded (calling an unloaded library is the application's fault).
// After dlclose the library must be gone from the process, its threads ended, and the world
// that keeps running (interrupts, events) must not reach it any more.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "fieldbus_api.h"
#include "sim/canopen/pty_converter.h"
#include "sim/canopen_module/canopen_module.h"
#include "sim/sable/sable_control.h"
#include "tests/support/wait_for.h"

namespace {

namespace sim = fieldbus::sim::canopen;
namespace backplane = fieldbus::sim::sable;
using fieldbus::test::WaitFor;

constexpr uint16_t kOk = 0;
constexpr uint16_t kSent = 41;
constexpr uint8_t kNode = 5;
constexpr uint8_t kEdsNode = 3;
constexpr uint8_t kInstallPdoList = 0x1C;
const std::string kEdsFile = std::string(FIELDBUS_EDS_DATA) + "/faulhaber_cc_nonutf8.eds";

using InitMasterFn = uint16_t(FIELDBUS_CALL*)(uint8_t, uint8_t, uint8_t, uint8_t);
using AddNodeFn = uint16_t(FIELDBUS_CALL*)(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t);
using InstallFn = uint16_t(FIELDBUS_CALL*)(uint8_t, FieldbusCallback);
using EdsLoadFn = uint16_t(FIELDBUS_CALL*)(uint8_t, uint8_t, const void*, uint16_t, uint16_t,
                                           uint8_t);
using EmcyDataFn = uint16_t(FIELDBUS_CALL*)(uint8_t*, uint8_t*, uint8_t*);

size_t ThreadCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

bool Mapped(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(file) != std::string::npos) return true;
    return false;
}

// The callbacks' view: the getter of the loaded library, and what the callbacks saw.
std::atomic<EmcyDataFn> gGetEmcy{nullptr};
std::atomic<unsigned> gCallbacks{0};
std::atomic<unsigned> gEmcysTaken{0};
void FIELDBUS_CALL OnEmcy() {
    gCallbacks.fetch_add(1);
    uint8_t interfaceNo = 0, node = 0, data[8];
    if (EmcyDataFn get = gGetEmcy.load())
        while (get(&interfaceNo, &node, data) == kOk) gEmcysTaken.fetch_add(1);
}

// One build opened with dlopen, its functions by name.
class LoadedLibrary {
  public:
    LoadedLibrary(const char* path, const std::string& prefix) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        initMaster = Get<InitMasterFn>(prefix + "_InitMaster");
        addNode = Get<AddNodeFn>(prefix + "_AddNode");
        installEmcy = Get<InstallFn>(prefix + "_InstallEMCYISR");
        edsLoad = Get<EdsLoadFn>(prefix + "_EDS_Load");
        gGetEmcy.store(Get<EmcyDataFn>(prefix + "_GetEMCYData"));
    }
    ~LoadedLibrary() { Unload(); }
    bool Loaded() const {
        return handle_ != nullptr && initMaster && addNode && installEmcy && edsLoad &&
               gGetEmcy.load();
    }
    int Unload() {
        if (handle_ == nullptr) return 0;
        gGetEmcy.store(nullptr);
        const int r = dlclose(handle_);
        handle_ = nullptr;
        return r;
    }

    InitMasterFn initMaster = nullptr;
    AddNodeFn addNode = nullptr;
    InstallFn installEmcy = nullptr;
    EdsLoadFn edsLoad = nullptr;

  private:
    template <typename Fn>
    Fn Get(const std::string& name) {
        return reinterpret_cast<Fn>(dlsym(handle_, name.c_str()));
    }
    void* handle_ = nullptr;
};

// A thread of the world that raises an EMCY of node kNode every millisecond or so on each of
// `firmwares` until stopped: the library's threads keep receiving events and firing callbacks.
class EmcyStorm {
  public:
    explicit EmcyStorm(
        std::vector<std::function<void(const std::function<void(sim::CanopenFirmware&)>&)>> worlds)
        : worlds_(std::move(worlds)), thread_([this] { Run(); }) {}
    ~EmcyStorm() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    unsigned Raised() const { return raised_.load(); }

  private:
    void Run() {
        while (!stop_.load()) {
            for (auto& with : worlds_)
                with([](sim::CanopenFirmware& fw) {
                    fw.RaiseEmcy(kNode, {0x10, 0x00, 0x01, 0, 0, 0, 0, 0});
                });
            raised_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<std::function<void(const std::function<void(sim::CanopenFirmware&)>&)>> worlds_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> raised_{0};
    std::thread thread_;
};

// Every node of a world: kNode, and the node the EDS load configures (its PDOs are slow to
// install, so the load is surely running when the library goes).
void PopulateNetwork(sim::CanopenFirmware& fw) {
    fw.AttachNode(kNode);
    ASSERT_NE(fw.AttachNodeFromEds(kEdsNode, kEdsFile), nullptr);
    fw.SetCommandDuration(kInstallPdoList, 200);
}

TEST(Unload, MarlowWithReadersCallbacksAndAnEdsLoadRunning) {
    sim::ComPatternFolder folder;
    ASSERT_TRUE(folder.Ok());
    sim::PtyConverter first{sim::ConverterOptions{.portNumber = 1}};
    sim::PtyConverter second{sim::ConverterOptions{.portNumber = 2}};
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    ASSERT_TRUE(second.Start(&error)) << error;
    PopulateNetwork(*first.Firmware());
    PopulateNetwork(*second.Firmware());
    const size_t threadsBefore = ThreadCount();

    LoadedLibrary library(FIELDBUS_MARLOW_LIBRARY, "Marlow");
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (uint8_t port : {1, 2}) {
        ASSERT_EQ(library.initMaster(port, 0x7F, 5, 1), kOk);
        ASSERT_EQ(library.addNode(port, kNode, 0, 0, 0, 1), kOk);
        ASSERT_EQ(library.installEmcy(port, &OnEmcy), kOk);
    }
    EmcyStorm storm({[&](const auto& f) { f(*first.Firmware()); },
                     [&](const auto& f) { f(*second.Firmware()); }});
    ASSERT_EQ(library.edsLoad(1, kEdsNode, kEdsFile.c_str(), 0, 0, 0), kSent);
    ASSERT_TRUE(WaitFor([] { return gEmcysTaken.load() > 20; }));

    ASSERT_EQ(library.Unload(), 0);
    EXPECT_FALSE(Mapped("libMarlow.so"));
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore + 1; }))
        << ThreadCount() << " threads; " << threadsBefore << " before, and the storm's";
    // The converters keep sending events to ports that nobody reads any more.
    const unsigned raised = storm.Raised();
    EXPECT_TRUE(WaitFor([&] { return storm.Raised() > raised + 50; }));
    storm.Stop();
}

TEST(Unload, QuorraWithEventThreadsInterruptsCallbacksAndAnEdsLoadRunning) {
    backplane::ResetBackplane();
    std::shared_ptr<sim::CanopenSlotModule> modules[] = {
        std::make_shared<sim::CanopenSlotModule>(), std::make_shared<sim::CanopenSlotModule>()};
    constexpr uint8_t kSlots[] = {2, 3};
    for (int i = 0; i < 2; ++i) {
        PopulateNetwork(*modules[i]->Firmware());
        backplane::InsertModule(kSlots[i], modules[i]);
    }

    LoadedLibrary library(FIELDBUS_QUORRA_LIBRARY, "Quorra");
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (uint8_t slot : kSlots) {
        ASSERT_EQ(library.initMaster(slot, 0x7F, 5, 1), kOk);
        ASSERT_EQ(library.addNode(slot, kNode, 0, 0, 0, 1), kOk);
        ASSERT_EQ(library.installEmcy(slot, &OnEmcy), kOk);
    }
    EmcyStorm storm({[&](const auto& f) { f(*modules[0]->Firmware()); },
                     [&](const auto& f) { f(*modules[1]->Firmware()); }});
    // Mailbox messages without pause: the driver's interrupt thread is calling into the library
    // all the time, also while it is unloaded.
    std::atomic<bool> stopMessages{false};
    std::atomic<unsigned> messages{0};
    std::thread messenger([&] {
        while (!stopMessages.load()) {
            for (auto& module : modules) module->InjectMessage({0x28, 0, 0, 0, 0x81, 0x01});
            messages.fetch_add(1);
            std::this_thread::yield();
        }
    });
    ASSERT_EQ(library.edsLoad(kSlots[0], kEdsNode, kEdsFile.c_str(), 0, 0, 0), kSent);
    ASSERT_TRUE(WaitFor([] { return gEmcysTaken.load() > 20; }));

    ASSERT_EQ(library.Unload(), 0);
    EXPECT_FALSE(Mapped("libQuorraW_API.so"));
    EXPECT_FALSE(backplane::IsOpen(kSlots[0]));
    EXPECT_FALSE(backplane::IsOpen(kSlots[1]));
    // The modules keep raising events and interrupts: none may reach the unloaded library.
    const unsigned raised = storm.Raised(), sent = messages.load();
    EXPECT_TRUE(WaitFor([&] { return storm.Raised() > raised + 50 && messages > sent + 1000; }));
    stopMessages.store(true);
    messenger.join();
    storm.Stop();
    backplane::ResetBackplane();
}

}  // namespace
