#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// The middle of a set of timings: these machines are shared, so benchmarks report medians.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One RESULT line for a figure whose bar is a ratio to its reference, both in milliseconds.
inline void printRatioResult(const char* bench, const char* figure, double value, double reference,
                             double ratioBar) {
    const double ratio = value / reference;
    std::printf("RESULT %s.%s value=%.1fms reference=%.1fms ratio=%.2f bar=%.1fx %s\n", bench, figure, value,
                reference, ratio, ratioBar, ratio <= ratioBar ? "PASS" : "FAIL");
    std::fflush(stdout);
}

// Calls make(i) for every i below count, spread over one thread per core (for making test data).
template <typename Make>
void onEveryCore(int count, Make make) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < cores; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                make(i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}
