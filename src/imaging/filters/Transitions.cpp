#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

// Slide transitions. Each takes "Input", "Target" and "Progress" (0 to 100) first, in that order, then
// its own settings. Progress 0 and 100 give the two pictures unchanged; in between, every frame is a
// blend, a mask or a resampling of the two, so that frame n and n+1 differ little.
namespace lumetra {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kProgress = 2; // position of "Progress" in every transition's parameters

// The frame between the two pictures; t runs from 0 (input) to 1 (target), both ends excluded.
using Frame = std::function<QImage(const QImage& input, const QImage& target, double t, const FilterValues&)>;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double smoothstep(double edge0, double edge1, double v) {
    const double x = clamp01((v - edge0) / (edge1 - edge0));
    return x * x * (3 - 2 * x);
}

// Rises from 0 to 1 at the middle and back: the strength of an effect that must vanish at both ends.
double envelope(double t) {
    return std::sin(kPi * t);
}

// Exact pictures at both ends, the frame in between; a target of another size is scaled to the input.
FilterRender transition(Frame frame) {
    return [frame = std::move(frame)](const QImage& input, const QImage& target, const FilterValues& values) {
        const double progress = values.number(kProgress);
        QImage to = target.isNull() ? input : target;
        if (to.size() != input.size() || to.format() != input.format()) {
            to = to.convertToFormat(input.format())
                     .scaled(input.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (progress <= 0 || input.isNull()) {
            return input.copy();
        }
        if (progress >= 100) {
            return to.copy();
        }
        return frame(input, to, progress / 100.0, values);
    };
}

QList<FilterParam> transitionParams(QList<FilterParam> extra = {}) {
    QList<FilterParam> params = {
        bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture shown at the start")),
        bitmapParam(QStringLiteral("Target"), QStringLiteral("The picture shown at the end")),
        floatParam(QStringLiteral("Progress"), QStringLiteral("How far the transition has gone"), 0, 100, 0),
    };
    params.append(extra);
    return params;
}

QImage blend(const QImage& a, const QImage& b, double t) {
    QImage out = blankLike(a);
    cv::Mat dst = matOf(out);
    cv::addWeighted(matOf(a), 1.0 - t, matOf(b), t, 0.0, dst);
    return out;
}

// Per pixel: a where the mask is 0, b where it is 255, linear in between.
QImage maskBlend(const QImage& a, const QImage& b, const cv::Mat& mask) {
    QImage out = blankLike(a);
    const cv::Mat ma = matOf(a);
    const cv::Mat mb = matOf(b);
    cv::Mat mo = matOf(out);
    for (int y = 0; y < mo.rows; ++y) {
        const uchar* pa = ma.ptr<uchar>(y);
        const uchar* pb = mb.ptr<uchar>(y);
        const uchar* pm = mask.ptr<uchar>(y);
        uchar* po = mo.ptr<uchar>(y);
        for (int x = 0; x < mo.cols; ++x, pa += 4, pb += 4, po += 4) {
            const int m = pm[x];
            if (m == 0) {
                std::memcpy(po, pa, 4);
            } else if (m == 255) {
                std::memcpy(po, pb, 4);
            } else {
                const int w = m + (m >> 7); // 0..256
                for (int c = 0; c < 4; ++c) {
                    po[c] = static_cast<uchar>(pa[c] + (((pb[c] - pa[c]) * w) >> 8));
                }
            }
        }
    }
    return out;
}

// Scratch memory kept per thread between frames: a slide show asks for frame after frame of the same
// size, and fresh buffers of this size cost more in page faults than the work done in them.
struct Scratch {
    cv::Mat map;
    cv::Mat blended;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The displacement worked out every step pixels, as cv::resize places its samples.
template <typename Displace>
cv::Mat displacementGrid(cv::Size size, int step, Displace& displace) {
    const int cw = std::max(1, (size.width + step - 1) / step);
    const int ch = std::max(1, (size.height + step - 1) / step);
    const double sx = static_cast<double>(size.width) / cw;
    const double sy = static_cast<double>(size.height) / ch;
    cv::Mat coarse(ch, cw, CV_32FC2);
    for (int j = 0; j < ch; ++j) {
        float* row = coarse.ptr<float>(j);
        const double y = (j + 0.5) * sy - 0.5;
        for (int i = 0; i < cw; ++i) {
            const double x = (i + 0.5) * sx - 0.5;
            double dx = 0;
            double dy = 0;
            displace(x, y, dx, dy);
            row[2 * static_cast<ptrdiff_t>(i)] = static_cast<float>(dx);
            row[2 * static_cast<ptrdiff_t>(i) + 1] = static_cast<float>(dy);
        }
    }
    return coarse;
}

// Whether interpolating the grid stays within a fraction of a pixel of the displacement itself, checked
// in the middle of every cell, where straight-line interpolation strays furthest.
template <typename Displace>
bool gridIsClose(const cv::Mat& coarse, cv::Size size, Displace& displace) {
    constexpr double kTolerance = 0.5; // pixels, at the worst spot of the worst cell
    const double sx = static_cast<double>(size.width) / coarse.cols;
    const double sy = static_cast<double>(size.height) / coarse.rows;
    for (int j = 0; j + 1 < coarse.rows; ++j) {
        const auto* top = coarse.ptr<cv::Vec2f>(j);
        const auto* below = coarse.ptr<cv::Vec2f>(j + 1);
        const double y = (j + 1) * sy - 0.5;
        for (int i = 0; i + 1 < coarse.cols; ++i) {
            const cv::Vec2f mean = (top[i] + top[i + 1] + below[i] + below[i + 1]) * 0.25F;
            double dx = 0;
            double dy = 0;
            displace((i + 1) * sx - 0.5, y, dx, dy);
            if (std::abs(dx - mean[0]) > kTolerance || std::abs(dy - mean[1]) > kTolerance) {
                return false;
            }
        }
    }
    return true;
}

// A sampling map for cv::remap from a displacement that varies smoothly across the picture: the
// displacement is worked out on a grid and interpolated, which keeps the trigonometry off most pixels.
// The grid starts at every eighth pixel and halves until interpolation stays within half a pixel of
// the displacement in the middle of every cell, so strong, tight waves get the finer grid they need.
// displace(x, y, dx, dy) gets picture coordinates and returns where to sample, relative.
// The map lives in the thread's scratch memory until the next call.
template <typename Displace>
const cv::Mat& displacementMap(cv::Size size, Displace displace) {
    int step = filterShortcutsAllowed() ? 8 : 1;
    cv::Mat coarse = displacementGrid(size, step, displace);
    while (step > 1 && !gridIsClose(coarse, size, displace)) {
        step /= 2;
        coarse = displacementGrid(size, step, displace);
    }
    cv::Mat& map = scratch().map;
    cv::resize(coarse, map, size, 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < map.rows; ++y) {
        float* row = map.ptr<float>(y);
        const auto fy = static_cast<float>(y);
        for (int x = 0; x < map.cols; ++x) {
            row[2 * static_cast<ptrdiff_t>(x)] += static_cast<float>(x);
            row[2 * static_cast<ptrdiff_t>(x) + 1] += fy;
        }
    }
    return map;
}

QImage remapped(const cv::Mat& source, const cv::Mat& map, int border = cv::BORDER_REFLECT101) {
    QImage out(source.cols, source.rows, QImage::Format_ARGB32_Premultiplied);
    cv::Mat dst = matOf(out);
    cv::remap(source, dst, map, cv::Mat(), cv::INTER_LINEAR, border);
    return out;
}

// Both pictures resampled through the same map and cross-faded; resampling is linear, so the blend
// is resampled once.
template <typename Displace>
QImage distortedBlend(const QImage& input, const QImage& target, double mix, Displace displace) {
    cv::Mat& blended = scratch().blended;
    cv::addWeighted(matOf(input), 1.0 - mix, matOf(target), mix, 0.0, blended);
    const cv::Mat& map = displacementMap(cv::Size(input.width(), input.height()), displace);
    return remapped(blended, map);
}

// A fixed field of smooth bumps in -1..1, two octaves, the same for every run; used for crumpling.
cv::Mat crumpleField(cv::Size size, int seed) {
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat sum(size, CV_32FC2, cv::Scalar(0, 0));
    const int cells[] = {5, 17};
    const float weights[] = {0.7f, 0.3f};
    for (int octave = 0; octave < 2; ++octave) {
        cv::Mat grid(cells[octave], cells[octave], CV_32FC2);
        rng.fill(grid, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::Mat up;
        cv::resize(grid, up, size, 0, 0, cv::INTER_CUBIC);
        cv::scaleAdd(up, weights[octave], sum, sum);
    }
    return sum;
}

// Samples a field made for a coarse grid at picture coordinates, straight-line between its cells so that
// the creases stay smooth at any size.
struct FieldSampler {
    const cv::Mat& field;
    double sx;
    double sy;
    cv::Vec2f at(double x, double y) const {
        const double u = std::clamp(x * sx - 0.5, 0.0, field.cols - 1.0);
        const double v = std::clamp(y * sy - 0.5, 0.0, field.rows - 1.0);
        const int i = std::min(static_cast<int>(u), std::max(0, field.cols - 2));
        const int j = std::min(static_cast<int>(v), std::max(0, field.rows - 2));
        const int i1 = std::min(i + 1, field.cols - 1);
        const int j1 = std::min(j + 1, field.rows - 1);
        const auto fu = static_cast<float>(u - i);
        const auto fv = static_cast<float>(v - j);
        const cv::Vec2f top = field.at<cv::Vec2f>(j, i) * (1 - fu) + field.at<cv::Vec2f>(j, i1) * fu;
        const cv::Vec2f bottom = field.at<cv::Vec2f>(j1, i) * (1 - fu) + field.at<cv::Vec2f>(j1, i1) * fu;
        return top * (1 - fv) + bottom * fv;
    }
};

// A wavy line for edges: a few sines with fixed phases, in -1..1.
double wobble(double u, double seed) {
    return (std::sin(u * 11.0 + seed) * 0.5 + std::sin(u * 23.0 + seed * 2.3) * 0.3 +
            std::sin(u * 47.0 + seed * 4.1) * 0.2);
}

double halfDiagonal(const QImage& image) {
    return 0.5 * std::hypot(image.width(), image.height());
}

QPointF centreOf(const QImage& image) {
    return QPointF((image.width() - 1) / 2.0, (image.height() - 1) / 2.0);
}

// ----- the transitions -----

QImage fade(const QImage& input, const QImage& target, double t, const FilterValues&) {
    return blend(input, target, t);
}

QImage dissolve(const QImage& input, const QImage& target, double t, const FilterValues&) {
    // Every pixel switches at its own moment, drawn from a fixed hash of its position; a short ramp
    // keeps the switch from being a hard step. Moments are in 1/65536ths, weights in 1/256ths.
    constexpr double kRamp = 0.08;
    const auto front = static_cast<int64_t>(t * (1 + kRamp) * 65536);
    const auto perStep = static_cast<int64_t>(256.0 / kRamp * 256);
    QImage out = blankLike(input);
    const cv::Mat mi = matOf(input);
    const cv::Mat mt = matOf(target);
    cv::Mat mo = matOf(out);
    for (int y = 0; y < mo.rows; ++y) {
        const uchar* pi = mi.ptr<uchar>(y);
        const uchar* pt = mt.ptr<uchar>(y);
        uchar* po = mo.ptr<uchar>(y);
        const uint32_t rowSeed = static_cast<uint32_t>(y) * 0x85EBCA77u;
        for (int x = 0; x < mo.cols; ++x, pi += 4, pt += 4, po += 4) {
            uint32_t h = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ rowSeed;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            const int64_t w = std::clamp<int64_t>(((front - (h & 0xFFFF)) * perStep) >> 16, 0, 256);
            if (w == 0) {
                std::memcpy(po, pi, 4);
            } else if (w == 256) {
                std::memcpy(po, pt, 4);
            } else {
                const int wt = static_cast<int>(w);
                for (int c = 0; c < 4; ++c) {
                    po[c] = static_cast<uchar>(pi[c] + (((pt[c] - pi[c]) * wt) >> 8));
                }
            }
        }
    }
    return out;
}

QImage blindTransition(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Horizontal slats, each closing from its top edge onto the target.
    const int slats = std::max(1, static_cast<int>(std::lround(values.number(3))));
    const double slat = static_cast<double>(input.height()) / slats;
    cv::Mat mask(input.height(), input.width(), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y) {
        const double within = y - std::floor(y / slat) * slat;
        const double cover = clamp01(t * slat - within);
        mask.row(y).setTo(cv::Scalar(std::lround(cover * 255)));
    }
    return maskBlend(input, target, mask);
}

QImage lineTransition(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Thin horizontal lines, wiped in turn from the left and from the right.
    const int lines = std::max(1, static_cast<int>(std::lround(values.number(3))));
    const double line = std::max(1.0, static_cast<double>(input.height()) / lines);
    const double reach = t * input.width();
    cv::Mat mask(input.height(), input.width(), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y) {
        const bool fromLeft = static_cast<int>(y / line) % 2 == 0;
        uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x) {
            const double edge = fromLeft ? reach - x : reach - (mask.cols - 1 - x);
            row[x] = static_cast<uchar>(std::lround(255 * clamp01(edge)));
        }
    }
    return maskBlend(input, target, mask);
}

QImage swipe(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // A wide soft edge sweeping across at a slant.
    const double feather = std::clamp(values.number(3) / 100.0, 0.01, 1.0);
    const double front = t * (1 + feather);
    const double w = std::max(1, input.width() - 1);
    const double h = std::max(1, input.height() - 1);
    cv::Mat mask(input.height(), input.width(), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y) {
        uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x) {
            const double u = 0.8 * x / w + 0.2 * y / h;
            row[x] = static_cast<uchar>(std::lround(255 * clamp01((front - u) / feather)));
        }
    }
    return maskBlend(input, target, mask);
}

QImage circle(const QImage& input, const QImage& target, double t, const FilterValues&) {
    // The target inside a circle growing from the centre until it covers the corners.
    cv::Mat mask(input.height(), input.width(), CV_8UC1, cv::Scalar(0));
    const QPointF c = centreOf(input);
    const double radius = t * (halfDiagonal(input) + 2);
    constexpr int kShift = 4; // sub-pixel centre and radius
    cv::circle(mask, cv::Point(static_cast<int>(c.x() * 16), static_cast<int>(c.y() * 16)),
               static_cast<int>(radius * 16), cv::Scalar(255), cv::FILLED, cv::LINE_AA, kShift);
    return maskBlend(input, target, mask);
}

QImage shape(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // A turning star growing from the centre until its inner corners pass the picture's corners.
    const int points = std::clamp(static_cast<int>(std::lround(values.number(3))), 3, 12);
    constexpr double kInner = 0.5;
    const double outer = t * (halfDiagonal(input) + 2) / kInner;
    const QPointF c = centreOf(input);
    const double turn = t * kPi / points;
    std::vector<cv::Point> star;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = turn - kPi / 2 + i * kPi / points;
        const double r = (i % 2 ? kInner : 1.0) * outer * 16;
        star.emplace_back(static_cast<int>(c.x() * 16 + r * std::cos(a)),
                          static_cast<int>(c.y() * 16 + r * std::sin(a)));
    }
    cv::Mat mask(input.height(), input.width(), CV_8UC1, cv::Scalar(0));
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(255), cv::LINE_AA, 4);
    return maskBlend(input, target, mask);
}

// Fills mask with a front per column running down the picture: 255 above, 0 below, a soft edge of
// about two pixels. frontOf(u) gives the front's height (0 top, 1 bottom) for u = x / width.
template <typename Front>
std::vector<double> columnFronts(int width, int height, Front frontOf) {
    std::vector<double> fronts(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        fronts[static_cast<size_t>(x)] = frontOf((x + 0.5) / width) * height;
    }
    return fronts;
}

QImage blood(const QImage& input, const QImage& target, double t, const FilterValues&) {
    // The target runs down from the top in uneven drips, led by a dark red edge.
    constexpr double kDrip = 0.45; // how far the longest drip runs ahead of the shortest
    const double band = std::max(2.0, input.height() * 0.06);
    const std::vector<double> fronts = columnFronts(input.width(), input.height(), [&](double u) {
        const double lag = kDrip * (0.5 + 0.5 * wobble(u, 1.7)); // 0..kDrip
        return t * (1 + kDrip) + (band / input.height()) * t - lag;
    });
    QImage out = blankLike(input);
    const cv::Mat mi = matOf(input);
    const cv::Mat mt = matOf(target);
    cv::Mat mo = matOf(out);
    const int red[4] = {10, 10, 120, 255}; // B G R A
    for (int y = 0; y < mo.rows; ++y) {
        const uchar* pi = mi.ptr<uchar>(y);
        const uchar* pt = mt.ptr<uchar>(y);
        uchar* po = mo.ptr<uchar>(y);
        for (int x = 0; x < mo.cols; ++x, pi += 4, pt += 4, po += 4) {
            const double d = fronts[static_cast<size_t>(x)] - y; // > 0: reached
            if (d <= -1) {
                std::memcpy(po, pi, 4);
            } else if (d >= band + 1) {
                std::memcpy(po, pt, 4);
            } else {
                // In the edge: red fading in from the input over one pixel, then giving way to the target.
                const double reached = clamp01(d + 1);
                const double shown = clamp01(d / band);
                const int wr = static_cast<int>(256 * reached * (1 - shown) * 0.85);
                const int wt = static_cast<int>(256 * shown);
                const int wi = 256 - wr - wt;
                for (int c = 0; c < 4; ++c) {
                    po[c] = static_cast<uchar>((pi[c] * wi + pt[c] * wt + red[c] * wr) >> 8);
                }
            }
        }
    }
    return out;
}

QImage blurTransition(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Blur in, cross-fade while blurred, blur out.
    const double mix = smoothstep(0.2, 0.8, t);
    QImage blended = blend(input, target, mix);
    const double scale = std::max(1.0, std::min(input.width(), input.height()) / 300.0);
    const double sigma = values.number(3) * scale * envelope(t);
    if (sigma < 0.3) {
        return blended;
    }
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    wideGaussian(matOf(blended), dst, sigma);
    return out;
}

QImage bright(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Both pictures burn out towards white; the swap happens while it is brightest.
    const double mix = smoothstep(0.3, 0.7, t);
    QImage blended = blend(input, target, mix);
    const double e = envelope(t) * envelope(t) * values.number(3) / 100.0;
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    matOf(blended).convertTo(dst, CV_8U, 1.0 + 3.0 * e, 200.0 * e);
    return out;
}

QImage saturate(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Colours grow vivid while the pictures cross-fade, then settle.
    const double mix = smoothstep(0.2, 0.8, t);
    const int gain = static_cast<int>(256 * (1 + values.number(3) / 100.0 * envelope(t)));
    const int wt = static_cast<int>(std::lround(256 * mix));
    const int wi = 256 - wt;
    QImage out = blankLike(input);
    const cv::Mat mi = matOf(input);
    const cv::Mat mt = matOf(target);
    cv::Mat mo = matOf(out);
    for (int y = 0; y < mo.rows; ++y) {
        const uchar* pi = mi.ptr<uchar>(y);
        const uchar* pt = mt.ptr<uchar>(y);
        uchar* po = mo.ptr<uchar>(y);
        for (int x = 0; x < mo.cols; ++x, pi += 4, pt += 4, po += 4) {
            int c[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = (pi[k] * wi + pt[k] * wt + 128) >> 8;
            }
            const int luma = (c[0] * 29 + c[1] * 150 + c[2] * 77) >> 8;
            for (int k = 0; k < 3; ++k) {
                po[k] = static_cast<uchar>(std::clamp(luma + (((c[k] - luma) * gain) >> 8), 0, c[3]));
            }
            po[3] = static_cast<uchar>(c[3]);
        }
    }
    return out;
}

QImage pixelate(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Blocks grow, the pictures swap behind them, and the blocks shrink again.
    const double mix = smoothstep(0.25, 0.75, t);
    QImage blended = blend(input, target, mix);
    const double scale = std::max(1.0, std::min(input.width(), input.height()) / 300.0);
    const double block = 1.0 + (values.number(3) * scale - 1.0) * envelope(t);
    const cv::Size smallSize(std::max(1, static_cast<int>(std::lround(input.width() / block))),
                             std::max(1, static_cast<int>(std::lround(input.height() / block))));
    if (smallSize.width >= input.width() && smallSize.height >= input.height()) {
        return blended;
    }
    cv::Mat small;
    cv::resize(matOf(blended), small, smallSize, 0, 0, cv::INTER_AREA);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::resize(small, dst, dst.size(), 0, 0, cv::INTER_NEAREST);
    return out;
}

QImage slide(const QImage& input, const QImage& target, double t, const FilterValues&) {
    // The target pushes the input out to the left.
    const int w = input.width();
    const int shift = static_cast<int>(std::lround(smoothstep(0, 1, t) * w));
    QImage out = blankLike(input);
    const cv::Mat mi = matOf(input);
    const cv::Mat mt = matOf(target);
    cv::Mat mo = matOf(out);
    for (int y = 0; y < mo.rows; ++y) {
        uchar* po = mo.ptr<uchar>(y);
        std::memcpy(po, mi.ptr<uchar>(y) + 4 * static_cast<ptrdiff_t>(shift),
                    4 * static_cast<size_t>(w - shift));
        std::memcpy(po + 4 * static_cast<ptrdiff_t>(w - shift), mt.ptr<uchar>(y),
                    4 * static_cast<size_t>(shift));
    }
    return out;
}

QImage drop(const QImage& input, const QImage& target, double t, const FilterValues&) {
    // The input falls away under gravity, uncovering the target, which brightens from the shadow.
    const int h = input.height();
    const int fall = std::min(h, static_cast<int>(std::lround(t * t * h)));
    QImage out = blankLike(input);
    cv::Mat mo = matOf(out);
    const double light = 0.6 + 0.4 * t;
    cv::multiply(matOf(target), cv::Scalar(light, light, light, 1.0), mo);
    if (fall < h) {
        matOf(input).rowRange(0, h - fall).copyTo(mo.rowRange(fall, h));
    }
    return out;
}

QImage magnify(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // A lens opens in the middle showing the target enlarged; as it widens the enlargement eases to none.
    const double zoom = 1.0 + (values.number(3) - 1.0) * (1.0 - t);
    const QPointF c = centreOf(input);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << zoom, 0, c.x() * (1 - zoom), 0, zoom, c.y() * (1 - zoom));
    QImage lensView = blankLike(input);
    cv::Mat lens = matOf(lensView);
    cv::warpAffine(matOf(target), lens, m, lens.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
    const double radius = t * (halfDiagonal(input) + 4);
    const cv::Point centre(static_cast<int>(c.x() * 16), static_cast<int>(c.y() * 16));
    cv::Mat mask(input.height(), input.width(), CV_8UC1, cv::Scalar(0));
    cv::circle(mask, centre, static_cast<int>(radius * 16), cv::Scalar(255), cv::FILLED, cv::LINE_AA, 4);
    QImage out = maskBlend(input, lensView, mask);
    cv::Mat dst = matOf(out);
    const int rim = std::max(1, std::min(input.width(), input.height()) / 150);
    cv::circle(dst, centre, static_cast<int>(radius * 16), cv::Scalar(40, 40, 40, 255), rim, cv::LINE_AA, 4);
    return out;
}

QImage wiggle(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // The picture shakes, turning a little to and fro, while the two cross-fade.
    const double e = envelope(t);
    const double reach = values.number(3) / 100.0 * std::min(input.width(), input.height()) * e;
    const double dx = reach * std::sin(t * 2 * kPi * 5);
    const double dy = reach * 0.5 * std::sin(t * 2 * kPi * 7 + 1.0);
    const double angle = 4.0 * e * std::sin(t * 2 * kPi * 4);
    const QPointF c = centreOf(input);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(c.x()), static_cast<float>(c.y())),
                                        angle, 1.0);
    m.at<double>(0, 2) += dx;
    m.at<double>(1, 2) += dy;
    const QImage blended = blend(input, target, smoothstep(0.1, 0.9, t));
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::warpAffine(matOf(blended), dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
    return out;
}

