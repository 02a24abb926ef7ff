#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

// The middle of a set of timings: these machines are shared, so benchmarks report medians.
// An RGB picture with smooth shading, hard-edged blocks and sensor-like grain, different for every seed,
// so that photos made from it have the size and entropy of real ones (about 4 MB at 4000 x 3000, quality
// 90), not flat colour that decodes in no time.
inline std::vector<unsigned char> syntheticPhoto(int width, int height, unsigned seed) {
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    std::uint32_t state = seed * 2654435761u + 1;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state & 31) - 16;
    };
    const int block = std::max(8, width / 12);
    for (int y = 0; y < height; ++y) {
        unsigned char* p = rgb.data() + std::size_t(y) * width * 3;
        const int v = y * 255 / height;
        for (int x = 0; x < width; ++x, p += 3) {
            const int u = x * 255 / width;
            const bool patch = ((x / block + y / block + int(seed)) % 7) == 0;
            const int r = patch ? 230 - v / 2 : (u + int(seed) * 37) % 256 / 2 + v / 3;
            const int g = patch ? 60 + u / 3 : 90 + (u * v) / 400;
            const int b = patch ? 40 : 200 - v / 2;
            p[0] = static_cast<unsigned char>(std::clamp(r + noise(), 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(g + noise(), 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(b + noise(), 0, 255));
        }
    }
    return rgb;
}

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
