// The Win32 platform services, run under Wine (or on Windows) by scripts/check-windows.
// The serial cases need two COM ports joined back to back (a linked pseudo-terminal pair behind
// Wine's dosdevices): their numbers come in FIELDBUS_TEST_COM_A and FIELDBUS_TEST_COM_B.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "platform/os/sync.h"
#include "platform/serial/serial_port.h"
#include "tests/windows/cross/export_fixture.h"

namespace fieldbus {
namespace {

using os::File;
using os::FileMode;

// Runs the os and serial layers against the real system calls. Anchor does nothing; its address
// tells ModuleFolder and DynamicLibrary::Load which module is asking. TempFolder gives the file
// tests a folder to work in, and SerialPair opens both ends of a port pair, skipping its tests
// when none is configured. The remaining tests need no fixture.
void Anchor() {}

// A fresh folder under the temporary folder, removed with its files afterwards.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char base[MAX_PATH];
        DWORD n = GetTempPathA(MAX_PATH, base);
        ASSERT_GT(n, 0u);
        // GetTempPathA ends its result with a backslash, so none is added. The process id keeps
        // parallel runs apart, but the tests of one run reuse the same name, which is why TearDown
        // must clear it.
        root_ = std::string(base, n) + "fieldbus_platform_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(os::CreateFolders(root_));
    }
    void TearDown() override {
        // Quoted because the temporary path may contain spaces. The test's local File objects are
        // closed by now, so they do not block the removal.
        std::string command = "rd /s /q \"" + root_ + "\"";
        std::system(command.c_str());
    }
    std::string Path(const std::string& name) const { return root_ + "\\" + name; }

    // Reads from offset 0 without moving the write position, so a test can call it between writes.
    static std::string ReadAll(File& file) {
        std::string text(static_cast<size_t>(file.Size()), '\0');
        EXPECT_EQ(file.ReadAt(0, text.data(), text.size()), static_cast<long long>(text.size()));
        return text;
    }

    std::string root_;
};

TEST(Win32Names, ComPortPathIsTheDeviceName) {
    // Windows needs the device prefix for ports above COM9; here the low numbers get it too.
    EXPECT_EQ(os::ComPortPath(3), "\\\\.\\COM3");
    EXPECT_EQ(os::ComPortPath(12), "\\\\.\\COM12");
}

TEST(Win32Names, DrivePathsAndLibraryNamesStayWindowsNames) {
    EXPECT_EQ(os::MapDrivePath("C:\\DorvanWLog\\a.txt"), "C:\\DorvanWLog\\a.txt");
    EXPECT_EQ(os::LibraryFileName("UART.DLL"), "UART.DLL");
    // The folder is dropped, while the spelling of the name is kept.
    EXPECT_EQ(os::LibraryFileName("C:\\drivers\\Sable.dll"), "Sable.dll");
}

TEST(Win32Time, CountersAdvanceAcrossASleep) {
    uint64_t frequency = os::HighResFrequency();
    ASSERT_GT(frequency, 0u);
    os::RequestTimerResolution(1);
    // Both clocks are read before the sleep, so each difference covers all of it.
    uint32_t tick = os::TickCountMs();
    uint64_t counter = os::HighResCounter();
    os::SleepMs(30);
    os::YieldThread();
    os::SleepMs(0);
    // Only a lower bound: a busy machine may sleep far longer.
    EXPECT_GE(static_cast<double>(os::HighResCounter() - counter) / static_cast<double>(frequency),
              0.020);
    // Well below the 30 ms slept, since a tick count may advance in coarse steps.
    EXPECT_GE(os::ElapsedMs(tick, os::TickCountMs()), 10u);
    os::DebugOutput("platform_win32_tests: debugger output");
}