// How far the point (px, py), relative to a centre, moves when turned about it by a radians.
void turnOffset(double px, double py, double a, double& dx, double& dy) {
    const double cs = std::cos(a);
    const double sn = std::sin(a);
    dx = px * cs - py * sn - px;
    dy = px * sn + py * cs - py;
}

QImage swirl(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // A whirl around the centre, strongest in the middle of the transition.
    const QPointF c = centreOf(input);
    const double radius = std::max(1.0, halfDiagonal(input));
    const double turn = values.number(3) * kPi / 180.0 * envelope(t);
    return distortedBlend(input, target, smoothstep(0.15, 0.85, t),
                          [&](double x, double y, double& dx, double& dy) {
                              const double px = x - c.x();
                              const double py = y - c.y();
                              const double r = std::hypot(px, py) / radius;
                              if (r >= 1) {
                                  return;
                              }
                              const double a = turn * (1 - r) * (1 - r);
                              turnOffset(px, py, a, dx, dy);
                          });
}

QImage bandedSwirl(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Rings around the centre turning in opposite directions by turns.
    const QPointF c = centreOf(input);
    const double radius = std::max(1.0, halfDiagonal(input));
    const double bands = std::max(1.0, values.number(3));
    const double turn = 30.0 * kPi / 180.0 * envelope(t);
    return distortedBlend(input, target, smoothstep(0.15, 0.85, t),
                          [&](double x, double y, double& dx, double& dy) {
                              const double px = x - c.x();
                              const double py = y - c.y();
                              const double r = std::hypot(px, py) / radius;
                              const double a = turn * std::sin(r * bands * kPi) * (1 - 0.5 * r);
                              turnOffset(px, py, a, dx, dy);
                          });
}

