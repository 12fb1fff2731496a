// The simulated computer: sixteen board positions with their boards, the driver's state of each
// board (open, ports set up, messages waiting for the host, the interrupt callback), the driver's
// interrupt thread, and the C exports of libKestrel.so.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kestrel.h"
#include "platform/os/os.h"
#include "sim/kestrel/environment_boards.h"
#include "sim/kestrel/kestrel_control.h"
#include "sim/support/bounded_log.h"

namespace fieldbus::sim::kestrel {

BoardHost::~BoardHost() = default;
PciBoard::~PciBoard() = default;

namespace {

constexpr uint8_t kMaxPorts = 4;
// What the driver holds for a host that never reads: beyond it the oldest message goes.
constexpr size_t kIncomingLimit = 1024;
constexpr size_t kCallKinds = static_cast<size_t>(DriverCall::Count);

uint64_t SteadyNs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// An injected failure: code is returned for the next `remaining` matching calls. 0 means none, and
// UINT32_MAX is never counted down.
struct Failure {
    uint16_t code = 0;
    uint32_t remaining = 0;
};

struct Port {
    bool started = false;
    std::deque<std::vector<uint8_t>> incoming;  // messages waiting for ReceiveMessage
};

// One board position with the driver's state of it, read and changed under Computer::mutex_. The
// silent flag, the failures and the journals belong to the position and not to the board: they
// survive closing, removing and inserting, until a control call changes them.
struct Position {
    std::shared_ptr<PciBoard> board;
    // Counts insertions; a BoardHost of an earlier one is ignored.
    uint64_t session = 0;
    bool open = false;
    bool silent = false;
    KestrelCallback callback = nullptr;
    std::array<Port, kMaxPorts + 1> ports{};  // index = port number; 0 unused
    std::deque<uint8_t> interrupts;           // kinds still to be delivered, oldest first
    std::array<Failure, kCallKinds> failures{};
    Failure messageFailure;
    // Has a meaning only while messageFailure.remaining is not 0.
    uint8_t failingFirstByte = 0;
    BoundedLog<DriverCall> calls{kJournalRecords};
    BoundedLog<SentMessage> sent{kJournalRecords};
    uint32_t delivered = 0;

    // Forgets the callback, the started ports and everything queued. A callback already running is
    // not stopped by this, so CloseBoard and Remove follow it with WaitForCallback.
    void Close() {
        open = false;
        callback = nullptr;
        for (Port& p : ports) {
            p.started = false;
            p.incoming.clear();
        }
        interrupts.clear();
    }
};

class Computer;

// Ties a board to one insertion. The session number is fixed at creation and compared at each
// post, so a board that was removed or replaced can keep its host without reaching the position's
// next board. The computer is held by plain reference and must outlive the host.
class SessionHost final : public BoardHost {
  public:
    SessionHost(Computer& computer, uint8_t board, uint64_t session)
        : computer_(computer), board_(board), session_(session) {}
    void PostMessage(uint8_t port, std::span<const uint8_t> message) override;
    void RaiseInterrupt(uint8_t kind) override;

  private:
    Computer& computer_;
    uint8_t board_;
    uint64_t session_;
};

// An address inside this library, for pinning it.
void LibraryAnchor() {}

// Holds the positions and the one interrupt thread that serves them. Boards call back into Post
// and Raise, which take mutex_, so OnInserted, OnRemoved and OnMessage are called without it. A
// board may also post while holding a lock of its own, as CanopenPciBoard does, so the order is
// board lock first, then mutex_. KindOf is called under mutex_ and must therefore neither call
// back nor wait for a board lock.
class Computer {
  public:
    ~Computer() {
        // Boards go first, while the interrupt thread still runs, so that none can post into a
        // computer being destroyed. stopping_ is set under the lock, so the thread cannot test it,
        // miss the change and then sleep through the wake.
        for (uint8_t b = 0; b < KESTREL_BOARD_COUNT; ++b) Remove(b);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (interruptThread_.joinable()) interruptThread_.join();
    }

