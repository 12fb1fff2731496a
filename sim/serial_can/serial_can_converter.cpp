/*
 * Bridges a pseudo-terminal and a simulated CAN port with one serving thread. Each pass reads what
 * the host wrote, cuts it into lines at carriage returns and acts on them, then writes out the
 * frames waiting on the port and the text queued by InjectToHost. Host lines and injected text
 * pass between this thread and callers under mutex_; the unfinished line belongs to the serving
 * thread alone. Start opens the terminal before the thread runs, and Stop joins the thread before
 * closing it.
 */
#include "sim/serial_can/serial_can_converter.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace fieldbus::sim::serialcan {

namespace {

constexpr char kOk[] = "!\r";
constexpr char kError[] = "\a";
constexpr size_t kMaxLine = 64;  // longer input without a carriage return is noise
constexpr int kPollMs = 2;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits from `offset`; false when the line is too short or a digit is not one.
bool Hex(const std::string& line, size_t offset, size_t count, uint32_t& value) {
    if (offset + count > line.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int d = HexValue(line[offset + i]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

// Needs a non-empty line without its carriage return. The size must match exactly: t1232AABB has 3
// ID digits, length 2 and 4 data digits, so 2 + 3 + 4 = 9 characters. A remote frame keeps its
// length digit but carries no data digits, so T1232 is complete.
bool ParseFrame(const std::string& line, can::Frame& frame) {
    const char kind = line[0];
    const size_t idDigits = (kind == 't' || kind == 'T') ? 3 : 8;
    frame.idFormat = idDigits == 8 ? 1 : 0;
    frame.remote = (kind == 'T' || kind == 'E') ? 1 : 0;
    uint32_t length = 0;
    if (!Hex(line, 1, idDigits, frame.id) || !Hex(line, 1 + idDigits, 1, length) || length > 8)
        return false;
    frame.length = static_cast<uint8_t>(length);
    const size_t dataDigits = frame.remote ? 0 : 2 * length;
    if (line.size() != 2 + idDigits + dataDigits) return false;
    for (size_t i = 0; i < dataDigits / 2; ++i) {
        uint32_t byte = 0;
        Hex(line, 2 + idDigits + 2 * i, 2, byte);
        frame.data[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

}  // namespace

std::string FrameLine(const can::Frame& frame) {
    char text[32];
    int n = 0;
    if (frame.idFormat == 0)
        n = std::snprintf(text, sizeof text, "%c%03X%X", frame.remote ? 'T' : 't',
                          static_cast<unsigned>(frame.id & 0x7FF), frame.length & 0xF);
    else
        n = std::snprintf(text, sizeof text, "%c%08X%X", frame.remote ? 'E' : 'e',
                          static_cast<unsigned>(frame.id & 0x1FFFFFFF), frame.length & 0xF);
    std::string line(text, static_cast<size_t>(n));
    if (!frame.remote)
        for (uint8_t i = 0; i < frame.length && i < 8; ++i) {
            std::snprintf(text, sizeof text, "%02X", frame.data[i]);
            line += text;
        }
    return line + "\r";
}

SerialCanConverter::SerialCanConverter(ConverterOptions options)
    : options_(std::move(options)), port_(options_.bus) {}

SerialCanConverter::~SerialCanConverter() {
    Stop();
}

bool SerialCanConverter::Start(std::string* error) {
    if (thread_.joinable()) return true;
    if (!line_.Open(options_.portNumber, error)) return false;
    // An earlier Stop leaves the flag set, and Serve would return at once if it were not cleared
    // before the thread starts.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void SerialCanConverter::Stop() {
    stop_ = true;
    // The thread uses the terminal's descriptor until it ends, so the line is closed only after
    // the join.
    if (thread_.joinable()) thread_.join();
    line_.Close();
}

std::vector<std::string> SerialCanConverter::TakeHostLines() {
    std::lock_guard guard(mutex_);
    return hostLines_.Take();
}

void SerialCanConverter::InjectToHost(const std::string& text) {
    std::lock_guard guard(mutex_);
    injected_ += text;
}

uint32_t SerialCanConverter::HostLineSpeed() const {
    return line_.HostLineSpeed();
}

bool SerialCanConverter::HearsHost() const {
    return options_.lineSpeed == 0 || HostLineSpeed() == options_.lineSpeed;
}

void SerialCanConverter::Write(const std::string& text) {
    size_t done = 0;
    // A partial write goes on from where it ended; when nothing was taken, the loop waits briefly
    // for room. Stopping abandons the rest of the text.
    while (done < text.size() && !stop_) {
        const ssize_t n = ::write(line_.MasterFd(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{line_.MasterFd(), POLLOUT, 0};
            poll(&p, 1, kPollMs);
        }
    }
}

void SerialCanConverter::OnLine(const std::string& line) {
    {
        // The line is recorded even when the host's speed is wrong. The lock ends before any
        // Write, which may wait on the host while TakeHostLines needs the mutex.
        std::lock_guard guard(mutex_);
        hostLines_.Push(line + "\r");
    }
    if (!HearsHost()) return;
    if (line.empty()) {
        Write(kError);
        return;
    }
    if (line[0] == 'S') {
        Write(kOk);
        return;
    }
    can::Frame frame;
    if ((line[0] == 't' || line[0] == 'T' || line[0] == 'e' || line[0] == 'E') &&
        ParseFrame(line, frame)) {
        port_.Transmit(frame);
        return;
    }
    Write(kError);
}

void SerialCanConverter::Serve() {
    char buffer[256];
    while (!stop_) {
        pollfd p{line_.MasterFd(), POLLIN, 0};
        if (poll(&p, 1, kPollMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(line_.MasterFd(), buffer, sizeof buffer);
            // A failed read gives -1 and skips the loop. A line may arrive over several reads, so
            // partial_ survives between passes.
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\r') {
                    OnLine(partial_);
                    partial_.clear();
                } else if (buffer[i] != '\n') {
                    partial_ += buffer[i];
                    // The longest valid frame line has 26 characters (e, 8 ID digits, the length,
                    // 16 data digits), well within the limit; the 65th character drops everything
                    // gathered so far.
                    if (partial_.size() > kMaxLine) partial_.clear();
                }
            }
        }
        // Frames from the bus go to the host while it listens at the converter's speed.
        while (auto received = port_.Take())
            if (HearsHost()) Write(FrameLine(received->frame));
        std::string injected;
        {
            // Swapping under the lock lets InjectToHost go on while the text is being written.
            std::lock_guard guard(mutex_);
            injected.swap(injected_);
        }
        if (!injected.empty()) Write(injected);
    }
}

}  // namespace fieldbus::sim::serialcan
