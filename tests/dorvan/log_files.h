// Reading Dorvan_XPe's log files from the test process's drive C folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dorvan_test {

// FIELDBUS_DRIVE_C must be set before this is called, because a path can't be built from a null
// pointer.
inline std::filesystem::path LogFolder() {
    return std::filesystem::path(std::getenv("FIELDBUS_DRIVE_C")) / "DorvanWLog";
}

inline std::filesystem::path MainLog() {
    return LogFolder() / "DorvanLog.txt";
}
inline std::filesystem::path CommandLog() {
    return LogFolder() / "Send_Receive_CMDLog.txt";
}
inline std::filesystem::path PerformanceLog() {
    return LogFolder() / "PerformanceLog.txt";
}

// A file that doesn't exist gives an empty list, the same as an empty file. Tests that need to
// tell them apart ask std::filesystem::exists.
inline std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline constexpr const char* kBanner = "Dorvan XPe DLL Date: 2011-03-30";

}  // namespace dorvan_test