    std::mutex mutex_;
    std::array<Position, KESTREL_BOARD_COUNT> positions_;
    uint32_t invalidBoardCalls_ = 0;

    // Journals the call and applies an injected failure; returns the code to fail with, or 0.
    // Holds the lock.
    uint16_t Enter(uint8_t board, DriverCall call) {
        // The board number must already be valid. The call is journaled even when the position is
        // empty or closed, because Admit tests those later.
        Position& p = positions_[board];
        p.calls.Push(call);
        Failure& f = p.failures[static_cast<size_t>(call)];
        if (f.remaining == 0) return KESTREL_OK;
        // A count of 3 fails three calls and leaves 2, 1, then 0; from then on calls go through.
        if (f.remaining != UINT32_MAX) --f.remaining;
        return f.code;
    }

    bool Current(uint8_t board, uint64_t session) const {
        return positions_[board].board != nullptr && positions_[board].session == session;
    }

    // Queues a copy of the message and one interrupt for it. The message is dropped without a sign
    // to the board if the session is over, the port number is outside 1 to 4, the board is closed
    // or silent, or the port is not started.
    void Post(uint8_t board, uint64_t session, uint8_t port, std::span<const uint8_t> message) {
        {
            std::lock_guard lock(mutex_);
            if (!Current(board, session) || port == 0 || port > kMaxPorts) return;
            Position& p = positions_[board];
            if (!p.open || p.silent || !p.ports[port].started) return;
            // A longer message is cut, which bounds what ReceiveMessage later writes into the
            // host's buffer.
            const size_t n = std::min<size_t>(message.size(), KESTREL_MESSAGE_SIZE);
            p.ports[port].incoming.emplace_back(message.begin(),
                                                message.begin() + static_cast<std::ptrdiff_t>(n));
            // Message 1025 pushes out the oldest, but the interrupt of the lost message stays
            // queued. A callback can therefore come with no message left to read.
            if (p.ports[port].incoming.size() > kIncomingLimit) p.ports[port].incoming.pop_front();
            p.interrupts.push_back(KESTREL_INT_MESSAGE);
        }
        wake_.notify_all();
    }

    void Raise(uint8_t board, uint64_t session, uint8_t kind) {
        {
            std::lock_guard lock(mutex_);
            if (!Current(board, session)) return;
            Position& p = positions_[board];
            if (!p.open || p.silent) return;
            // Queued even when no callback is installed; it then waits for InstallCallback or is
            // dropped by Close.
            p.interrupts.push_back(kind);
        }
        wake_.notify_all();
    }

    void Insert(uint8_t board, std::shared_ptr<PciBoard> pciBoard) {
        // The previous board is taken out completely, its OnRemoved included, before the new one
        // goes in. A null board just leaves the position empty.
        Remove(board);
        std::shared_ptr<SessionHost> host;
        {
            std::lock_guard lock(mutex_);
            Position& p = positions_[board];
            p.board = pciBoard;
            // Sessions are only compared for equality, so gaps do no harm: the first board gets 1,
            // and replacing it passes through 2 in Remove and ends at 3.
            ++p.session;
            p.Close();
            if (pciBoard != nullptr) host = std::make_shared<SessionHost>(*this, board, p.session);
        }
        // The position is already filled at this point, so driver calls from other threads can
        // reach the board before OnInserted has returned.
        if (pciBoard != nullptr) pciBoard->OnInserted(host);
    }

    void Remove(uint8_t board) {
        std::shared_ptr<PciBoard> old;
        {
            std::unique_lock lock(mutex_);
            Position& p = positions_[board];
            if (p.board == nullptr) return;
            // The board leaves the position and the session changes before the wait below, which
            // releases the lock. Calls that get in meanwhile find no board, and late posts of the
            // old one are ignored.
            old = std::move(p.board);
            ++p.session;
            p.Close();
            WaitForCallback(lock, board);
        }
        // Called without the lock because OnRemoved may join a thread, such as the CANopen board's
        // clock, that is itself waiting for the lock in Post.
        old->OnRemoved();
    }

