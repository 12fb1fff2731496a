#include "tools/fieldbus/support/progress.h"

#include <unistd.h>

#include <cstdio>

namespace fieldbus::tools {

namespace {
constexpr int kBarWidth = 30;
}

ProgressBar::ProgressBar(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), terminal_(isatty(STDERR_FILENO) == 1) {}

void ProgressBar::Update(uint64_t done) {
    done_ = done;
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    if (terminal_) Draw(done);
}

void ProgressBar::Draw(uint64_t done) {
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "%s%s [%.*s%*s] %3d%% %llu/%llu bytes", terminal_ ? "\r" : "",
                 label_.c_str(), filled, "##############################", kBarWidth - filled, "",
                 percent, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_));
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (finished_) return;
    finished_ = true;
    Draw(done_);
    std::fprintf(stderr, "\n");
}

}  // namespace fieldbus::tools
