#include "canopen/serial/serial_transport.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "canopen/core/dispatcher.h"
#include "canopen/serial/frame_assembler.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {
constexpr size_t kReadBufferSize = 512;
constexpr unsigned kEmptyReadsBeforeReset = 1000;
constexpr uint32_t kReaderTurnMs = 1;
constexpr uint32_t kWriteTimeoutMs = 100;
constexpr uint8_t kDataBits = 8;  // 8N1
constexpr uint8_t kStopBits = 1;
}  // namespace

SerialTransport::SerialTransport() {
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].portNumber = static_cast<uint8_t>(i + 1);
}

SerialTransport::~SerialTransport() {
    CloseAll();
}

Result SerialTransport::Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return kInvalidPort;
    // The index is loaded once, so the value tested is the value returned even if ClosePort runs
    // in between. On failure the caller's interfaceIndex is left untouched.
    const uint8_t index = entry->interfaceIndex.load(std::memory_order_acquire);
    if (index == kPortNotOpen) return kNotInitialised;
    interfaceIndex = index;
    return kOk;
}

bool SerialTransport::InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) {
    for (PortEntry& entry : entries_) {
        if (entry.interfaceIndex.load(std::memory_order_acquire) == interfaceIndex) {
            interfaceNo = entry.portNumber;
            return true;
        }
    }
    return false;
}

Result SerialTransport::Send(uint8_t interfaceIndex, std::span<const uint8_t> payload, bool) {
    uint8_t number = 0;
    if (interfaceIndex == kPortNotOpen || !InterfaceNoOf(interfaceIndex, number))
        return kWriteFailed;
    return WritePayload(number, payload);
}

Result SerialTransport::OpenPort(uint8_t interfaceNo, uint32_t baud) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return kInvalidPort;
    std::lock_guard<std::mutex> guard(openLock_);
    if (openedCount_ >= kMaxPortOpenings) return kTooManyInterfaces;
    serial::LineSettings line{baud, kDataBits, serial::Parity::None, kStopBits};
    serial::Timeouts timeouts{0, kWriteTimeoutMs};
    auto port = serial::SerialPort::Open(os::ComPortPath(interfaceNo), line, timeouts);
    if (!port) return kPortOpenFailed;
    {
        std::lock_guard<std::mutex> write(entry->writeLock);
        entry->port = std::move(port);
    }
    entry->interfaceIndex.store(openedCount_, std::memory_order_release);
    ++openedCount_;
    return kOk;
}

void SerialTransport::ClosePort(uint8_t interfaceNo) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return;
    // The index goes first so that new lookups fail; taking writeLock then waits for a write in
    // progress before the port is destroyed. The reader must have been stopped by now.
    entry->interfaceIndex.store(kPortNotOpen, std::memory_order_release);
    std::lock_guard<std::mutex> write(entry->writeLock);
    entry->port.reset();
}

bool SerialTransport::IsOpen(uint8_t interfaceNo) {
    PortEntry* entry = Entry(interfaceNo);
    return entry != nullptr &&
           entry->interfaceIndex.load(std::memory_order_acquire) != kPortNotOpen;
}

Result SerialTransport::WritePayload(uint8_t interfaceNo, std::span<const uint8_t> payload) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr || payload.empty() || payload.size() > kMaxPayload) return kWriteFailed;
    std::array<uint8_t, kFrameHeader + kMaxPayload> frame;
    frame[0] = kFrameStart;
    frame[1] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeader);
    const size_t length = kFrameHeader + payload.size();

    std::lock_guard<std::mutex> write(entry->writeLock);
    if (!entry->port) return kWriteFailed;
    const long written = entry->port->Write(frame.data(), length);
    if (written < 0) return kWriteFailed;
    if (static_cast<size_t>(written) < length) return kWriteIncomplete;
    return kOk;
}

namespace {
// An address inside this library, for pinning it.
void LibraryAnchor() {}
}  // namespace