    // Once the board's callback is no longer running (unless this is the interrupt thread
    // itself, inside that very callback). Holds the lock.
    void WaitForCallback(std::unique_lock<std::mutex>& lock, uint8_t board) {
        // The interrupt thread would wait for itself for ever, so a callback that closes or
        // removes its own board gets control back at once.
        if (std::this_thread::get_id() == interruptThreadId_) return;
        // Only this board's callback matters: closing board 2 while board 5's callback runs does
        // not wait.
        callbackDone_.wait(lock, [&] { return runningBoard_ != board; });
    }

    // Holds the lock.
    void StartInterruptThread() {
        // Started with the first InstallCallback and kept until the computer is destroyed,
        // whichever boards come and go.
        if (interruptThread_.joinable()) return;
        pin_ = os::ModulePin(reinterpret_cast<const void*>(&LibraryAnchor));
        interruptThread_ = std::thread([this] { RunInterrupts(); });
        // Set while the caller still holds the lock. The new thread needs that lock before it can
        // run a callback, so WaitForCallback sees the right id from the first callback on.
        interruptThreadId_ = interruptThread_.get_id();
    }

    void Wake() { wake_.notify_all(); }

  private:
    // The driver's interrupt thread: one call of a board's callback per interrupt, boards in
    // turn, never under the lock.
    void RunInterrupts() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            bool delivered = false;
            // One interrupt per board and round, so a busy board cannot hold up the others. With
            // three queued for board 0 and one for board 1, the order is 0, 1, 0, 0.
            for (uint8_t b = 0; b < KESTREL_BOARD_COUNT; ++b) {
                Position& p = positions_[b];
                if (p.callback == nullptr || p.interrupts.empty()) continue;
                const uint8_t kind = p.interrupts.front();
                p.interrupts.pop_front();
                // Copied because the lock is released for the call, and Close may clear p.callback
                // in the meantime.
                KestrelCallback callback = p.callback;
                // Set before the lock is released, so a CloseBoard that gets the lock during the
                // callback knows it has to wait.
                runningBoard_ = b;
                lock.unlock();
                callback(b, kind);
                lock.lock();
                // Counted once the callback has returned: what it did is done when it is seen.
                ++p.delivered;
                runningBoard_ = kNoBoard;
                callbackDone_.notify_all();
                delivered = true;
            }
            // Sleeps only after a round that delivered nothing. Such a round never released the
            // lock, so an interrupt queued since its start cannot be missed; a spurious wake just
            // costs another round.
            if (!delivered) wake_.wait(lock);
        }
    }

    static constexpr int kNoBoard = -1;
    std::condition_variable wake_;
    std::condition_variable callbackDone_;
    std::thread interruptThread_;
    std::thread::id interruptThreadId_;
    os::ModulePin pin_;  // keeps the library loaded once the interrupt thread runs
    int runningBoard_ = kNoBoard;
    bool stopping_ = false;
};

// Owns the computer. The library is pinned while its threads run, so where that holds
// (Windows) it goes only at process exit, when the OS has ended them, perhaps inside a lock or a
// condition variable of the computer or a board: the computer is then left to the OS, nothing of
// it is stopped, waited for or destroyed.
struct ComputerOwner {
    Computer* computer = new Computer;
    ~ComputerOwner() {
        if (!os::ModulePin::ThreadsEndBeforeUnload()) delete computer;
    }
};

Computer& ComputerInstance() {
    // A local static, built at the first call, so it is ready however early in loading that call
    // comes.
    static ComputerOwner owner;
    return *owner.computer;
}

// Created while the library is loaded, before any library linked against it: it is then
// destroyed only after them, so their unload code can still close their boards.
[[maybe_unused]] const Computer& computerAtLoad = ComputerInstance();

