#include "devicenet/slot/log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace fieldbus::devicenet::slot {

namespace {

constexpr size_t kLineBufferSize = 1024;
constexpr const char* kLogFolder = "C:\\DorvanWLog";
constexpr std::array<const char*, 3> kLogFiles = {
    "C:\\DorvanWLog\\DorvanLog.txt",
    "C:\\DorvanWLog\\Send_Receive_CMDLog.txt",
    "C:\\DorvanWLog\\PerformanceLog.txt",
};
constexpr const char* kBanner = "Dorvan XPe DLL Date: 2011-03-30";

// The command operations whose response time goes to the performance log.
bool Timed(Operation op) {
    switch (op) {
        case Operation::GetMasterMACID:
        case Operation::ReadInputData:
        case Operation::WriteOutputData:
        case Operation::GetSlaveStatus:
        case Operation::GetMasterStatus:
        case Operation::ReadbackOutputData:
            return true;
        default:
            return false;
    }
}

constexpr size_t kMasterStatusBytes = 8;

}  // namespace

Log::Log(const LogSwitches& switches, const void* anchor) : switches_(switches) {
    library_ = os::DynamicLibrary::Load(SCRIBE_LIBRARY_NAME, anchor);
    if (library_ != nullptr) {
        setFileName_ = library_->Function<Log_SetFileNameFn>(SCRIBE_SET_FILE_NAME);
        write_ = library_->Function<Log_WriteFn>(SCRIBE_WRITE);
    }
    // It is both functions or neither. Clearing the switches as well keeps Start and every
    // switch-guarded log point away from a null pointer.
    if (setFileName_ == nullptr || write_ == nullptr) {
        switches_ = {};
        setFileName_ = nullptr;
        write_ = nullptr;
    }
}

std::unique_ptr<Log> Log::Disabled() {
    return std::unique_ptr<Log>(new Log());
}

void Log::Start() {
    os::CreateFolders(os::MapDrivePath(kLogFolder));
    const std::array<bool, 3> on = {switches_.main, switches_.command, switches_.performance};
    for (size_t i = 0; i < kLogFiles.size(); ++i) {
        // Logger file numbers start at 1 to agree with LogFile: index 2, the performance log,
        // becomes number 3.
        if (on[i])
            setFileName_(static_cast<uint8_t>(i + 1), os::MapDrivePath(kLogFiles[i]).c_str());
    }
    if (switches_.main) Write(LogFile::Main, "%s", kBanner);
    if (switches_.command) Write(LogFile::Command, "%s", kBanner);
}

void Log::Write(LogFile file, const char* format, ...) const {
    if (write_ == nullptr) return;
    std::array<char, kLineBufferSize> line{};
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut, and vsnprintf still ends it with a zero.
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    write_(static_cast<uint8_t>(file), line.data());
}

void LogDiagnostics::Enter(Operation op) {
    if (log_.TraceOn())
        log_.Write(LogFile::Main, "%.*s In", static_cast<int>(Name(op).size()), Name(op).data());
    if (log_.PerformanceOn() && Timed(op)) startTick_ = clock_.TickMs();
}

void LogDiagnostics::Failed(Operation op, Result result) {
    // A failed SendExplicitMSG shows up only with the trace switch on; other failures need just
    // the main switch.
    bool on = op == Operation::SendExplicitMSG ? log_.TraceOn() : log_.MainOn();
    if (on)
        log_.Write(LogFile::Main, "%.*s Error(%d)", static_cast<int>(Name(op).size()),
                   Name(op).data(), result);
}

void LogDiagnostics::Succeeded(Operation op, std::span<const uint8_t> reply, Result value) {
    const int nameLength = static_cast<int>(Name(op).size());
    if (op == Operation::GetMasterStatus && value != 0 && log_.MainOn() &&
        reply.size() >= kMasterStatusBytes) {
        log_.Write(LogFile::Main, "MasterStatus Resp : 0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X ",
                   reply[0], reply[1], reply[2], reply[3], reply[4], reply[5], reply[6], reply[7]);
    }
    if (log_.TraceOn()) log_.Write(LogFile::Main, "%.*s Out", nameLength, Name(op).data());
    if (log_.PerformanceOn() && Timed(op))
        log_.Write(LogFile::Performance, "%.*s Resp. Time(%d)", nameLength, Name(op).data(),
                   static_cast<int>(os::ElapsedMs(startTick_, clock_.TickMs())));
}

}  // namespace fieldbus::devicenet::slot