// Every DLL of ours carries its own GetTickCount64 where the build targets Windows XP (the
// thread runtime imports it, XP lacks it): XpSupportFixture.dll is built like them. Its count
// must be the system tick count widened, and the runtime's timed waits must work on it.
TEST(Win32Time, TheDllsGetTickCount64IsTheTickCountWidened) {
    auto library =
        os::DynamicLibrary::Load("XpSupportFixture.dll", reinterpret_cast<const void*>(&Anchor));
    ASSERT_NE(library, nullptr);
    auto tickCount64 = library->Function<ULONGLONG(WINAPI*)()>("Fixture_TickCount64");
    auto waitTimesOut = library->Function<BOOL(WINAPI*)(DWORD)>("Fixture_WaitTimesOut");
    ASSERT_NE(tickCount64, nullptr);
    ASSERT_NE(waitTimesOut, nullptr);

    ULONGLONG previous = tickCount64();
    for (int i = 0; i < 3; ++i) {
        DWORD before = GetTickCount();
        ULONGLONG now = tickCount64();
        DWORD after = GetTickCount();
        // Its low 32 bits are the tick count between the two readings; it never goes back, and
        // it moves on by exactly the ticks that passed.
        EXPECT_LE(static_cast<DWORD>(static_cast<DWORD>(now) - before), after - before);
        EXPECT_GE(now, previous);
        EXPECT_EQ(now - previous,
                  static_cast<DWORD>(static_cast<DWORD>(now) - static_cast<DWORD>(previous)));
        previous = now;
        EXPECT_TRUE(waitTimesOut(20));
    }
}

TEST_F(TempFolder, CreateFoldersMakesEveryLevel) {
    // Mixes both separators and ends with one; the folder is then looked up under its plain
    // backslash path.
    std::string nested = Path("a\\b/c\\");
    EXPECT_TRUE(os::CreateFolders(nested));
    EXPECT_TRUE(os::CreateFolders(nested));  // already there
    DWORD attributes = GetFileAttributesA(Path("a\\b\\c").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    auto file = File::OpenExclusive(Path("plain"), FileMode::CreateTruncate);
    ASSERT_NE(file, nullptr);
    // Closes the file, so that the next call fails because a file stands where a folder is needed,
    // not because it is open.
    file.reset();
    EXPECT_FALSE(os::CreateFolders(Path("plain\\below")));
    EXPECT_FALSE(os::CreateFolders(""));
}

TEST_F(TempFolder, ExclusiveFileRefusesASecondOpening) {
    auto file = File::OpenExclusive(Path("log.txt"), FileMode::CreateTruncate);
    ASSERT_NE(file, nullptr);
    // Even an opening for reading is refused while the first one is held.
    EXPECT_EQ(File::OpenExclusive(Path("log.txt"), FileMode::ReadExisting), nullptr);
    EXPECT_EQ(File::OpenExclusive(Path("log.txt"), FileMode::CreateTruncate), nullptr);
    ASSERT_TRUE(file->Write("abc", 3));
    file.reset();
    // The refused CreateTruncate above emptied nothing.
    auto again = File::OpenExclusive(Path("log.txt"), FileMode::ReadExisting);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Size(), 3);
}

TEST_F(TempFolder, ReadAtLeavesTheWritePositionAlone) {
    auto file = File::OpenExclusive(Path("seg"), FileMode::CreateTruncate);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Write("abcdef", 6));
    std::array<char, 2> two{};
    EXPECT_EQ(file->ReadAt(1, two.data(), two.size()), 2);
    EXPECT_EQ(std::string(two.data(), 2), "bc");
    // Must land at offset 6. Had the read moved the position to 3, this would overwrite the "d".
    ASSERT_TRUE(file->Write("g", 1));
    EXPECT_EQ(ReadAll(*file), "abcdefg");
    std::array<char, 8> past{};
    // The file has 7 bytes, so only 2 remain from offset 5. A start beyond the end gives 0 and not
    // an error.
    EXPECT_EQ(file->ReadAt(5, past.data(), past.size()), 2);
    EXPECT_EQ(file->ReadAt(100, past.data(), past.size()), 0);
}