// The computer at its first use by a driver or control call: with the boards of the simulation
// setting put in then, not while the library is being loaded (their firmware clocks are
// threads).
Computer& TheComputer() {
    static std::once_flag environment;
    Computer& computer = ComputerInstance();
    // Other threads arriving during the first call wait until the boards are in. The lambda uses
    // the captured computer instead of InsertBoard, which would enter this same call_once again
    // and never return.
    std::call_once(environment, [&computer] {
        InsertEnvironmentBoards([&computer](uint8_t board, std::shared_ptr<PciBoard> pciBoard) {
            computer.Insert(board, std::move(pciBoard));
        });
    });
    return computer;
}

void SessionHost::PostMessage(uint8_t port, std::span<const uint8_t> message) {
    computer_.Post(board_, session_, port, message);
}
void SessionHost::RaiseInterrupt(uint8_t kind) {
    computer_.Raise(board_, session_, kind);
}

bool ValidBoard(uint8_t board) {
    return board < KESTREL_BOARD_COUNT;
}

// What a driver call needs of its board.
enum class Needs { Board, Open };

// The common entry of the driver calls: board number, journal and injected failure, board
// present, board open. Holds the lock.
uint16_t Admit(Computer& c, uint8_t board, DriverCall call, Needs needs) {
    // The order of the tests decides which code the host sees. A bad number is only counted, as it
    // has no position to journal in; an injected failure comes before a missing board, and a
    // missing board before a closed one.
    if (!ValidBoard(board)) {
        ++c.invalidBoardCalls_;
        return KESTREL_INVALID_BOARD;
    }
    if (uint16_t forced = c.Enter(board, call); forced != KESTREL_OK) return forced;
    const Position& p = c.positions_[board];
    if (p.board == nullptr) return KESTREL_NO_BOARD;
    if (needs == Needs::Open && !p.open) return KESTREL_NOT_OPEN;
    return KESTREL_OK;
}

// Admits a call on a port of `kind`: a port the board has, carrying that kind.
uint16_t AdmitPort(Computer& c, uint8_t board, uint8_t port, DriverCall call, PortKind kind) {
    if (uint16_t rc = Admit(c, board, call, Needs::Open); rc != KESTREL_OK) return rc;
    if (port == 0 || port > kMaxPorts) return KESTREL_INVALID_ARGUMENT;
    const PortKind has = c.positions_[board].board->KindOf(port);
    if (has == PortKind::None) return KESTREL_INVALID_ARGUMENT;
    // StartPort on port 1 of a CAN board ends here, since the port exists but carries frames. Port
    // 4 of a one-port CAN board is an invalid argument instead.
    if (has != kind) return kNotSupported;
    return KESTREL_OK;
}

}  // namespace

// --- control API ----------------------------------------------------------------------------

void InsertBoard(uint8_t board, std::shared_ptr<PciBoard> pciBoard) {
    if (ValidBoard(board)) TheComputer().Insert(board, std::move(pciBoard));
}

void RemoveBoard(uint8_t board) {
    if (ValidBoard(board)) TheComputer().Remove(board);
}

void ResetComputer() {
    // Each step takes the lock by itself, so other threads can see a half-reset computer. Boards
    // of the simulation setting are removed too and do not return, because they are inserted once
    // per process.
    for (uint8_t b = 0; b < KESTREL_BOARD_COUNT; ++b) {
        RemoveBoard(b);
        ClearFailures(b);
        SetFirmwareSilent(b, false);
        ClearJournal(b);
    }
    std::lock_guard lock(TheComputer().mutex_);
    TheComputer().invalidBoardCalls_ = 0;
}

std::shared_ptr<PciBoard> Board(uint8_t board) {
    if (!ValidBoard(board)) return nullptr;
    // TheComputer() runs before the lock is taken. That matters on the first call, which inserts
    // the setting's boards and needs the same mutex for it.
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].board;
}

bool IsOpen(uint8_t board) {
    if (!ValidBoard(board)) return false;
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].open;
}

