// The host end of the converter's line, byte by byte: opens the COM-port path like a library
// would (raw, non-blocking), writes frames or loose bytes, and reads reply frames back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "sim/canopen/framing.h"

namespace fieldbus::sim::canopen::testing {

class RawPort {
  public:
    explicit RawPort(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~RawPort() {
        if (fd_ >= 0) close(fd_);
    }
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool Ok() const { return fd_ >= 0; }

    bool WriteBytes(ByteView bytes) {
        return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    bool Send(ByteView payload) { return WriteBytes(EncodeFrame(payload)); }

    // The next reply payload within `timeoutMs` (generous: only a fault makes it run out).
    std::optional<Bytes> Next(int timeoutMs = 3000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (frames_.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            if ((p.revents & POLLIN) == 0) return std::nullopt;  // line gone
            uint8_t buf[512];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            ++reads_;
            assembler_.Feed(ByteView(buf, static_cast<size_t>(n)),
                            [this](ByteView p) { frames_.emplace_back(p.begin(), p.end()); });
        }
        Bytes out = std::move(frames_.front());
        frames_.pop_front();
        return out;
    }

    // The next reply that is not an event reply.
    std::optional<Bytes> NextAnswer(int timeoutMs = 3000) {
        for (;;) {
            auto p = Next(timeoutMs);
            if (!p || (*p)[0] != 0x40) return p;
        }
    }

    // Sends `request` and returns the answer to it, polling (0x60) while it answers busy.
    std::optional<Bytes> Call(ByteView request, int maxPolls = 1000) {
        if (!Send(request)) return std::nullopt;
        Bytes poll = {0x60, request[0]};
        const bool cob = request[0] >= 0x30 && request[0] <= 0x39;
        if (cob) {
            poll.push_back(request[1]);
            poll.push_back(request[2]);
        } else {
            poll.push_back(request.size() > 1 ? request[1] : 0);
        }
        return Poll(poll, maxPolls);
    }
    // Polls until the answer is not busy (status 40); `onBusy` runs after each busy answer
    // (by default a 1 ms sleep; a test on virtual time moves its clock instead).
    std::optional<Bytes> Poll(
        ByteView poll, int maxPolls = 1000,
        const std::function<void()>& onBusy = [] { usleep(1000); }) {
        for (int i = 0; i < maxPolls; ++i) {
            if (!Send(poll)) return std::nullopt;
            auto reply = NextAnswer();
            if (!reply) return std::nullopt;
            const bool busy = ((*reply)[0] & 0x80) != 0 && reply->back() == 40;
            if (!busy) return reply;
            onBusy();
        }
        return std::nullopt;
    }

    // Nothing arrives within `ms`.
    bool Quiet(int ms) {
        pollfd p{fd_, POLLIN, 0};
        return frames_.empty() && poll(&p, 1, ms) == 0;
    }
    int Reads() const { return reads_; }
    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
    FrameAssembler assembler_;
    std::deque<Bytes> frames_;
    int reads_ = 0;
};

}  // namespace fieldbus::sim::canopen::testing
