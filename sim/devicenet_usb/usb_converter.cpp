#include "sim/devicenet_usb/usb_converter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/byte_order.h"

namespace fieldbus::sim::usb {

namespace {

namespace dnet = fieldbus::sim::devicenet;

constexpr size_t kCommandHeader = 6;
constexpr size_t kMaxCommandFrame = 1024;  // the firmware's receive buffer
constexpr size_t kLoaderHeader = 10;
constexpr std::array<uint8_t, 4> kLoaderMagic = {'F', 'I', 'R', '@'};
constexpr size_t kInfoSize = 24;
// The parameter length of a loader error reply; the loader's error code follows it.
constexpr uint32_t kLoaderErrorMark = 0xFFFFFFFF;
constexpr size_t kReadChunk = 4096;
// Delayed replies and the inter-byte timeout do not wake poll(), so this bounds how late an idle
// thread notices them.
constexpr int kIdleWaitMs = 2;
constexpr uint32_t kDpramSize = 8192;

constexpr uint16_t kResetFirmware = 21;
constexpr uint16_t kIdentify = 22;
constexpr uint16_t kDebugWindow = 50;
constexpr uint16_t kDebugWindowEnable = 51;
constexpr uint16_t kIntoDownloadMode = 52;

constexpr uint8_t kLoaderQuery = 1;
constexpr uint8_t kLoaderReadInfo = 2;
constexpr uint8_t kLoaderWriteInfo = 3;
constexpr uint8_t kLoaderBlock = 4;

uint64_t RealMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Bytes CommandReply(uint16_t code, const Bytes& params) {
    Bytes r = {'@'};
    AppendU16(r, code);
    r.push_back('!');
    AppendU16(r, static_cast<uint16_t>(params.size()));
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

// The information record: the 12-character name, year, month, day, hour, minute and second (a
// byte each), the image's CRC (16-bit) and size (32-bit).
constexpr size_t kInfoName = 0;
constexpr size_t kInfoStamp = 12;
constexpr size_t kInfoCrc = 18;
constexpr size_t kInfoImageSize = 20;
static_assert(kInfoImageSize + 4 == kInfoSize);

Bytes EncodeInfo(const FirmwareInfo& info) {
    Bytes b(info.name.begin(), info.name.end());
    for (uint8_t v : {info.year, info.month, info.day, info.hour, info.minute, info.second})
        b.push_back(v);
    AppendU16(b, info.crc);
    AppendU32(b, info.size);
    return b;
}

FirmwareInfo DecodeInfo(const uint8_t* p) {
    FirmwareInfo info;
    std::copy(p + kInfoName, p + kInfoName + info.name.size(), info.name.begin());
    const uint8_t* stamp = p + kInfoStamp;
    info.year = stamp[0];
    info.month = stamp[1];
    info.day = stamp[2];
    info.hour = stamp[3];
    info.minute = stamp[4];
    info.second = stamp[5];
    info.crc = GetU16(p + kInfoCrc);
    info.size = GetU32(p + kInfoImageSize);
    return info;
}

}  // namespace

// Polynomial 0x1021, high bit first, start value 0 and no final inversion. The single byte 0x01
// becomes 0x0100, reaches 0x8000 after seven shifts, and the eighth yields 0x1021. Empty data
// gives 0.
uint16_t Crc16Xmodem(const uint8_t* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The converter's side of the DeviceNet master firmware: its replies are collected for the line;
// the process image it keeps stands in for the slot module's dual-port memory.
class UsbConverter::Host final : public fieldbus::sim::sable::ModuleHost {
  public:
    void PostMessage(std::span<const uint8_t> message) override {
        // A mutex of its own is needed here: the module calls in while the serving thread already
        // holds the converter's mutex_, and taking that one again would deadlock.
        std::lock_guard guard(mutex_);
        posted_.emplace_back(message.begin(), message.end());
    }
    void RaiseInterrupt(uint8_t) override {}
    void ReadDpram(uint32_t offset, std::span<uint8_t> out) override {
        std::lock_guard guard(mutex_);
        // Bytes beyond the image are left as they were in the caller's buffer.
        for (size_t i = 0; i < out.size() && offset + i < image_.size(); ++i)
            out[i] = image_[offset + i];
    }
    void WriteDpram(uint32_t offset, std::span<const uint8_t> data) override {
        std::lock_guard guard(mutex_);
        for (size_t i = 0; i < data.size() && offset + i < image_.size(); ++i)
            image_[offset + i] = data[i];
    }
    std::vector<Bytes> TakePosted() {
        std::lock_guard guard(mutex_);
        return std::exchange(posted_, {});
    }

  private:
    std::mutex mutex_;
    Bytes image_ = Bytes(kDpramSize, 0);
    std::vector<Bytes> posted_;
};

UsbConverter::UsbConverter(UsbConverterOptions options)
    : options_(std::move(options)),
      module_(std::make_shared<dnet::DevicenetMasterModule>()),
      host_(std::make_shared<Host>()),
      loader_(options_.startInLoader),
      installed_(options_.installed) {
    // When starting in the loader, the firmware stays stopped until a download completes.
    if (!loader_) StartFirmware();
}

UsbConverter::~UsbConverter() {
    Stop();
}

bool UsbConverter::Start(std::string* error) {
    if (thread_.joinable()) return true;
    if (!line_.Open(options_.portNumber, error)) return false;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A previous StopServing left this true, so it is reset before the thread can look at it.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

// Must be called without mutex_ held: the thread needs it to finish its current pass, and join()
// would otherwise wait forever.
void UsbConverter::StopServing() {
    if (!thread_.joinable()) return;
    stop_ = true;
    uint64_t one = 1;
    // Ends a poll() in progress at once.
    ssize_t ignored = write(wake_, &one, sizeof one);
    (void)ignored;
    thread_.join();
}

void UsbConverter::Stop() {
    StopServing();
    // Both descriptors are closed only after the thread that uses them has been joined.
    std::lock_guard guard(mutex_);
    line_.Close();
    if (wake_ >= 0) close(wake_);
    // Lets Stop run again, as the destructor does after an explicit Stop, without closing the
    // descriptor twice.
    wake_ = -1;
}

void UsbConverter::Unplug() {
    // The serving thread must not sit in poll() on the closed line: it is stopped first.
    StopServing();
    std::lock_guard guard(mutex_);
    line_.Close();
}

void UsbConverter::SetFaults(LineFaults faults) {
    std::lock_guard guard(mutex_);
    faults_ = std::move(faults);
}

bool UsbConverter::InLoader() const {
    return Locked(loader_);
}

FirmwareInfo UsbConverter::Installed() const {
    return Locked(installed_);
}

Bytes UsbConverter::InstalledImage() const {
    return Locked(image_);
}

unsigned UsbConverter::Downloads() const {
    return Locked(downloads_);
}

unsigned UsbConverter::FirmwareStarts() const {
    return Locked(starts_);
}

// Words 0 and 1 are rewritten by each command frame, so values set there do not last.
void UsbConverter::SetDebugWord(size_t index, uint16_t value) {
    std::lock_guard guard(mutex_);
    if (index < debug_.size()) debug_[index] = value;
}

std::vector<Bytes> UsbConverter::TakeRequests() {
    std::lock_guard guard(mutex_);
    return requests_.Take();
}

// Volatile state starts afresh: the master firmware's services, the debug window.
void UsbConverter::StartFirmware() {
    // Also reached when nothing is running, at construction and after a download, so the module
    // must accept a stop without a start.
    module_->OnFirmwareStop();
    module_->OnFirmwareStart(host_);
    ++starts_;
    debugEnabled_ = false;
    debugCount_ = 0;
}

void UsbConverter::Serve() {
    Bytes buffer(kReadChunk);
    while (!stop_) {
        bool wantWrite;
        {
            // The lock is dropped again before poll(), so callers on other threads are not held up
            // by the wait.
            std::lock_guard guard(mutex_);
            // POLLOUT is requested only with output waiting; otherwise a writable line would end
            // each poll() at once and the loop would spin.
            wantWrite = !out_.empty();
        }
        pollfd fds[2] = {
            {wake_, POLLIN, 0},
            {line_.MasterFd(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        poll(fds, 2, kIdleWaitMs);
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t drained;
            ssize_t ignored = read(wake_, &drained, sizeof drained);
            (void)ignored;
        }
        std::lock_guard guard(mutex_);
        const uint64_t now = RealMs();
        // Reads until the line is empty, which requires a non-blocking descriptor: a blocking one
        // would stall here with mutex_ held.
        for (;;) {
            ssize_t n = read(line_.MasterFd(), buffer.data(), buffer.size());
            if (n <= 0) break;
            lastInputMs_ = now;
            // A silent converter still drains the line, but the bytes are lost.
            if (!faults_.silent) input_.insert(input_.end(), buffer.begin(), buffer.begin() + n);
        }
        Parse(now);
        // Comes after Parse, so only an unfinished frame can be discarded. Without this, a
        // broken-off frame would swallow the start of the next request as its parameters.
        if (!input_.empty() && now - lastInputMs_ > options_.interByteTimeoutMs) input_.clear();
        Flush(now);
    }
}

void UsbConverter::Parse(uint64_t now) {
    Bytes frame;
    for (;;) {
        if (loader_) {
            if (!TakeLoaderFrame(frame, now)) return;
            requests_.Push(frame);
            OnLoader(frame, now);
        } else {
            if (!TakeCommandFrame(frame)) return;
            requests_.Push(frame);
            OnCommand(frame, now);
        }
    }
}

// "@", code, "!", 16-bit length, parameters; anything else is skipped up to the next "@".
bool UsbConverter::TakeCommandFrame(Bytes& frame) {
    for (;;) {
        auto at = std::find(input_.begin(), input_.end(), uint8_t{'@'});
        input_.erase(input_.begin(), at);
        if (input_.size() < kCommandHeader) return false;
        const size_t total = kCommandHeader + GetU16(&input_[4]);
        if (input_[3] != '!' || total > kMaxCommandFrame) {
            input_.erase(input_.begin());
            continue;
        }
        if (input_.size() < total) return false;
        frame.assign(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        return true;
    }
}

// "FIR@", command, "!", 32-bit length, parameters; anything else is skipped up to the next
// "FIR@". A frame longer than the loader's buffer is answered with an error and skipped.
bool UsbConverter::TakeLoaderFrame(Bytes& frame, uint64_t now) {
    for (;;) {
        auto at =
            std::search(input_.begin(), input_.end(), kLoaderMagic.begin(), kLoaderMagic.end());
        if (at == input_.end()) {
            // Keep a tail that may be the start of the magic.
            const size_t keep = std::min<size_t>(input_.size(), kLoaderMagic.size() - 1);
            input_.erase(input_.begin(), input_.end() - static_cast<std::ptrdiff_t>(keep));
            return false;
        }
        input_.erase(input_.begin(), at);
        if (input_.size() < kLoaderHeader) return false;
        if (input_[5] != '!') {
            input_.erase(input_.begin());
            continue;
        }
        const uint32_t n = GetU32(&input_[6]);
        if (n > kMaxLoaderParams) {
            LoaderError(input_[4], kLoaderErrFrameTooLong, now);
            input_.erase(input_.begin(), input_.begin() + kLoaderHeader);
            continue;
        }
        const size_t total = kLoaderHeader + n;
        if (input_.size() < total) return false;
        frame.assign(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        return true;
    }
}

void UsbConverter::OnCommand(const Bytes& frame, uint64_t now) {
    const uint16_t code = GetU16(&frame[1]);
    const uint16_t n = GetU16(&frame[4]);
    const uint8_t* p = frame.data() + kCommandHeader;
    debug_[0] = static_cast<uint16_t>(debug_[0] + 1);
    debug_[1] = code;
    switch (code) {
        case kResetFirmware:
            StartFirmware();
            return;
        case kIdentify:
            Reply(CommandReply(
                      code, Bytes(options_.identification.begin(), options_.identification.end())),
                  now);
            return;
        case kDebugWindow: {
            Bytes words;
            for (size_t i = 0; debugEnabled_ && i < debugCount_; ++i) AppendU16(words, debug_[i]);
            Reply(CommandReply(code, words), now);
            return;
        }
        case kDebugWindowEnable: {
            if (n != 3) {
                Bytes error = {'@', static_cast<uint8_t>(code), 0, '!'};
                AppendU16(error, dnet::kErrorReplyMark);
                AppendU16(error, dnet::kErrBadLength);
                Reply(error, now);
                return;
            }
            debugCount_ = std::min<uint16_t>(GetU16(p), kDebugWords);
            debugEnabled_ = p[2] != 0;
            Reply(CommandReply(code, {}), now);
            return;
        }
        case kIntoDownloadMode:
            Reply(CommandReply(code, {}), now);
            module_->OnFirmwareStop();
            loader_ = true;
            haveRecord_ = false;
            return;
        default:
            module_->OnCommand(frame, *host_);
            for (Bytes& reply : host_->TakePosted()) Reply(std::move(reply), now);
            return;
    }
}

void UsbConverter::OnLoader(const Bytes& frame, uint64_t now) {
    const uint8_t command = frame[4];
    const uint32_t n = GetU32(&frame[6]);
    const uint8_t* p = frame.data() + kLoaderHeader;
    switch (command) {
        case kLoaderQuery:
            LoaderReply(command, {}, now);
            return;
        case kLoaderReadInfo:
            LoaderReply(command, EncodeInfo(installed_), now);
            return;
        case kLoaderWriteInfo: {
            if (n != kInfoSize) return LoaderError(command, kLoaderErrBadLength, now);
            FirmwareInfo record = DecodeInfo(p);
            if (record.size == 0 || record.size > kMaxImageSize)
                return LoaderError(command, kLoaderErrSize, now);
            record_ = record;
            haveRecord_ = true;
            received_.clear();
            nextBlock_ = 0;
            LoaderReply(command, {}, now);
            return;
        }
        case kLoaderBlock: {
            if (n < 2) return LoaderError(command, kLoaderErrBadLength, now);
            if (!haveRecord_) return LoaderError(command, kLoaderErrNoInfo, now);
            if (GetU16(p) != nextBlock_) return LoaderError(command, kLoaderErrSequence, now);
            if (received_.size() + (n - 2) > record_.size)
                return LoaderError(command, kLoaderErrSize, now);
            received_.insert(received_.end(), p + 2, p + n);
            ++nextBlock_;
            if (received_.size() < record_.size) return LoaderReply(command, {}, now);
            if (Crc16Xmodem(received_.data(), received_.size()) != record_.crc) {
                received_.clear();
                nextBlock_ = 0;
                return LoaderError(command, kLoaderErrCrc, now);
            }
            LoaderReply(command, {}, now);
            installed_ = record_;
            image_ = std::move(received_);
            received_.clear();
            haveRecord_ = false;
            ++downloads_;
            loader_ = false;
            StartFirmware();
            return;
        }
        default:
            LoaderError(command, kLoaderErrUnknownCommand, now);
            return;
    }
}

void UsbConverter::LoaderReply(uint8_t command, const Bytes& params, uint64_t now) {
    Bytes r(kLoaderMagic.begin(), kLoaderMagic.end());
    r.push_back(command);
    r.push_back('!');
    AppendU32(r, static_cast<uint32_t>(params.size()));
    r.insert(r.end(), params.begin(), params.end());
    Reply(std::move(r), now);
}

void UsbConverter::LoaderError(uint8_t command, uint16_t code, uint64_t now) {
    Bytes r(kLoaderMagic.begin(), kLoaderMagic.end());
    r.push_back(command);
    r.push_back('!');
    AppendU32(r, kLoaderErrorMark);
    AppendU16(r, code);
    Reply(std::move(r), now);
}

// Applies at most one fault per reply. Dropping comes first and leaves the other faults armed; a
// replacement likewise leaves a pending truncation for a later reply.
void UsbConverter::Reply(Bytes reply, uint64_t now) {
    if (faults_.dropReplies > 0) {
        --faults_.dropReplies;
        return;
    }
    if (!faults_.replaceNextReply.empty()) {
        reply = std::exchange(faults_.replaceNextReply, {});
    } else if (faults_.truncateNextReplyTo >= 0) {
        // The minimum prevents a short reply from being padded with zeros.
        reply.resize(std::min(reply.size(), static_cast<size_t>(faults_.truncateNextReplyTo)));
        faults_.truncateNextReplyTo = -1;
    }
    pending_.push_back(Pending{now + faults_.replyDelayMs, std::move(reply)});
}

void UsbConverter::Flush(uint64_t now) {
    // Only the front is tested, so replies keep their order: if the delay falls from 500 ms to 0,
    // a newer reply still waits for the older one.
    while (!pending_.empty() && pending_.front().dueMs <= now) {
        out_.insert(out_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
        pending_.pop_front();
    }
    while (!out_.empty() && line_.IsOpen()) {
        ssize_t n = write(line_.MasterFd(), out_.data(), out_.size());
        if (n > 0) {
            // A write may take only part of the data; the rest moves to the front and is tried
            // again.
            out_.erase(out_.begin(), out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // When the line is full or fails, the bytes stay in out_, and the next pass of Serve asks
        // poll() for writability.
        break;
    }
}

}  // namespace fieldbus::sim::usb