bool PortStarted(uint8_t board, uint8_t port) {
    // Port 0 passes and reads the unused entry, which stays false.
    if (!ValidBoard(board) || port > kMaxPorts) return false;
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].ports[port].started;
}

bool CallbackInstalled(uint8_t board) {
    if (!ValidBoard(board)) return false;
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].callback != nullptr;
}

void FailCalls(uint8_t board, DriverCall call, uint16_t code, uint32_t times) {
    // Count is the number of call kinds, not a call, and would index just past the failures array.
    if (!ValidBoard(board) || call == DriverCall::Count) return;
    std::lock_guard lock(TheComputer().mutex_);
    TheComputer().positions_[board].failures[static_cast<size_t>(call)] = {code, times};
}

void FailMessages(uint8_t board, uint8_t firstByte, uint16_t code, uint32_t times) {
    if (!ValidBoard(board)) return;
    std::lock_guard lock(TheComputer().mutex_);
    Position& p = TheComputer().positions_[board];
    // A position has a single message failure, so a second FailMessages replaces the first even
    // for another first byte.
    p.messageFailure = {code, times};
    p.failingFirstByte = firstByte;
}

void ClearFailures(uint8_t board) {
    if (!ValidBoard(board)) return;
    std::lock_guard lock(TheComputer().mutex_);
    TheComputer().positions_[board].failures = {};
    TheComputer().positions_[board].messageFailure = {};
}

uint32_t InvalidBoardCalls() {
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().invalidBoardCalls_;
}

void SetFirmwareSilent(uint8_t board, bool silent) {
    if (!ValidBoard(board)) return;
    std::lock_guard lock(TheComputer().mutex_);
    // SendMessage to a silent board still journals the message and reports success, but the board
    // never gets it. Messages and interrupts coming from the board are dropped as well.
    TheComputer().positions_[board].silent = silent;
}

void RaiseInterrupt(uint8_t board, uint8_t kind) {
    if (!ValidBoard(board)) return;
    Computer& c = TheComputer();
    {
        std::lock_guard lock(c.mutex_);
        Position& p = c.positions_[board];
        // The silent flag is not tested here, unlike in Computer::Raise, so an interrupt can be
        // raised by hand on a silent board.
        if (p.board == nullptr || !p.open) return;
        p.interrupts.push_back(kind);
    }
    c.Wake();
}

std::vector<DriverCall> Calls(uint8_t board) {
    if (!ValidBoard(board)) return {};
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].calls.Snapshot();
}

std::vector<SentMessage> SentMessages(uint8_t board) {
    if (!ValidBoard(board)) return {};
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].sent.Snapshot();
}

uint32_t CallbacksDelivered(uint8_t board) {
    if (!ValidBoard(board)) return 0;
    std::lock_guard lock(TheComputer().mutex_);
    return TheComputer().positions_[board].delivered;
}

void ClearJournal(uint8_t board) {
    if (!ValidBoard(board)) return;
    std::lock_guard lock(TheComputer().mutex_);
    Position& p = TheComputer().positions_[board];
    p.calls.Clear();
    p.sent.Clear();
    p.delivered = 0;
}

std::vector<SentMessage> TakeSentMessages(uint8_t board) {
    if (!ValidBoard(board)) return {};
    std::lock_guard lock(TheComputer().mutex_);
    Position& p = TheComputer().positions_[board];
    // Taking and clearing happen under one lock. With SentMessages followed by ClearJournal, a
    // message sent between the two would be lost.
    std::vector<SentMessage> taken = p.sent.Take();
    p.calls.Clear();
    p.delivered = 0;
    return taken;
}

}  // namespace fieldbus::sim::kestrel

// --- the driver API -------------------------------------------------------------------------

using namespace fieldbus::sim::kestrel;

