// Picture filters and slide transitions, beside OpenCV doing the same work on the same pixels.
//
// Figures (medians of interleaved runs): filters on a 4000 x 3000 photo-like picture, from QImage in
// to QImage out through the registry, each beside bare OpenCV calls doing the same work (bar: no slower
// than 1.5x); the bench checks that both give the same pixels. A filter that reaches a wide blur through
// a shrunken copy is set against the same shortcut in OpenCV, and its full-size algorithm is timed once
// beside it; "DissolveTransition", "SwirlTransition", "RippleTransition" and "PixelateTransition" at
// 1920 x 1080, one frame for each Progress 0..100, beside cv::addWeighted of the same two pictures
// (bar: a frame within 33 ms, for 30 frames a second). Then, for every filter that takes a shortcut,
// its PSNR against its own full-size algorithm at default settings (bar: at least 45 dB).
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

double defaultOf(const FilterDescription* d, const QString& param, double fallback) {
    const int at = d ? d->indexOf(param) : -1;
    return at < 0 ? fallback : d->params[at].defaultValue.toDouble();
}

// Blur sizes in the filters are given for a 300-pixel picture and grow with it.
double sizeScale(const cv::Mat& m) {
    return std::max(1.0, std::min(m.cols, m.rows) / 300.0);
}

// The filters' shortcut for a wide Gaussian blur, in bare OpenCV: blur a copy shrunk to 1.5 pixels
// per sigma of 6 and scale it back up.
void shrunkGaussian(const cv::Mat& src, cv::Mat& dst, double sigma) {
    constexpr double kDirect = 6.0;
    if (sigma <= kDirect) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
        return;
    }
    const double factor = sigma / (kDirect / 1.5);
    const cv::Size small(std::max(1, static_cast<int>(std::lround(src.cols / factor))),
                         std::max(1, static_cast<int>(std::lround(src.rows / factor))));
    cv::Mat shrunk;
    cv::resize(src, shrunk, small, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(shrunk, shrunk, cv::Size(0, 0), kDirect / 1.5, kDirect / 1.5, cv::BORDER_REFLECT);
    cv::resize(shrunk, dst, src.size(), 0, 0, cv::INTER_LINEAR);
}

// Hue turned about the grey axis with luminance weights, as "HueAdjust" does: the same matrix, laid out
// for blue, green, red, alpha in memory.
cv::Matx<float, 4, 4> hueMatrix(double hue) {
    const double c = std::cos(hue * CV_PI);
    const double s = std::sin(hue * CV_PI);
    const double rgb[3][3] = {
        {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
        {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
        {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072}};
    const int order[3] = {2, 1, 0};
    cv::Matx<float, 4, 4> m = cv::Matx<float, 4, 4>::zeros();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            m(order[row], order[col]) = static_cast<float>(rgb[row][col]);
        }
    }
    m(3, 3) = 1.0F;
    return m;
}

// The grey relief of "Emboss": a slope towards the light on the grey picture, around middle grey.
void greyEmboss(const cv::Mat& src, cv::Mat& dst, double amount, double degrees) {
    const double angle = degrees * CV_PI / 180.0;
    const auto dx = static_cast<float>(std::cos(angle) * amount);
    const auto dy = static_cast<float>(-std::sin(angle) * amount);
    const cv::Mat kernel =
        (cv::Mat_<float>(3, 3) << -dx - dy, -2 * dy, dx - dy, -2 * dx, 0, 2 * dx, -dx + dy, 2 * dy, dx + dy);
    cv::Mat gray;
    cv::cvtColor(src, gray, cv::COLOR_BGRA2GRAY);
    cv::Mat relief;
    cv::filter2D(gray, relief, CV_8U, kernel, cv::Point(-1, -1), 128.0, cv::BORDER_REPLICATE);
    cv::cvtColor(relief, dst, cv::COLOR_GRAY2BGRA);
}

// Screen blend of the light over the picture, as "Glow" and "Bloom" finish.
void screen(const cv::Mat& src, const cv::Mat& light, double amount, cv::Mat& dst) {
    cv::Mat scaled;
    light.convertTo(scaled, CV_8U, amount);
    cv::Mat darkSrc;
    cv::Mat darkLight;
    cv::bitwise_not(src, darkSrc);
    cv::bitwise_not(scaled, darkLight);
    cv::multiply(darkSrc, darkLight, dst, 1.0 / 255.0);
    cv::bitwise_not(dst, dst);
    const int pair[] = {3, 3};
    cv::mixChannels(&src, 1, &dst, 1, pair, 1);
}