TEST_F(TempFolder, OpeningModes) {
    // These three modes need an existing file and must not create one.
    EXPECT_EQ(File::OpenExclusive(Path("missing"), FileMode::ReadExisting), nullptr);
    EXPECT_EQ(File::OpenExclusive(Path("missing"), FileMode::ReadWriteExisting), nullptr);
    EXPECT_EQ(File::OpenExclusive(Path("missing"), FileMode::AppendExisting), nullptr);
    {
        // Each block closes its file at the brace; otherwise the next exclusive opening would be
        // refused.
        auto file = File::OpenExclusive(Path("f"), FileMode::CreateTruncate);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Write("12345", 5));
    }
    {
        auto file = File::OpenExclusive(Path("f"), FileMode::AppendExisting);
        ASSERT_NE(file, nullptr);
        std::array<char, 1> one{};
        // An appending file can still be read, and the read must not shift where "67" goes.
        EXPECT_EQ(file->ReadAt(0, one.data(), 1), 1);
        ASSERT_TRUE(file->Write("67", 2));
        EXPECT_EQ(ReadAll(*file), "1234567");
    }
    {
        auto file = File::OpenExclusive(Path("f"), FileMode::ReadWriteExisting);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Write("X", 1));  // at the start: read-write does not append
        // Moves from offset 1, just after the "X", to the end at 7, so the "8" extends the file
        // instead of replacing the "2".
        ASSERT_TRUE(file->SeekEnd());
        ASSERT_TRUE(file->Write("8", 1));
        EXPECT_EQ(ReadAll(*file), "X2345678");
    }
    auto emptied = File::OpenExclusive(Path("f"), FileMode::CreateTruncate);
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->Size(), 0);
}

TEST(Win32Library, LoadsBesideTheCallerAndBindsByNameAndOrdinal) {
    std::string folder = os::ModuleFolder(reinterpret_cast<const void*>(&Anchor));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');

    auto library =
        os::DynamicLibrary::Load("EXPORTFIXTURE.DLL", reinterpret_cast<const void*>(&Anchor));
    ASSERT_NE(library, nullptr);
    void* byName = library->Symbol("Fixture_Add");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(library->Ordinal(2), byName);
    EXPECT_NE(library->Ordinal(20), nullptr);
    EXPECT_EQ(library->Ordinal(3), nullptr);  // a gap in the table
    EXPECT_EQ(library->Ordinal(0), nullptr);
    EXPECT_EQ(library->Symbol("Fixture_Missing"), nullptr);

    auto add = library->Function<decltype(&Fixture_Add)>("Fixture_Add");
    EXPECT_EQ(add(20, 22), 42);

    EXPECT_EQ(os::DynamicLibrary::Load("NoSuchLibrary.dll", reinterpret_cast<const void*>(&Anchor)),
              nullptr);
}

TEST(Win32Sync, ThreadsLocksAndAutoResetEvents) {
    os::AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // A Set made before anyone waits is remembered for the next Wait.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));  // released one wait and reset itself

    os::Mutex mutex;
    int counter = 0;
    os::Thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            os::LockGuard lock(mutex);
            ++counter;
        }
        event.Set();
    });
    // The event says that the loop is done; the join then makes it sound to read the counter
    // without the lock.
    EXPECT_TRUE(event.Wait(10000));
    worker.join();
    EXPECT_EQ(counter, 1000);
}

// --- serial ports ---------------------------------------------------------------------------

unsigned PortFromEnvironment(const char* variable) {
    // An unset variable and a text that is not a number both give 0, which SetUp takes as no port.
    const char* value = std::getenv(variable);
    return value == nullptr ? 0 : static_cast<unsigned>(std::atoi(value));
}

class SerialPair : public ::testing::Test {
  protected:
    void SetUp() override {
        unsigned a = PortFromEnvironment("FIELDBUS_TEST_COM_A");
        unsigned b = PortFromEnvironment("FIELDBUS_TEST_COM_B");
        if (a == 0 || b == 0) GTEST_SKIP() << "no COM port pair given";
        pathA_ = os::ComPortPath(a);
        serial::OpenError error = serial::OpenError::Open;
        a_ = serial::SerialPort::Open(pathA_, serial::LineSettings{}, serial::Timeouts{}, &error);
        ASSERT_NE(a_, nullptr) << pathA_;
        EXPECT_EQ(error, serial::OpenError::None);
        b_ = serial::SerialPort::Open(os::ComPortPath(b), serial::LineSettings{},
                                      serial::Timeouts{});
        ASSERT_NE(b_, nullptr);
    }