QImage ripple(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Rings spreading from the centre like a stone dropped in a pond.
    const QPointF c = centreOf(input);
    const double side = std::max(1, std::min(input.width(), input.height()));
    const double wavelength = std::max(4.0, side / std::max(1.0, values.number(3)));
    const double amplitude = 0.02 * side * envelope(t);
    const double phase = t * 6 * kPi;
    return distortedBlend(input, target, t, [&](double x, double y, double& dx, double& dy) {
        const double px = x - c.x();
        const double py = y - c.y();
        const double r = std::hypot(px, py);
        if (r < 1e-6) {
            return;
        }
        // The waves calm towards the centre, where they would otherwise tear the picture around a
        // point that moves every way at once.
        const double d =
            amplitude * std::sin(2 * kPi * r / wavelength - phase) * smoothstep(0, wavelength, r);
        dx = px / r * d;
        dy = py / r * d;
    });
}

QImage wave(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // Rows sway sideways in a travelling wave.
    const double side = std::max(1, std::min(input.width(), input.height()));
    const double wavelength = std::max(4.0, input.height() / std::max(1.0, values.number(3)));
    const double amplitude = 0.05 * side * envelope(t);
    const double phase = t * 4 * kPi;
    return distortedBlend(input, target, t, [&](double x, double y, double& dx, double&) {
        dx = amplitude * std::sin(2 * kPi * y / wavelength + phase) *
             (0.75 + 0.25 * std::sin(2 * kPi * x / (wavelength * 3)));
    });
}