using Blur = std::function<void(const cv::Mat& src, cv::Mat& dst, double sigma)>;

struct FilterCase {
    const char* name;
    // Parameters to set before running (for a default that would do nothing).
    std::vector<std::pair<QString, double>> settings;
    // Bare OpenCV doing the same work, given the filter's description for its defaults and the blur
    // to use: the filter's shortcut for the timed run, the full-size one for the exact algorithm.
    std::function<void(const cv::Mat& src, cv::Mat& dst, const FilterDescription*, const Blur&)> reference;
    bool shortcut = false; // the filter reaches its result through a shrunken copy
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

// Peak signal to noise ratio of b against a over the colour channels, in dB.
double psnr(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat ca;
    cv::Mat cb;
    cv::cvtColor(a, ca, cv::COLOR_BGRA2BGR);
    cv::cvtColor(b, cb, cv::COLOR_BGRA2BGR);
    return cv::PSNR(ca, cb);
}

// The largest difference of any colour channel of any pixel.
double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat ca;
    cv::Mat cb;
    cv::cvtColor(a, ca, cv::COLOR_BGRA2BGR);
    cv::cvtColor(b, cb, cv::COLOR_BGRA2BGR);
    return cv::norm(ca, cb, cv::NORM_INF);
}

std::optional<Filter> prepared(const QString& name, const QImage& input, const QImage& target,
                               const std::vector<std::pair<QString, double>>& settings) {
    std::optional<Filter> filter = FilterRegistry::instance().create(name);
    if (filter) {
        filter->setInput(QStringLiteral("Input"), input);
        filter->setInput(QStringLiteral("Target"), target);
        for (const auto& [param, value] : settings) {
            filter->setFloat(param, value);
        }
    }
    return filter;
}