void SerialTransport::StartReader(uint8_t interfaceNo) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return;
    // Called before readersLock_ is taken, since JoinOrphans locks the same non-recursive mutex.
    JoinOrphans(false);
    std::lock_guard<std::mutex> guard(readersLock_);
    if (entry->reader.joinable()) return;
    // The reader keeps this index for its whole life; a port that is opened again needs a new
    // reader.
    const uint8_t index = entry->interfaceIndex.load(std::memory_order_acquire);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    entry->stopReader = stop;
    entry->readerEnded = ended;
    entry->readerPin = os::ModulePin(reinterpret_cast<const void*>(&LibraryAnchor));
    // The lambda holds its own references to both flags, so they outlive a later StartReader that
    // replaces the entry's pointers. Setting ended is the thread's last step, which keeps a later
    // join short.
    entry->reader = std::thread([this, entry, index, stop, ended] {
        ReaderLoop(*entry, index, *stop);
        ended->store(true, std::memory_order_release);
    });
}

void SerialTransport::StopReader(uint8_t interfaceNo) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return;
    // The thread and its pin move into locals so that the join happens without readersLock_; a
    // callback in that reader which calls ReaderRunning would otherwise deadlock with it.
    std::thread reader;
    os::ModulePin pin;
    {
        std::lock_guard<std::mutex> guard(readersLock_);
        if (!entry->reader.joinable()) return;
        entry->stopReader->store(true, std::memory_order_release);
        reader = std::move(entry->reader);
        pin = std::move(entry->readerPin);
        // A callback that stops its own reader cannot wait for itself: the reader ends when
        // the callback returns, and is joined later.
        if (reader.get_id() == std::this_thread::get_id()) {
            orphans_.push_back(Orphan{std::move(reader), std::move(pin), entry->readerEnded});
            return;
        }
    }
    reader.join();
    if (unloading_) pin.Forget();  // the library is on its way out already
}

bool SerialTransport::ReaderRunning(uint8_t interfaceNo) {
    PortEntry* entry = Entry(interfaceNo);
    if (entry == nullptr) return false;
    std::lock_guard<std::mutex> guard(readersLock_);
    return entry->reader.joinable();
}

