// main() of the logging tests: each test process runs with a drive C folder of its own, set
// before the library under test is loaded (it writes its log files at load). The process sets
// FIELDBUS_DRIVE_C to a new temporary folder and executes itself again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const char* marker = "DORVAN_TEST_FRESH_DRIVE";
    if (std::getenv(marker) == nullptr) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dorvan_drive_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 2;
        setenv("FIELDBUS_DRIVE_C", pattern.c_str(), 1);
        setenv(marker, "1", 1);
        execv("/proc/self/exe", argv);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("FIELDBUS_DRIVE_C"), ignored);
    return result;
}
