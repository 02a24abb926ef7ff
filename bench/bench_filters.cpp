// Picture filters and slide transitions, beside OpenCV doing the same work on the same pixels.
//
// Figures (medians): "GaussianBlur", "BoxBlur", "Contrast", "HueAdjust" and "Emboss" on a 4000 x 3000
// photo-like picture, from QImage in to QImage out through the registry, each beside the bare OpenCV
// call for the same operation (bar: no slower than 1.5x); "DissolveTransition", "SwirlTransition",
// "RippleTransition" and "PixelateTransition" at 1920 x 1080, one frame for each Progress 0..100,
// beside cv::addWeighted of the same two pictures (bar: a frame within 33 ms, for 30 frames a second).
// A filter that is not registered is reported as missing.
#include "BenchSupport.h"
#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

#include <QElapsedTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace lumetra;

namespace {

constexpr double kRatioBar = 1.5;
constexpr double kFrameBarMs = 33.0;

double timeMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// A picture with what photos have: smooth sky and shading, hard edges, fine grain. Opaque 32-bit, as
// a decoded JPEG photo is.
QImage photo(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    cv::Mat m = matOf(image);
    for (int y = 0; y < height; ++y) {
        uchar* p = m.ptr<uchar>(y);
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x, p += 4) {
            const double u = static_cast<double>(x) / width;
            p[0] = static_cast<uchar>(200 - 120 * v + 30 * std::sin(7 * u + seed));
            p[1] = static_cast<uchar>(90 + 100 * v * u + 20 * std::cos(5 * v));
            p[2] = static_cast<uchar>(60 + 150 * v * (1 - u));
            p[3] = 255;
        }
    }
    cv::RNG rng(static_cast<uint64>(seed));
    const int side = std::min(width, height);
    for (int i = 0; i < 60; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256), 255);
        if (i % 2 == 0) {
            cv::circle(m, centre, rng.uniform(side / 60, side / 8), colour, cv::FILLED, cv::LINE_AA);
        } else {
            const cv::Point corner =
                centre + cv::Point(rng.uniform(side / 30, side / 5), rng.uniform(side / 30, side / 5));
            cv::rectangle(m, centre, corner, colour, cv::FILLED);
        }
    }
    cv::Mat grain(m.size(), CV_8UC4);
    rng.fill(grain, cv::RNG::UNIFORM, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 1));
    cv::add(m, grain, m);
    cv::subtract(m, cv::Scalar(6, 6, 6, 0), m);
    return image;
}

double defaultOf(const FilterDescription& d, const QString& param, double fallback) {
    const int at = d.indexOf(param);
    return at < 0 ? fallback : d.params[at].defaultValue.toDouble();
}

// Blur sizes in the filters are given for a 300-pixel picture and grow with it.
double sizeScale(const cv::Mat& m) {
    return std::max(1.0, std::min(m.cols, m.rows) / 300.0);
}

struct FilterCase {
    const char* name;
    // Parameters to set before running (for a default that would do nothing).
    std::vector<std::pair<QString, double>> settings;
    // The bare OpenCV operation, given the filter's description for its defaults.
    std::function<void(const cv::Mat& src, cv::Mat& dst, const FilterDescription*)> reference;
};