    // Reads from `port` until `count` bytes came or a generous deadline passed.
    static std::string ReadUpTo(serial::SerialPort& port, size_t count) {
        std::string got;
        uint32_t start = os::TickCountMs();
        // The deadline is checked between reads of up to 200 ms each, so the wait can run slightly
        // past 5 seconds.
        while (got.size() < count && os::ElapsedMs(start, os::TickCountMs()) < 5000) {
            std::array<uint8_t, 64> buffer{};
            long n = port.ReadFor(buffer.data(), buffer.size(), 200);
            // A negative count is a failure and ends the loop; 0 only means that nothing came in
            // this interval.
            if (n < 0) break;
            got.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
        }
        return got;
    }

    std::string pathA_;
    std::unique_ptr<serial::SerialPort> a_;
    std::unique_ptr<serial::SerialPort> b_;
};

TEST_F(SerialPair, BytesWrittenOnOneEndArriveOnTheOther) {
    const std::string frame = "\x3A\x03\x60\x10\x05";
    EXPECT_EQ(a_->Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()),
              static_cast<long>(frame.size()));
    EXPECT_EQ(ReadUpTo(*b_, frame.size()), frame);

    const std::string answer = "\x3A\x02\x90\x00";
    EXPECT_EQ(b_->Write(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()),
              static_cast<long>(answer.size()));
    EXPECT_EQ(ReadUpTo(*a_, answer.size()), answer);
}

TEST_F(SerialPair, AReadWithoutTimeOutReturnsAtOnceWithNothing) {
    std::array<uint8_t, 16> buffer{};
    // Nothing was sent, so an empty line must give 0 and not a negative error.
    EXPECT_EQ(a_->Read(buffer.data(), buffer.size()), 0);
    EXPECT_EQ(a_->BytesWaiting(), 0u);
}

TEST_F(SerialPair, WaitingBytesAreCountedAndDiscarded) {
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(a_->Write(bytes, 3), 3);
    // Bytes take time to cross to the other end and may come singly, so the count is polled before
    // it is checked.
    uint32_t start = os::TickCountMs();
    while (b_->BytesWaiting() < 3 && os::ElapsedMs(start, os::TickCountMs()) < 5000) os::SleepMs(5);
    EXPECT_EQ(b_->BytesWaiting(), 3u);
    b_->DiscardInput();
    std::array<uint8_t, 8> buffer{};
    // The three bytes were counted but not read, so 0 here shows that the discard removed them.
    EXPECT_EQ(b_->Read(buffer.data(), buffer.size()), 0);
}

// Wine's ntdll exports wine_get_version, which the one in Windows lacks.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(SerialPair, APortIsNotShared) {
    // Windows' serial driver refuses a second opening; Wine does not model that for devices.
    if (UnderWine()) GTEST_SKIP() << "Wine shares device files";
    serial::OpenError error = serial::OpenError::None;
    // The fixture's a_ still holds this path, so the second opening must fail.
    EXPECT_EQ(serial::SerialPort::Open(pathA_, serial::LineSettings{}, serial::Timeouts{}, &error),
              nullptr);
    EXPECT_EQ(error, serial::OpenError::Open);
}

TEST(Win32Serial, AMissingPortFailsToOpen) {
    // Starts as None, so the check below shows that the failed opening stored its reason.
    serial::OpenError error = serial::OpenError::None;
    // Relies on the test machine having no COM199.
    EXPECT_EQ(serial::SerialPort::Open(os::ComPortPath(199), serial::LineSettings{},
                                       serial::Timeouts{}, &error),
              nullptr);
    EXPECT_EQ(error, serial::OpenError::Open);
}

}  // namespace
}  // namespace fieldbus
