#include "sim/canopen/pty_converter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/os/os.h"

namespace fieldbus::sim::canopen {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxQueuedBytes = 1 << 20;  // what the converter holds for a host that never reads
// ManualClock::Advance does not signal the serving thread, so this poll timeout bounds how long a
// moved clock or an expired split pause goes unnoticed.
constexpr int kIdleWaitMs = 2;

uint64_t RealMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Matches the one-byte poll and a four-byte reply whose last byte is zero; a reply with a non-zero
// byte 3 still reaches the log.
bool IsEventTraffic(ByteView payload) {
    return payload.size() >= 1 && payload[0] == command::kEventPoll &&
           (payload.size() == 1 || (payload.size() == 4 && payload[3] == 0));
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Publishes `target` at `path` as a symlink; an old symlink there is replaced, anything else
// is left alone and refused.

}  // namespace

PtyConverter::PtyConverter(ConverterOptions options)
    : options_(std::move(options)), firmware_(options_.firmware) {}

PtyConverter::~PtyConverter() {
    Stop();
}

bool PtyConverter::Start(std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    // An unplugged converter still has its thread, so Stop() must come before the next Start().
    if (thread_.joinable()) {
        *error = "already running";
        return false;
    }
    if (!line_.Open(options_.portNumber, error)) return false;
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        *error = ErrnoText("eventfd");
        line_.Close();
        return false;
    }
    portPath_ = line_.PortPath();
    devicePath_ = line_.DevicePath();
    master_ = line_.MasterFd();
    wake_ = wake;
    startRealMs_ = RealMs();
    stop_ = false;
    unplugged_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void PtyConverter::Stop() {
    if (!thread_.joinable()) return;
    // The flag is set before the wake-up so that the woken loop sees it. mutex_ is taken only
    // after the join, because Serve() needs it to finish its turn, and wake_ stays open until then
    // because the thread polls it.
    stop_ = true;
    Wake();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLine();
    close(wake_);
    wake_ = -1;
}

// The device path goes first, then the line: once the host sees the hang-up, the port is gone.
void PtyConverter::CloseLine() {
    line_.Close();
    master_ = -1;
}

void PtyConverter::Wake() {
    if (wake_ < 0) return;
    uint64_t one = 1;
    ssize_t ignored = write(wake_, &one, sizeof one);
    (void)ignored;
}

uint64_t PtyConverter::FirmwareNow() const {
    return options_.clock != nullptr ? options_.clock->Now() : RealMs() - startRealMs_;
}

void PtyConverter::SetFaults(FaultPlan plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = std::move(plan);
}

void PtyConverter::Unplug() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unplugged_ = true;
        CloseLine();
    }
    // The serving thread may sit in poll() on the closed pty, which keeps it open until poll()
    // returns; the line is down for the host only after that.
    const uint64_t turn = turns_.load();
    // Two more turns prove that a poll() begun on the old descriptor has returned and that the
    // next one ran without it. The wait gives up after 10000 sleeps of 100 us, about a second.
    Wake();
    for (int i = 0; i < 10000 && thread_.joinable() && turns_.load() < turn + 2; ++i) usleep(100);
}

void PtyConverter::InjectFrames(const std::vector<Bytes>& payloads) {
    Bytes all;
    for (const Bytes& p : payloads) {
        Bytes frame = EncodeFrame(p);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    InjectBytes(all);
}

void PtyConverter::InjectBytes(ByteView bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One piece in one unit keeps the bytes together, and going straight to queue_ bypasses
        // both the fault plan and the log.
        queue_.push_back(Unit{{Bytes(bytes.begin(), bytes.end())}, 0, 0, 0, 0});
    }
    Wake();
}

std::vector<WireRecord> PtyConverter::TakeLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.Take();
}

uint32_t PtyConverter::HostLineSpeed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.HostLineSpeed();
}

void PtyConverter::Log(bool fromHost, ByteView payload, uint64_t now) {
    if (!options_.logEventTraffic && IsEventTraffic(payload)) return;
    log_.Push(WireRecord{fromHost, now, Bytes(payload.begin(), payload.end())});
}

void PtyConverter::OnPayload(ByteView payload, uint64_t now) {
    Log(true, payload, now);
    if (faults_.unplugOnRequest >= 0 && payload[0] == faults_.unplugOnRequest) {
        // Runs on the serving thread, so it cannot wait for turns_ as Unplug() does. The request
        // is already logged, but the firmware never sees it.
        unplugged_ = true;
        CloseLine();
        return;
    }
    for (Bytes& reply : firmware_.Handle(payload, now)) QueueReply(std::move(reply), now);
}

