#pragma once
// What the benchmark programs measure besides Google Benchmark's own timing: CPU time of the
// calling thread and of the whole process, and the median and 90th percentile of latency
// samples as counters of the table bench/run prints.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace fieldbus::bench {

// The calling thread's own CPU time.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time of the whole process (every thread, user and system).
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Sets the counters median_us and p90_us from latency samples in microseconds (sorted here).
inline void ReportMedian(benchmark::State& state, std::vector<double>& samplesUs) {
    if (samplesUs.empty()) return;
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
    state.counters["p90_us"] = samplesUs[samplesUs.size() * 9 / 10];
}

}  // namespace fieldbus::bench