extern "C" {

uint16_t FIELDBUS_CALL Kestrel_OpenBoard(uint8_t board) noexcept {
    Computer& c = TheComputer();
    std::lock_guard lock(c.mutex_);
    if (uint16_t rc = Admit(c, board, DriverCall::OpenBoard, Needs::Board); rc != KESTREL_OK)
        return rc;
    // Opening an open board succeeds again and leaves its callback, ports and queues as they are.
    c.positions_[board].open = true;
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_CloseBoard(uint8_t board) noexcept {
    Computer& c = TheComputer();
    std::unique_lock lock(c.mutex_);
    if (uint16_t rc = Admit(c, board, DriverCall::CloseBoard, Needs::Open); rc != KESTREL_OK)
        return rc;
    // State is cleared first, so no further interrupt is picked up, then a running callback is
    // waited for. Once this returns, the host can give up its callback's data, except when closing
    // from inside the callback itself.
    c.positions_[board].Close();
    c.WaitForCallback(lock, board);
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_GetBoardInfo(uint8_t board, uint32_t* info1, uint32_t* info2,
                                            uint32_t* info3, uint32_t* info4, uint32_t* info5,
                                            uint32_t* info6) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = Admit(c, board, DriverCall::GetBoardInfo, Needs::Board); rc != KESTREL_OK)
            return rc;
        // The shared pointer keeps the board alive for the call below, even if it is removed once
        // the lock is released.
        pciBoard = c.positions_[board].board;
    }
    uint32_t* out[] = {info1, info2, info3, info4, info5, info6};
    // Tested after Admit, so a call with a null pointer is journaled too, and a missing board is
    // reported first.
    for (uint32_t* p : out)
        if (p == nullptr) return KESTREL_INVALID_ARGUMENT;
    const BoardIdentity identity = pciBoard->Identity();
    for (size_t i = 0; i < identity.info.size(); ++i) *out[i] = identity.info[i];
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_ResetPort(uint8_t board, uint8_t port) noexcept {
    Computer& c = TheComputer();
    std::lock_guard lock(c.mutex_);
    if (uint16_t rc = Admit(c, board, DriverCall::ResetPort, Needs::Open); rc != KESTREL_OK)
        return rc;
    Position& p = c.positions_[board];
    if (port == 0 || port > kMaxPorts || p.board->KindOf(port) == PortKind::None)
        return KESTREL_INVALID_ARGUMENT;
    // Only the driver's side is reset; the board is not told. Interrupts already queued for the
    // dropped messages are still delivered.
    p.ports[port].started = false;
    p.ports[port].incoming.clear();
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_StartPort(uint8_t board, uint8_t port) noexcept {
    Computer& c = TheComputer();
    std::lock_guard lock(c.mutex_);
    if (uint16_t rc = AdmitPort(c, board, port, DriverCall::StartPort, PortKind::FirmwareMessages);
        rc != KESTREL_OK)
        return rc;
    c.positions_[board].ports[port].started = true;
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_ConfigurePort(uint8_t board, uint8_t port,
                                             const uint8_t* record) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = AdmitPort(c, board, port, DriverCall::ConfigurePort, PortKind::CanFrames);
            rc != KESTREL_OK)
            return rc;
        if (record == nullptr) return KESTREL_INVALID_ARGUMENT;
        pciBoard = c.positions_[board].board;
    }
    // The record must have KESTREL_PORT_RECORD_SIZE readable bytes; no length comes with it to
    // check.
    const uint16_t rc = pciBoard->ConfigurePort(
        port, std::span<const uint8_t, KESTREL_PORT_RECORD_SIZE>(record, KESTREL_PORT_RECORD_SIZE));
    if (rc == KESTREL_OK) {
        std::lock_guard lock(c.mutex_);
        // The lock was released for the board's call, so the board may have been replaced since.
        // The port of a new board must not count as started through the old one's record.
        if (c.positions_[board].board == pciBoard) c.positions_[board].ports[port].started = true;
    }
    return rc;
}