void PtyConverter::QueueReply(Bytes reply, uint64_t now) {
    // Bit 7 is masked off, so onlyCode 5 selects replies starting with 0x05 and with 0x85.
    const uint8_t code = reply[0] & 0x7F;
    const bool selected =
        faults_.onlyCode >= 0 ? code == faults_.onlyCode : code != command::kEventPoll;
    if (selected && faults_.dropReplies > 0) {
        --faults_.dropReplies;
        return;
    }
    Log(false, reply, now);
    Bytes frame = EncodeFrame(reply);
    Unit unit;
    if (!selected) {
        unit.pieces.push_back(std::move(frame));
        queue_.push_back(std::move(unit));
        return;
    }
    size_t from = 0;
    Bytes first = faults_.garbageBefore;
    // Cuts must ascend: a 10-byte frame with splitAt {3, 3, 7, 12} leaves as bytes 0-2, 3-6 and
    // 7-9, since the repeated 3 and the 12 are skipped. Garbage joins the first piece without
    // shifting the offsets.
    for (size_t cut : faults_.splitAt) {
        if (cut <= from || cut >= frame.size()) continue;
        Bytes piece = unit.pieces.empty() ? first : Bytes{};
        piece.insert(piece.end(), frame.begin() + static_cast<std::ptrdiff_t>(from),
                     frame.begin() + static_cast<std::ptrdiff_t>(cut));
        unit.pieces.push_back(std::move(piece));
        from = cut;
    }
    Bytes last = unit.pieces.empty() ? first : Bytes{};
    last.insert(last.end(), frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end());
    unit.pieces.push_back(std::move(last));
    unit.pauseMs = faults_.splitPauseMs;
    unit.dueMs = now + faults_.delayMs;
    if (faults_.delayMs > 0)
        delayed_.push_back(std::move(unit));
    else
        queue_.push_back(std::move(unit));
}

void PtyConverter::Flush(uint64_t now) {
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (it->dueMs <= now) {
            queue_.push_back(std::move(*it));
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    const uint64_t real = RealMs();
    // Whole frames go out together; the pieces of a split frame each get a write of their own.
    while (!queue_.empty()) {
        Unit& unit = queue_.front();
        const bool split = unit.pieces.size() > 1;
        // A piece waits until earlier bytes have left out_ and its pause is over, otherwise the
        // host could read two pieces as one. Breaking here also holds back the units behind it,
        // which keeps the order.
        if (split && (!out_.empty() || real < unit.nextPieceAt)) break;
        Bytes& piece = unit.pieces[unit.next++];
        if (out_.size() + piece.size() <= kMaxQueuedBytes)
            out_.insert(out_.end(), piece.begin(), piece.end());
        if (unit.next < unit.pieces.size()) {
            unit.nextPieceAt = real + unit.pauseMs;
            break;
        }
        queue_.pop_front();
    }
    while (!out_.empty() && master_ >= 0) {
        ssize_t n = write(master_, out_.data(), out_.size());
        if (n > 0) {
            out_.erase(out_.begin(), out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (master_ < 0) out_.clear();
}

void PtyConverter::Serve() {
    Bytes buffer(kReadChunk);
    while (!stop_) {
        int master;
        bool wantWrite;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            master = master_;
            wantWrite = !out_.empty();
        }
        pollfd fds[2] = {{wake_, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        // poll() runs without mutex_, so other threads can work meanwhile; with the line down only
        // wake_ is watched.
        poll(fds, master >= 0 ? 2 : 1, kIdleWaitMs);
        ++turns_;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t drained;
            ssize_t ignored = read(wake_, &drained, sizeof drained);
            (void)ignored;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t now = FirmwareNow();
        const uint64_t real = RealMs();
        // master_ is tested again each round because OnPayload may close the line in the middle of
        // a chunk.
        while (master_ >= 0) {
            ssize_t n = read(master_, buffer.data(), buffer.size());
            if (n <= 0) break;
            lastInputRealMs_ = real;
            if (faults_.silent) continue;
            assembler_.Feed(ByteView(buffer.data(), static_cast<size_t>(n)), [&](ByteView payload) {
                if (master_ >= 0) OnPayload(payload, now);
            });
        }
        // Real time is used since a virtual clock may stand still; with the default 100 ms a
        // partial frame survives 100 ms of silence and goes at 101.
        if (assembler_.HoldsPartialFrame() && real - lastInputRealMs_ > options_.interByteTimeoutMs)
            assembler_.Reset();
        for (Bytes& reply : firmware_.Advance(now)) QueueReply(std::move(reply), now);
        Flush(now);
    }
}

// --- COM-port folder --------------------------------------------------------------------------

ComPatternFolder::ComPatternFolder() {
    if (const char* old = std::getenv("FIELDBUS_COM_PATTERN")) previous_ = old;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fieldbus-sim-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure folder_ stays empty, the variable is left
    // alone and the destructor does nothing.
    if (mkdtemp(templ.data()) == nullptr) return;
    folder_ = templ;
    setenv("FIELDBUS_COM_PATTERN", Pattern().c_str(), 1);
}

ComPatternFolder::~ComPatternFolder() {
    if (folder_.empty()) return;
    // The folder is this object's own (mkdtemp): it goes with whatever was put into it.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (previous_)
        setenv("FIELDBUS_COM_PATTERN", previous_->c_str(), 1);
    else
        unsetenv("FIELDBUS_COM_PATTERN");
}

}  // namespace fieldbus::sim::canopen
