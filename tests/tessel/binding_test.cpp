// Tessel loaded at run time from folders that lack some of its outside libraries: the load
// message and its code, no call through an entry point that is not bound, and no trace line at
// all without both trace libraries or with a viewer that does not start.
#include <dlfcn.h>
#include <gmock/gmock.h>

#include "tests/tessel/tessel_world.h"

namespace tessel_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr uint8_t kPort = 4;

// One copy of libTessel.so in a folder of TESSEL_VARIANTS_DIR, loaded while standard error is
// captured.
struct LoadedTessel {
    explicit LoadedTessel(const std::string& variant) {
        ::testing::internal::CaptureStderr();
        const std::string path = std::string(TESSEL_VARIANTS_DIR) + "/" + variant + "/libTessel.so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        loadMessage = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~LoadedTessel() {
        if (handle != nullptr) dlclose(handle);
    }
    template <typename Fn>
    Fn* Get(const char* name) {
        return reinterpret_cast<Fn*>(dlsym(handle, name));
    }
    void* handle = nullptr;
    std::string loadMessage;
};

#define TESSEL_FN(lib, name) (lib).Get<decltype(name)>(#name)

using TesselBinding = TesselWorld;

TEST_F(TesselBinding, WithoutAnySerialLibraryTheMessageSaysMinusOne) {
    LoadedTessel lib("noserial");
    EXPECT_THAT(lib.loadMessage, HasSubstr("Load Tessel_UART.dll or UART.dll error(-1)"));
    Plug(kPort);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_GetDLLVersion)(), 304);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_ActiveModule)(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_GetMasterStatus)(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_ResetFirmware)(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_CloseModule)(kPort), DNET_RES_SERIAL_UNBOUND);
    uint8_t count = 7;
    std::vector<uint8_t> ports(TESSEL_PORT_COUNT);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_TotalTesselModule)(&count, ports.data()), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(TesselBinding, PreferredLibraryWithoutReceiveIsNeverCalledThroughTheGap) {
    LoadedTessel lib("partial");
    EXPECT_THAT(lib.loadMessage, HasSubstr("Load Tessel_UART.dll or UART.dll error(-6)"))
        << "the preferred name wins over UART.DLL beside it";
    auto* sends = reinterpret_cast<unsigned (*)()>(
        dlsym(dlopen((std::string(TESSEL_VARIANTS_DIR) + "/partial/libTessel_UART.so").c_str(),
                     RTLD_NOW | RTLD_NOLOAD),
              "PartialUart_Sends"));
    ASSERT_NE(sends, nullptr);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_ActiveModule)(kPort), 0);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_StartAllDevice)(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(TESSEL_FN(lib, Tessel_Load_InDownloadMode)(kPort), DNET_RES_SERIAL_UNBOUND);
    EXPECT_EQ(sends(), 0u) << "no command goes out whose reply cannot be read";
    EXPECT_EQ(TESSEL_FN(lib, Tessel_ResetFirmware)(kPort), 0);
    EXPECT_EQ(sends(), 1u);
}

// Each folder has the serial library; the trace libraries are missing or the viewer is off.
TEST_F(TesselBinding, NoTraceLineWithoutBothTraceLibrariesOrARunningViewer) {
    struct Case {
        const char* variant;
        const char* start;
    };
    for (const Case& c : {Case{"notrace", "1"}, Case{"nofilter", "1"}, Case{"stopped", "0"}}) {
        SCOPED_TRACE(c.variant);
        ClearTrace();
        setenv("FIELDBUS_TRACE_START", c.start, 1);
        {
            LoadedTessel lib(c.variant);
            EXPECT_THAT(lib.loadMessage, Not(HasSubstr("error(")));
            sim::UsbConverter& converter = Plug(kPort);
            ASSERT_EQ(TESSEL_FN(lib, Tessel_ActiveModule)(kPort), 0);
            EXPECT_EQ(TESSEL_FN(lib, Tessel_SetMasterMACID)(kPort, 3), 0);
            EXPECT_EQ(TESSEL_FN(lib, Tessel_RemoveDevice)(kPort, 9), dnet::kErrDeviceUnknown);
            EXPECT_EQ(TESSEL_FN(lib, Tessel_GetMasterMACID)(kPort), 3);
            EXPECT_EQ(TESSEL_FN(lib, Tessel_CloseModule)(kPort), 0);
            converter.Stop();
            devices.clear();
        }
        std::ifstream in(traceFile);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(all, IsEmpty()) << "not even an error line";
    }
    unsetenv("FIELDBUS_TRACE_START");

    // With everything present the same calls are traced, and unloading stops the output.
    ClearTrace();
    {
        LoadedTessel lib("complete");
        Plug(kPort);
        ASSERT_EQ(TESSEL_FN(lib, Tessel_ActiveModule)(kPort), 0);
        EXPECT_EQ(TESSEL_FN(lib, Tessel_RemoveDevice)(kPort, 9), dnet::kErrDeviceUnknown);
        EXPECT_EQ(TESSEL_FN(lib, Tessel_CloseModule)(kPort), 0);
    }
    EXPECT_THAT(TraceLines(), ::testing::Contains("Tessel_RemoveDevice Error!(7)"));
    std::ifstream in(traceFile);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(all, HasSubstr("[0] trace output started"));
    EXPECT_THAT(all, HasSubstr("[0] trace output stopped"));
}

}  // namespace
}  // namespace tessel_test