uint16_t FIELDBUS_CALL Kestrel_InstallCallback(uint8_t board, KestrelCallback callback) noexcept {
    Computer& c = TheComputer();
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = Admit(c, board, DriverCall::InstallCallback, Needs::Open);
            rc != KESTREL_OK)
            return rc;
        // With a null callback nothing is delivered, and interrupts collect until one is
        // installed.
        c.positions_[board].callback = callback;
        c.StartInterruptThread();
    }
    // Interrupts may have been queued before there was a callback, so the thread is woken to
    // deliver them now.
    c.Wake();
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_SendMessage(uint8_t board, uint8_t port, const uint8_t* buffer,
                                           uint32_t length) noexcept {
    // Taken before the lock, so the journal shows when the host called and not when the lock came
    // free.
    const uint64_t now = SteadyNs();
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    std::unique_ptr<SessionHost> host;
    std::vector<uint8_t> copy;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc =
                AdmitPort(c, board, port, DriverCall::SendMessage, PortKind::FirmwareMessages);
            rc != KESTREL_OK)
            return rc;
        Position& p = c.positions_[board];
        if (!p.ports[port].started) return KESTREL_PORT_NOT_READY;
        if (buffer == nullptr || length == 0 || length > KESTREL_MESSAGE_SIZE)
            return KESTREL_INVALID_ARGUMENT;
        copy.assign(buffer, buffer + length);
        // Journaled before the failure and silence tests, so SentMessages also lists messages that
        // were refused or never reached the board.
        p.sent.Push({copy, now});
        Failure& f = p.messageFailure;
        if (f.remaining != 0 && copy[0] == p.failingFirstByte) {
            if (f.remaining != UINT32_MAX) --f.remaining;
            return f.code;
        }
        if (p.silent) return KESTREL_OK;
        pciBoard = p.board;
        // Carries the session seen under the lock, so replies are dropped if the board is removed
        // before it answers. This host lasts for the one call, and a board must not keep the
        // reference after OnMessage returns.
        host = std::make_unique<SessionHost>(c, board, p.session);
    }
    // A board may answer from inside OnMessage, so a reply can be queued, and its callback run,
    // before SendMessage returns.
    pciBoard->OnMessage(port, copy, *host);
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_ReceiveMessage(uint8_t board, uint8_t port, uint8_t* buffer,
                                              uint32_t* length) noexcept {
    Computer& c = TheComputer();
    std::lock_guard lock(c.mutex_);
    if (uint16_t rc =
            AdmitPort(c, board, port, DriverCall::ReceiveMessage, PortKind::FirmwareMessages);
        rc != KESTREL_OK)
        return rc;
    Port& p = c.positions_[board].ports[port];
    if (!p.started) return KESTREL_PORT_NOT_READY;
    if (buffer == nullptr || length == nullptr) return KESTREL_INVALID_ARGUMENT;
    if (p.incoming.empty()) return KESTREL_NO_MESSAGE;
    const std::vector<uint8_t>& message = p.incoming.front();
    // length is only written, never read as a capacity, so the buffer must have room for
    // KESTREL_MESSAGE_SIZE bytes.
    std::copy(message.begin(), message.end(), buffer);
    *length = static_cast<uint32_t>(message.size());
    // Removed last, as `message` refers to the entry in the queue.
    p.incoming.pop_front();
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_GetCANStatus(uint8_t board, uint8_t port,
                                            uint32_t* status) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = Admit(c, board, DriverCall::GetCANStatus, Needs::Open); rc != KESTREL_OK)
            return rc;
        if (port == 0 || port > kMaxPorts ||
            c.positions_[board].board->KindOf(port) == PortKind::None || status == nullptr)
            return KESTREL_INVALID_ARGUMENT;
        // CanStatus may take the board's own lock, which a board can hold while posting into this
        // mutex. Calling it after the release keeps the two from waiting for each other.
        pciBoard = c.positions_[board].board;
    }
    *status = pciBoard->CanStatus(port);
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_GetSwitchNo(uint8_t board, uint32_t* switchNo) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = Admit(c, board, DriverCall::GetSwitchNo, Needs::Board); rc != KESTREL_OK)
            return rc;
        if (switchNo == nullptr) return KESTREL_INVALID_ARGUMENT;
        pciBoard = c.positions_[board].board;
    }
    *switchNo = pciBoard->Identity().switchNo;
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_TotalBoard(void) noexcept {
    Computer& c = TheComputer();
    std::lock_guard lock(c.mutex_);
    uint16_t n = 0;
    // Counts occupied positions, open or not: boards at 0 and 5 give 2. The call is not journaled
    // and cannot be made to fail.
    for (const Position& p : c.positions_)
        if (p.board != nullptr) ++n;
    return n;
}