QImage crumple(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // The picture creases like paper being crumpled, then smooths out as the other one.
    const cv::Size grid(std::max(1, input.width() / 4), std::max(1, input.height() / 4));
    const cv::Mat field = crumpleField(grid, 7);
    const FieldSampler sample{field, static_cast<double>(grid.width) / input.width(),
                              static_cast<double>(grid.height) / input.height()};
    const double amplitude = values.number(3) / 100.0 * std::min(input.width(), input.height()) * envelope(t);
    return distortedBlend(input, target, smoothstep(0.2, 0.8, t),
                          [&](double x, double y, double& dx, double& dy) {
                              const cv::Vec2f v = sample.at(x, y);
                              dx = amplitude * v[0];
                              dy = amplitude * v[1];
                          });
}

QImage rotateCrumple(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // The input crumples, spins and shrinks away to nothing over the target.
    const cv::Size grid(std::max(1, input.width() / 4), std::max(1, input.height() / 4));
    const cv::Mat field = crumpleField(grid, 11);
    const FieldSampler sample{field, static_cast<double>(grid.width) / input.width(),
                              static_cast<double>(grid.height) / input.height()};
    const double side = std::min(input.width(), input.height());
    const double amplitude = values.number(3) / 100.0 * side * std::sin(kPi * std::min(1.0, 2 * t));
    const double keep = std::max(1e-3, 1 - t); // the input's remaining size
    const double angle = t * kPi;
    const double cs = std::cos(angle);
    const double sn = std::sin(angle);
    const QPointF c = centreOf(input);
    const cv::Mat& map = displacementMap(cv::Size(input.width(), input.height()),
                                         [&](double x, double y, double& dx, double& dy) {
                                             const double px = (x - c.x()) / keep;
                                             const double py = (y - c.y()) / keep;
                                             const double sx = c.x() + px * cs + py * sn;
                                             const double sy = c.y() - px * sn + py * cs;
                                             const cv::Vec2f v = sample.at(sx, sy);
                                             dx = sx + amplitude * v[0] - x;
                                             dy = sy + amplitude * v[1] - y;
                                         });
    QImage out = target.copy();
    cv::Mat dst = matOf(out);
    cv::remap(matOf(input), dst, map, cv::Mat(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return out;
}

QImage water(const QImage& input, const QImage& target, double t, const FilterValues& values) {
    // The target rises from below like water filling a glass, its surface rippling, the picture
    // under it wavering.
    const double side = std::max(1, std::min(input.width(), input.height()));
    const double amplitude = values.number(3) / 100.0 * side * envelope(t);
    const double phase = t * 8 * kPi;
    const double wavelength = std::max(4.0, side / 6);
    const cv::Mat& map = displacementMap(
        cv::Size(input.width(), input.height()), [&](double x, double y, double& dx, double& dy) {
            dx = amplitude * std::sin(2 * kPi * y / wavelength + phase);
            dy = amplitude * 0.6 * std::sin(2 * kPi * x / (wavelength * 1.7) - phase * 0.7);
        });
    const QImage under = remapped(matOf(target), map);
    constexpr double kSwell = 0.08; // height of the surface's waves, as a share of the picture
    const std::vector<double> levels = columnFronts(input.width(), input.height(), [&](double u) {
        return 1 - t * (1 + 2 * kSwell) + kSwell + kSwell * envelope(t) * wobble(u + t, 0.4);
    });
    cv::Mat mask(input.height(), input.width(), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y) {
        uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x) {
            row[x] = static_cast<uchar>(
                std::lround(255 * clamp01((y - levels[static_cast<size_t>(x)]) / 2 + 0.5)));
        }
    }
    return maskBlend(input, under, mask);
}

struct Entry {
    const char* name;
    const char* description;
    QList<FilterParam> extra;
    Frame frame;
};

} // namespace