void SerialTransport::JoinOrphans(bool all) {
    std::vector<Orphan> done;
    {
        std::lock_guard<std::mutex> guard(readersLock_);
        for (auto it = orphans_.begin(); it != orphans_.end();) {
            // A thread cannot join itself, so its own orphan stays in the list for a later call,
            // even with all set.
            const bool mine = it->thread.get_id() == std::this_thread::get_id();
            if (!mine && (all || it->ended->load(std::memory_order_acquire))) {
                done.push_back(std::move(*it));
                it = orphans_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Orphan& orphan : done) {
        orphan.thread.join();
        if (unloading_) orphan.pin.Forget();
    }
}

void SerialTransport::CloseAll() {
    // Set before any reader is stopped, because StopReader and JoinOrphans read it to decide
    // whether to forget a pin. A second call, from the destructor after an explicit one, finds no
    // readers left and changes nothing.
    unloading_ = true;
    if (os::ModulePin::ThreadsEndBeforeUnload()) {
        // Running readers pin the library, so it is unloaded with readers only at process exit,
        // when the OS has ended them already: there is nothing left to wait for.
        std::lock_guard<std::mutex> guard(readersLock_);
        // Destroying a joinable std::thread terminates the process, so every remaining handle is
        // detached.
        for (PortEntry& entry : entries_) {
            if (!entry.reader.joinable()) continue;
            entry.reader.detach();
            entry.readerPin.Forget();
        }
        for (Orphan& orphan : orphans_) {
            orphan.thread.detach();
            orphan.pin.Forget();
        }
        orphans_.clear();
        return;
    }
    for (PortEntry& entry : entries_) {
        StopReader(entry.portNumber);
        ClosePort(entry.portNumber);
    }
    JoinOrphans(true);
}

void SerialTransport::ReaderLoop(PortEntry& entry, uint8_t interfaceIndex,
                                 const std::atomic<bool>& stop) {
    std::array<uint8_t, kReadBufferSize> buffer{};
    FrameAssembler assembler;
    static constexpr uint8_t kEventPollPayload[] = {cmd::EventPoll};
    // Every frame of a read is dispatched, even when the stop comes while the read waited: the
    // bytes are taken from the port and would otherwise be lost to the next reader (StopReader
    // waits for this thread, so nothing is dispatched after it returns). No callback runs in
    // Dispatch, so a callback cannot have stopped this reader in the middle of a read.
    auto dispatch = [&](long n) {
        assembler.Feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)),
                       [&](std::span<const uint8_t> payload) {
                           if (state_ != nullptr) Dispatch(*state_, interfaceIndex, payload);
                       });
    };
    auto eventPassAndPoll = [&] {
        if (state_ == nullptr) return;
        EventPass(*state_, interfaceIndex, &stop);
        if (IsOpen(entry.portNumber) && state_->MasterInitialised(interfaceIndex))
            WritePayload(entry.portNumber, kEventPollPayload);
    };
    // Only this thread reads the port, and ClosePort runs only after it has been stopped
    // (joined, or on this very thread from a callback), so the port stays valid while it is
    // read outside the write lock.
    auto read = [&](uint32_t waitMs) {
        return entry.port ? entry.port->ReadFor(buffer.data(), buffer.size(), waitMs) : -1L;
    };

    if (state_ == nullptr || !state_->waiter().WakesOnNotify()) {
        // The literal loop, with the literal waiting strategy: one read that returns at once,
        // the event pass and poll every second turn, a 1 ms sleep.
        unsigned emptyReads = 0;
        bool secondTurn = false;
        while (!stop.load(std::memory_order_acquire)) {
            const long n = read(0);
            if (n <= 0) {
                // Silence (or a failed read, as when the converter is unplugged): after 1000
                // empty reads in a row a partly received frame is dropped.
                if (++emptyReads >= kEmptyReadsBeforeReset) {
                    emptyReads = 0;
                    assembler.Reset();
                }
            } else {
                emptyReads = 0;
                dispatch(n);
            }
            secondTurn = !secondTurn;
            if (!secondTurn) eventPassAndPoll();
            os::SleepMs(kReaderTurnMs);
        }
        return;
    }

    // Waiting on the port: every frame is dispatched the moment it is complete, and the thread
    // sleeps in between. The event pass and the event poll keep their pace by the clock (every
    // second 1 ms turn), however much traffic there is; a partly received frame is dropped
    // after as long a silence as 1000 empty turns.
    using Clock = std::chrono::steady_clock;
    constexpr auto kPassEvery = std::chrono::milliseconds(2 * kReaderTurnMs);
    constexpr auto kSilenceDropsFrame = std::chrono::milliseconds(kEmptyReadsBeforeReset);
    auto nextPass = Clock::now() + kPassEvery;
    auto lastByte = Clock::now();
    while (!stop.load(std::memory_order_acquire)) {
        const auto now = Clock::now();
        if (now >= nextPass) {
            if (now - lastByte >= kSilenceDropsFrame) {
                assembler.Reset();
                lastByte = now;
            }
            eventPassAndPoll();
            // After a long callback the pace starts afresh rather than racing to catch up.
            nextPass += kPassEvery;
            if (nextPass <= now) nextPass = now + kPassEvery;
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextPass - now);
        const auto waitMs = static_cast<uint32_t>(std::max<long long>(1, left.count()));
        const long n = read(waitMs);
        if (n < 0) {
            // A failed read returns at once (an unplugged converter): the wait is slept instead.
            os::SleepMs(waitMs);
            continue;
        }
        if (n == 0) continue;
        lastByte = Clock::now();
        dispatch(n);
    }
}

}  // namespace fieldbus::canopen