void printResult(const char* name, std::optional<double> value, double reference, const char* bar,
                 bool pass) {
    if (!value) {
        std::printf("RESULT filters.%s value=missing reference=%.3fms ratio=- bar=%s FAIL\n", name, reference,
                    bar);
        return;
    }
    std::printf("RESULT filters.%s value=%.3fms reference=%.3fms ratio=%.2f bar=%s %s\n", name, *value,
                reference, reference > 0 ? *value / reference : 0.0, bar, pass ? "PASS" : "FAIL");
}

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    cv::setNumThreads(1);
    const FilterRegistry& registry = FilterRegistry::instance();
    std::printf("making a 4000x3000 picture...\n");
    std::fflush(stdout);
    const QImage big = photo(4000, 3000, 1);
    const cv::Mat bigMat = matOf(big);
    bool allPass = true;

    constexpr double kHue = 0.25; // a quarter of a half turn: 45 degrees
    const std::vector<FilterCase> filters = {
        {"GaussianBlur",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d) {
             const double radius = d ? defaultOf(*d, QStringLiteral("Radius"), 2.0) : 2.0;
             cv::GaussianBlur(src, dst, cv::Size(0, 0), radius * sizeScale(src));
         }},
        {"BoxBlur",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d) {
             const double amount = d ? defaultOf(*d, QStringLiteral("BlurAmount"), 1.0) : 1.0;
             const int k = 2 * static_cast<int>(std::lround(amount * sizeScale(src))) + 1;
             cv::blur(src, dst, cv::Size(k, k));
         }},
        {"Contrast",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d) {
             const double brightness = d ? defaultOf(*d, QStringLiteral("Brightness"), 0.0) : 0.0;
             const double factor = d ? defaultOf(*d, QStringLiteral("Contrast"), 1.5) : 1.5;
             cv::convertScaleAbs(src, dst, factor, 255.0 * (0.5 - 0.5 * factor + brightness));
         }},
        {"HueAdjust",
         {{QStringLiteral("Hue"), kHue}},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription*) {
             // OpenCV keeps 8-bit hue in 0..179 for the whole wheel.
             const int shift = static_cast<int>(std::lround(kHue * 90.0));
             cv::Mat lut(1, 256, CV_8UC3);
             for (int i = 0; i < 256; ++i) {
                 lut.at<cv::Vec3b>(i) = cv::Vec3b(static_cast<uchar>(i < 180 ? (i + shift) % 180 : i),
                                                  static_cast<uchar>(i), static_cast<uchar>(i));
             }
             cv::Mat bgr;
             cv::Mat hsv;
             cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
             cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
             cv::LUT(hsv, lut, hsv);
             cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
             cv::cvtColor(bgr, dst, cv::COLOR_BGR2BGRA);
         }},
        {"Emboss",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription*) {
             const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -2, -1, 0, -1, 1, 1, 0, 1, 2);
             cv::filter2D(src, dst, -1, kernel);
         }},
    };

    for (const FilterCase& c : filters) {
        const QString name = QString::fromLatin1(c.name);
        std::optional<Filter> filter = registry.create(name);
        const std::optional<FilterDescription> description = registry.describe(name);
        std::vector<double> own;
        std::vector<double> plain;
        for (int round = 0; round < rounds; ++round) {
            if (filter) {
                filter->setInput(QStringLiteral("Input"), big);
                for (const auto& [param, value] : c.settings) {
                    filter->setFloat(param, value);
                }
                own.push_back(timeMs([&] {
                    const QImage out = filter->output();
                    if (out.size() != big.size()) {
                        std::fprintf(stderr, "%s: wrong output size\n", c.name);
                        std::exit(1);
                    }
                }));
            }
            plain.push_back(timeMs([&] {
                cv::Mat dst;
                c.reference(bigMat, dst, description ? &*description : nullptr);
            }));
        }
        const double reference = median(plain);
        std::optional<double> value;
        if (filter) {
            value = median(own);
        }
        const bool pass = value && *value <= kRatioBar * reference;
        allPass = allPass && pass;
        printResult(c.name, value, reference, "1.5x", pass);
        std::fflush(stdout);
    }

    const QImage from = photo(1920, 1080, 2);
    const QImage to = photo(1920, 1080, 3);
    std::vector<double> blends;
    for (int progress = 0; progress <= 100; ++progress) {
        blends.push_back(timeMs([&] {
            cv::Mat dst;
            cv::addWeighted(matOf(from), 1.0 - progress / 100.0, matOf(to), progress / 100.0, 0.0, dst);
        }));
    }
    const double blendMs = median(blends);
    for (const char* name :
         {"DissolveTransition", "SwirlTransition", "RippleTransition", "PixelateTransition"}) {
        std::optional<Filter> filter = registry.create(QString::fromLatin1(name));
        std::optional<double> value;
        if (filter) {
            filter->setInput(QStringLiteral("Input"), from);
            filter->setInput(QStringLiteral("Target"), to);
            std::vector<double> frames;
            for (int progress = 0; progress <= 100; ++progress) {
                filter->setFloat(QStringLiteral("Progress"), progress);
                frames.push_back(timeMs([&] {
                    const QImage out = filter->output();
                    if (out.size() != from.size()) {
                        std::fprintf(stderr, "%s: wrong frame size\n", name);
                        std::exit(1);
                    }
                }));
            }
            value = median(frames);
        }
        const bool pass = value && *value <= kFrameBarMs;
        allPass = allPass && pass;
        printResult(name, value, blendMs, "33ms", pass);
        std::fflush(stdout);
    }
    return allPass ? 0 : 1;
}