void printPsnr(const char* name, std::optional<double> db, bool& allPass) {
    const bool pass = db && *db >= 45.0;
    allPass = allPass && pass;
    if (db) {
        std::printf("RESULT filters.%s.psnr value=%.2fdB reference=full-size ratio=- bar=45dB %s\n", name,
                    *db, pass ? "PASS" : "FAIL");
    } else {
        std::printf("RESULT filters.%s.psnr value=missing reference=full-size ratio=- bar=45dB FAIL\n", name);
    }
    std::fflush(stdout);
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

    const Blur fullGaussian = [](const cv::Mat& src, cv::Mat& dst, double sigma) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
    };
    constexpr double kHue = 0.25; // a quarter of a half turn: 45 degrees
    const std::vector<FilterCase> filters = {
        {"GaussianBlur",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur& blur) {
             blur(src, dst, defaultOf(d, QStringLiteral("Radius"), 2.0) * sizeScale(src));
         },
         true},
        {"UnsharpMask",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur& blur) {
             cv::Mat blurred;
             blur(src, blurred, defaultOf(d, QStringLiteral("Radius"), 2.0) * sizeScale(src));
             const double amount = defaultOf(d, QStringLiteral("Amount"), 1.0);
             cv::addWeighted(src, 1.0 + amount, blurred, -amount, 0.0, dst);
         },
         true},
        {"Glow",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur& blur) {
             cv::Mat light;
             blur(src, light, defaultOf(d, QStringLiteral("Radius"), 6.0) * sizeScale(src));
             screen(src, light, defaultOf(d, QStringLiteral("Amount"), 0.6), dst);
         },
         true},
        {"Bloom",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur& blur) {
             const double level = defaultOf(d, QStringLiteral("Threshold"), 0.6) * 255.0;
             cv::Mat bright;
             cv::subtract(src, cv::Scalar(level, level, level, 0), bright);
             bright.convertTo(bright, CV_8U, 255.0 / std::max(1.0, 255.0 - level));
             blur(bright, bright, defaultOf(d, QStringLiteral("Radius"), 8.0) * sizeScale(src));
             screen(src, bright, defaultOf(d, QStringLiteral("Amount"), 0.8), dst);
         },
         true},
        {"MotionBlur",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur&) {
             // Level by default: a one-row box along the smear.
             const double length = defaultOf(d, QStringLiteral("Length"), 12.0);
             const int k = 2 * static_cast<int>(std::lround(length * sizeScale(src) / 2.0)) + 1;
             cv::blur(src, dst, cv::Size(k, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
         }},
        {"BoxBlur",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur&) {
             const double amount = defaultOf(d, QStringLiteral("BlurAmount"), 1.0);
             const int k = 2 * static_cast<int>(std::lround(amount * sizeScale(src))) + 1;
             cv::blur(src, dst, cv::Size(k, k));
         }},
        {"Contrast",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur&) {
             const double brightness = defaultOf(d, QStringLiteral("Brightness"), 0.0);
             const double factor = defaultOf(d, QStringLiteral("Contrast"), 1.5);
             src.convertTo(dst, CV_8U, factor, 255.0 * (0.5 - 0.5 * factor + brightness));
         }},
        {"HueAdjust",
         {{QStringLiteral("Hue"), kHue}},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription*, const Blur&) {
             cv::transform(src, dst, hueMatrix(kHue));
         }},
        {"Emboss",
         {},
         [](const cv::Mat& src, cv::Mat& dst, const FilterDescription* d, const Blur&) {
             greyEmboss(src, dst, defaultOf(d, QStringLiteral("Amount"), 1.0),
                        defaultOf(d, QStringLiteral("Angle"), 135.0));
         }},
    };

    std::vector<std::pair<const char*, std::optional<double>>> shortcutPsnr;
    for (const FilterCase& c : filters) {
        const QString name = QString::fromLatin1(c.name);
        std::optional<Filter> filter = prepared(name, big, QImage(), c.settings);
        const std::optional<FilterDescription> description = registry.describe(name);
        const FilterDescription* d = description ? &*description : nullptr;
        const Blur quickBlur = c.shortcut ? Blur(shrunkGaussian) : fullGaussian;
        std::vector<double> own;
        std::vector<double> plain;
        QImage out;
        cv::Mat expected;
        for (int round = 0; round < rounds; ++round) {
            if (filter) {
                own.push_back(timeMs([&] { out = filter->output(); }));
                if (out.size() != big.size()) {
                    std::fprintf(stderr, "%s: wrong output size\n", c.name);
                    return 1;
                }
            }
            // Into the same picture each time, as the filters reuse the memory of pictures released.
            plain.push_back(timeMs([&] { c.reference(bigMat, expected, d, quickBlur); }));
        }
        const double reference = median(plain);
        std::optional<double> value;
        if (filter) {
            value = median(own);
            // The reference must do the same work: the same pixels, give or take rounding.
            const double worst = largestDifference(matOf(out), expected);
            if (worst > 2) {
                std::printf("%s: the reference differs from the filter by up to %.0f levels\n", c.name,
                            worst);
                value.reset();
            }
        }
        const bool pass = value && *value <= kRatioBar * reference;
        allPass = allPass && pass;
        printResult(c.name, value, reference, "1.5x", pass);
        if (c.shortcut && filter) {
            // Beside it, once: the full-size algorithm the shortcut stands for, in OpenCV and in the filter.
            cv::Mat full;
            const double fullMs = timeMs([&] { c.reference(bigMat, full, d, fullGaussian); });
            QImage exact;
            {
                const FullSizeRendering noShortcuts;
                exact = filter->output();
            }
            std::printf("  %s at full size in OpenCV: %.1f ms (the filter's shortcut: %.2fx of it)\n", c.name,
                        fullMs, *value / fullMs);
            shortcutPsnr.emplace_back(c.name, psnr(matOf(exact), matOf(out)));
        }
        std::fflush(stdout);
    }

    {
        // A slanted smear: the filter's sliding mean along each line, beside cv::filter2D with an
        // anti-aliased line kernel of the same length and angle (OpenCV's way to smear along a line).
        constexpr double kAngle = 30.0;
        const QString name = QStringLiteral("MotionBlur");
        std::optional<Filter> filter = prepared(name, big, QImage(), {{QStringLiteral("Angle"), kAngle}});
        const std::optional<FilterDescription> description = registry.describe(name);
        const double length =
            defaultOf(description ? &*description : nullptr, QStringLiteral("Length"), 12.0);
        const int k = 2 * static_cast<int>(std::lround(length * sizeScale(bigMat) / 2.0)) + 1;
        cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
        const double half = (k - 1) / 2.0;
        const double angle = kAngle * CV_PI / 180.0;
        cv::line(kernel,
                 cv::Point(static_cast<int>(std::lround(half - std::cos(angle) * half)),
                           static_cast<int>(std::lround(half + std::sin(angle) * half))),
                 cv::Point(static_cast<int>(std::lround(half + std::cos(angle) * half)),
                           static_cast<int>(std::lround(half - std::sin(angle) * half))),
                 cv::Scalar(1.0), 1, cv::LINE_AA);
        kernel /= cv::sum(kernel)[0];
        std::vector<double> own;
        std::vector<double> plain;
        QImage out;
        cv::Mat expected;
        for (int round = 0; round < std::min(rounds, 3); ++round) {
            if (filter) {
                own.push_back(timeMs([&] { out = filter->output(); }));
            }
            plain.push_back(timeMs([&] {
                cv::filter2D(bigMat, expected, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            }));
        }
        std::optional<double> value;
        if (filter) {
            value = median(own);
        }
        const double reference = median(plain);
        const bool pass = value && *value <= kRatioBar * reference;
        allPass = allPass && pass;
        printResult("MotionBlur30", value, reference, "1.5x", pass);
        if (filter) {
            std::printf("  MotionBlur at 30 degrees beside the line kernel: %.2f dB\n",
                        psnr(expected, matOf(out)));
        }
        std::fflush(stdout);
    }

    const QImage from = photo(1920, 1080, 2);
    const QImage to = photo(1920, 1080, 3);
    for (const char* name :
         {"DissolveTransition", "SwirlTransition", "RippleTransition", "PixelateTransition"}) {
        std::optional<Filter> filter = registry.create(QString::fromLatin1(name));
        std::optional<double> value;
        std::vector<double> frames;
        std::vector<double> blends;
        for (int progress = 0; progress <= 100; ++progress) {
            if (filter) {
                filter->setInput(QStringLiteral("Input"), from);
                filter->setInput(QStringLiteral("Target"), to);
                filter->setFloat(QStringLiteral("Progress"), progress);
                frames.push_back(timeMs([&] {
                    const QImage out = filter->output();
                    if (out.size() != from.size()) {
                        std::fprintf(stderr, "%s: wrong frame size\n", name);
                        std::exit(1);
                    }
                }));
            }
            blends.push_back(timeMs([&] {
                cv::Mat dst;
                cv::addWeighted(matOf(from), 1.0 - progress / 100.0, matOf(to), progress / 100.0, 0.0, dst);
            }));
        }
        if (filter) {
            value = median(frames);
        }
        const bool pass = value && *value <= kFrameBarMs;
        allPass = allPass && pass;
        printResult(name, value, median(blends), "33ms", pass);
        std::fflush(stdout);
    }

    // Every filter that takes a shortcut, against itself at full size with its default settings;
    // transitions a third of the way, where every effect is strong.
    for (const auto& [name, db] : shortcutPsnr) {
        printPsnr(name, db, allPass);
    }
    const auto fullSizePsnr = [](const char* name, const QImage& input, const QImage& target,
                                 const std::vector<std::pair<QString, double>>& settings) {
        std::optional<Filter> filter = prepared(QString::fromLatin1(name), input, target, settings);
        std::optional<double> db;
        if (filter) {
            const QImage quick = filter->output();
            const FullSizeRendering noShortcuts;
            db = psnr(matOf(filter->output()), matOf(quick));
        }
        return db;
    };
    printPsnr("Sketch", fullSizePsnr("Sketch", big, QImage(), {}), allPass);
    for (const char* name :
         {"BlurTransition", "SwirlTransition", "BandedSwirlTransition", "RippleTransition", "WaveTransition",
          "CrumpleTransition", "RotateCrumpleTransition", "WaterTransition"}) {
        printPsnr(name, fullSizePsnr(name, from, to, {{QStringLiteral("Progress"), 35.0}}), allPass);
    }
    return allPass ? 0 : 1;
}