void registerTransitions(FilterRegistry& registry) {
    const auto param = [](const char* name, const char* description, double lo, double hi, double def) {
        return floatParam(QString::fromLatin1(name), QString::fromLatin1(description), lo, hi, def);
    };
    const Entry entries[] = {
        {"BandedSwirlTransition",
         "Rings around the centre twist in alternate directions between the pictures",
         {param("Bands", "Number of rings", 1, 20, 6)},
         bandedSwirl},
        {"BlindTransition",
         "Venetian blind slats close over the first picture onto the second",
         {param("Blinds", "Number of slats", 1, 100, 12)},
         blindTransition},
        {"BloodTransition",
         "The second picture runs down from the top in dripping streaks with a red edge",
         {},
         blood},
        {"BlurTransition",
         "Blurs the first picture away and the second into focus",
         {param("Blur", "Strongest blur radius", 1, 50, 12)},
         blurTransition},
        {"BrightTransition",
         "Burns out to a bright flash and comes back as the second picture",
         {param("Brightness", "Strength of the flash", 10, 100, 100)},
         bright},
        {"CircleTransition", "The second picture appears in a circle growing from the centre", {}, circle},
        {"CrumpleTransition",
         "Crumples the first picture like paper and smooths it out as the second",
         {param("Crumple", "Depth of the creases, in percent of the picture", 0, 20, 5)},
         crumple},
        {"DissolveTransition",
         "The second picture replaces the first pixel by pixel at random",
         {},
         dissolve},
        {"DropTransition", "The first picture falls away and uncovers the second", {}, drop},
        {"FadeTransition", "Cross-fades from the first picture to the second", {}, fade},
        {"LineTransition",
         "Thin lines wipe in the second picture from alternate sides",
         {param("Lines", "Number of lines", 2, 200, 40)},
         lineTransition},
        {"MagnifyTransition",
         "A widening lens shows the second picture enlarged",
         {param("Magnification", "Enlargement when the lens opens", 1, 4, 2)},
         magnify},
        {"PixelateTransition",
         "Breaks the first picture into blocks and rebuilds it as the second",
         {param("Block", "Largest block size", 2, 100, 24)},
         pixelate},
        {"RippleTransition",
         "Rings spread from the centre like ripples on a pond while the pictures blend",
         {param("Rings", "Number of rings across the picture", 1, 30, 8)},
         ripple},
        {"RotateCrumpleTransition",
         "The first picture crumples, spins and shrinks away over the second",
         {param("Crumple", "Depth of the creases, in percent of the picture", 0, 20, 4)},
         rotateCrumple},
        {"SaturateTransition",
         "Colours grow vivid while the pictures blend, then settle",
         {param("Saturation", "Extra saturation at the middle, in percent", 0, 300, 150)},
         saturate},
        {"ShapeTransition",
         "The second picture appears in a turning star growing from the centre",
         {param("Points", "Points of the star", 3, 12, 5)},
         shape},
        {"SlideTransition",
         "The second picture slides in from the right and pushes the first out",
         {},
         slide},
        {"SwipeTransition",
         "A soft slanted edge sweeps the second picture across the first",
         {param("Softness", "Width of the edge, in percent of the picture", 1, 100, 30)},
         swipe},
        {"SwirlTransition",
         "Whirls the first picture round the centre and unwinds it as the second",
         {param("Angle", "Strongest turn at the centre, in degrees", 0, 1080, 180)},
         swirl},
        {"WaterTransition",
         "The second picture rises from below like water, wavering under its surface",
         {param("Waves", "Strength of the waves, in percent of the picture", 0, 10, 2)},
         water},
        {"WaveTransition",
         "Rows sway in a travelling wave while the pictures blend",
         {param("Waves", "Number of waves down the picture", 1, 20, 4)},
         wave},
        {"WiggleTransition",
         "The picture shakes and wobbles while the pictures blend",
         {param("Shake", "Largest shake, in percent of the picture", 0, 20, 3)},
         wiggle},
    };
    for (const Entry& entry : entries) {
        registry.add({QString::fromLatin1(entry.name), QString::fromLatin1(entry.description),
                      QStringLiteral("Transition"), transitionParams(entry.extra)},
                     transition(entry.frame));
    }
}

} // namespace lumetra