uint32_t FIELDBUS_CALL Kestrel_WaitingFrames(uint8_t board, uint8_t port) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        // The result is a plain count with no room for an error code, so each refusal, injected
        // failures included, reads as 0 frames.
        if (AdmitPort(c, board, port, DriverCall::WaitingFrames, PortKind::CanFrames) !=
                KESTREL_OK ||
            !c.positions_[board].ports[port].started)
            return 0;
        pciBoard = c.positions_[board].board;
    }
    return pciBoard->WaitingFrames(port);
}

uint16_t FIELDBUS_CALL Kestrel_ReceiveFrame(uint8_t board, uint8_t port, uint8_t* idFormat,
                                            uint32_t* id, uint8_t* remote, uint8_t* length,
                                            uint8_t* data8, uint32_t* word1,
                                            uint32_t* word2) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = AdmitPort(c, board, port, DriverCall::ReceiveFrame, PortKind::CanFrames);
            rc != KESTREL_OK)
            return rc;
        if (!c.positions_[board].ports[port].started) return KESTREL_PORT_NOT_READY;
        if (!idFormat || !id || !remote || !length || !data8 || !word1 || !word2)
            return KESTREL_INVALID_ARGUMENT;
        pciBoard = c.positions_[board].board;
    }
    CanFrame frame;
    const uint16_t rc = pciBoard->ReceiveFrame(port, frame);
    // The host's variables are written only when a frame was taken; on any error they keep their
    // values.
    if (rc != KESTREL_OK) return rc;
    *idFormat = frame.idFormat;
    *id = frame.id;
    *remote = frame.remote;
    *length = std::min<uint8_t>(frame.length, KESTREL_FRAME_DATA_SIZE);
    // Copies the whole data array whatever the frame's length, so data8 needs room for a full
    // frame even when the length is 2.
    std::memcpy(data8, frame.data.data(), frame.data.size());
    *word1 = frame.word1;
    *word2 = frame.word2;
    return KESTREL_OK;
}

uint16_t FIELDBUS_CALL Kestrel_SendFrame(uint8_t board, uint8_t port, uint8_t idFormat, uint32_t id,
                                         uint8_t remote, uint8_t length,
                                         const uint8_t* data8) noexcept {
    Computer& c = TheComputer();
    std::shared_ptr<PciBoard> pciBoard;
    {
        std::lock_guard lock(c.mutex_);
        if (uint16_t rc = AdmitPort(c, board, port, DriverCall::SendFrame, PortKind::CanFrames);
            rc != KESTREL_OK)
            return rc;
        if (!c.positions_[board].ports[port].started) return KESTREL_PORT_NOT_READY;
        // Null data is accepted only with length 0. A remote frame of length 8 therefore still
        // needs a pointer, although CanPciBoard ignores the bytes.
        if (length > KESTREL_FRAME_DATA_SIZE || (data8 == nullptr && length > 0))
            return KESTREL_INVALID_ARGUMENT;
        pciBoard = c.positions_[board].board;
    }
    CanFrame frame;
    frame.idFormat = idFormat;
    frame.id = id;
    frame.remote = remote;
    frame.length = length;
    if (length > 0) std::memcpy(frame.data.data(), data8, length);
    // The id format is passed on unchecked and is the board's to judge; CanPciBoard refuses values
    // above 1.
    return pciBoard->SendFrame(port, frame);
}

}  // extern "C"
