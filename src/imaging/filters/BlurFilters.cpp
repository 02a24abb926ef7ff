#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumetra {

namespace {

int oddKernel(double radius) {
    return 2 * static_cast<int>(std::lround(std::max(0.0, radius))) + 1;
}

// Averages copies of the picture, each moved by the affine transform that step(t) gives for t
// running evenly from 0 to 1; the running mean keeps memory at two extra pictures.
template <typename Step>
QImage averageOfWarps(const QImage& input, int steps, Step step) {
    QImage out = input.copy();
    cv::Mat acc = matOf(out);
    const cv::Mat src = matOf(input);
    cv::Mat moved(src.size(), src.type());
    for (int i = 0; i < steps; ++i) {
        const double t = steps == 1 ? 0.0 : static_cast<double>(i) / (steps - 1);
        const cv::Mat m = step(t);
        cv::warpAffine(src, moved, m, src.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (i == 0) {
            moved.copyTo(acc);
        } else {
            cv::addWeighted(acc, static_cast<double>(i) / (i + 1), moved, 1.0 / (i + 1), 0.0, acc);
        }
    }
    return out;
}

QImage boxBlur(const QImage& input, const QImage&, const FilterValues& v) {
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    const int k = oddKernel(v.number(1) * sizeScale(input));
    cv::blur(matOf(input), dst, cv::Size(k, k));
    return out;
}

QImage gaussianBlur(const QImage& input, const QImage&, const FilterValues& v) {
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    const double sigma = std::max(0.05, v.number(1) * sizeScale(input));
    wideGaussian(matOf(input), dst, sigma);
    return out;
}

// Each pixel becomes the mean of the k pixels centred on it along the digital line y = r + round(x t)
// that passes through it (|t| <= 1: at most one row step per column). Every pixel lies on exactly one
// such line, so the mean runs along each line as a sliding sum and costs the same for any length.
// Points off the picture take the nearest edge pixel, as a replicated border does.
void smearAlongLines(const cv::Mat& src, cv::Mat& dst, int k, double t) {
    const int w = src.cols;
    const int h = src.rows;
    const int half = k / 2;
    // offsets[j + half] = round(j t), for j from -half to w + half - 1.
    std::vector<int> offsets(static_cast<size_t>(w) + 2 * static_cast<size_t>(half));
    for (size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = static_cast<int>(std::lround((static_cast<double>(i) - half) * t));
    }
    const int* off = offsets.data() + half;
    const auto [lowest, highest] = std::minmax_element(off, off + w);
    const bool rising = t >= 0;
    const float inverse = 1.0F / static_cast<float>(k);
    cv::parallel_for_(cv::Range(-*highest, h - *lowest), [&](const cv::Range& lines) {
        for (int r = lines.start; r < lines.end; ++r) {
            // The columns where this line crosses the picture (the offsets run one way).
            const int top = -r;
            const int bottom = h - 1 - r;
            const int* first = rising ? std::partition_point(off, off + w, [&](int o) { return o < top; })
                                      : std::partition_point(off, off + w, [&](int o) { return o > bottom; });
            const int* last = rising ? std::partition_point(off, off + w, [&](int o) { return o <= bottom; })
                                     : std::partition_point(off, off + w, [&](int o) { return o >= top; });
            const int xa = static_cast<int>(first - off);
            const int xb = static_cast<int>(last - off) - 1;
            if (xa > xb) {
                continue;
            }
            const auto sample = [&](int j) {
                const int x = std::clamp(j, 0, w - 1);
                const int y = std::clamp(r + off[j], 0, h - 1);
                return src.ptr<uchar>(y) + 4 * static_cast<ptrdiff_t>(x);
            };
            int sum[4] = {0, 0, 0, 0};
            for (int j = xa - half; j <= xa + half; ++j) {
                const uchar* p = sample(j);
                for (int c = 0; c < 4; ++c) {
                    sum[c] += p[c];
                }
            }
            for (int x = xa;; ++x) {
                uchar* d = dst.ptr<uchar>(r + off[x]) + 4 * static_cast<ptrdiff_t>(x);
                for (int c = 0; c < 4; ++c) {
                    d[c] = static_cast<uchar>(static_cast<float>(sum[c]) * inverse + 0.5F);
                }
                if (x == xb) {
                    break;
                }
                const uchar* in = sample(x + half + 1);
                const uchar* out = sample(x - half);
                for (int c = 0; c < 4; ++c) {
                    sum[c] += in[c] - out[c];
                }
            }
        }
    });
}

QImage motionBlur(const QImage& input, const QImage&, const FilterValues& v) {
    const int k = oddKernel(v.number(1) * sizeScale(input) / 2.0);
    if (k == 1) {
        return input.copy();
    }
    const double angle = v.number(2) * CV_PI / 180.0;
    // The smear runs along (cos, -sin): y grows downwards in a picture.
    const double dx = std::cos(angle);
    const double dy = -std::sin(angle);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    const cv::Mat src = matOf(input);
    if (std::abs(dy) <= std::abs(dx)) {
        const double t = dy / dx;
        if (std::abs(t) * (input.width() + k) < 0.5) {
            // A level line: one row at a time, the quickest blur there is.
            cv::blur(src, dst, cv::Size(k, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        } else {
            smearAlongLines(src, dst, k, t);
        }
        return out;
    }
    // Steeper than a diagonal: the same along the columns of the turned picture.
    cv::Mat turned;
    cv::transpose(src, turned);
    cv::Mat smeared(turned.size(), turned.type());
    const double t = dx / dy;
    if (std::abs(t) * (input.height() + k) < 0.5) {
        cv::blur(turned, smeared, cv::Size(k, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    } else {
        smearAlongLines(turned, smeared, k, t);
    }
    cv::transpose(smeared, dst);
    return out;
}

QImage zoomBlur(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double amount = v.number(2);
    return averageOfWarps(input, 16, [&](double t) {
        const double s = 1.0 + amount * t;
        return cv::Mat((cv::Mat_<double>(2, 3) << s, 0, c.x() * (1 - s), 0, s, c.y() * (1 - s)));
    });
}

QImage spinBlur(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double angle = v.number(2);
    return averageOfWarps(input, 16, [&](double t) {
        return cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(c.x()), static_cast<float>(c.y())),
                                       angle * (t - 0.5), 1.0);
    });
}

QImage sharpen(const QImage& input, const QImage&, const FilterValues& v) {
    const float a = static_cast<float>(v.number(1));
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -a, 0, -a, 1 + 4 * a, -a, 0, -a, 0);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::filter2D(matOf(input), dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    clampToAlpha(dst);
    return out;
}

QImage unsharpMask(const QImage& input, const QImage&, const FilterValues& v) {
    const cv::Mat src = matOf(input);
    cv::Mat blurred;
    wideGaussian(src, blurred, std::max(0.05, v.number(1) * sizeScale(input)));
    const double amount = v.number(2);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::addWeighted(src, 1.0 + amount, blurred, -amount, 0.0, dst);
    clampToAlpha(dst);
    return out;
}

} // namespace

void registerBlurFilters(FilterRegistry& registry) {
    const QString blur = QStringLiteral("Blur");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to blur"));
    const QPointF centre(150, 150);

    registry.add({QStringLiteral("BoxBlur"),
                  QStringLiteral("Averages every pixel with its square neighbourhood"),
                  blur,
                  {input, floatParam(QStringLiteral("BlurAmount"), QStringLiteral("Radius of the square"),
                                     0.01, 10.0, 1.0)}},
                 boxBlur);
    registry.add(
        {QStringLiteral("GaussianBlur"),
         QStringLiteral("Soft, even blur with a bell-shaped weighting"),
         blur,
         {input, floatParam(QStringLiteral("Radius"), QStringLiteral("Spread of the blur"), 0.1, 20.0, 2.0)}},
        gaussianBlur);
    registry.add(
        {QStringLiteral("MotionBlur"),
         QStringLiteral("Smears the picture along a line, as if the camera moved"),
         blur,
         {input, floatParam(QStringLiteral("Length"), QStringLiteral("Length of the smear"), 0.0, 60.0, 12.0),
          floatParam(QStringLiteral("Angle"), QStringLiteral("Direction of the smear in degrees"), 0.0, 360.0,
                     0.0)}},
        motionBlur);
    registry.add(
        {QStringLiteral("ZoomBlur"),
         QStringLiteral("Streaks rushing out from a point, as if zooming during the shot"),
         blur,
         {input, pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the zoom"), centre),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the zoom"), 0.0, 1.0, 0.2)}},
        zoomBlur);
    registry.add({QStringLiteral("SpinBlur"),
                  QStringLiteral("Circular blur around a point, as if the camera turned"),
                  blur,
                  {input, pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the turn"), centre),
                   floatParam(QStringLiteral("Angle"), QStringLiteral("Angle of the turn in degrees"), 0.0,
                              45.0, 8.0)}},
                 spinBlur);
    registry.add({QStringLiteral("Sharpen"),
                  QStringLiteral("Strengthens edges and fine detail"),
                  blur,
                  {input, floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the sharpening"),
                                     0.0, 5.0, 1.0)}},
                 sharpen);
    registry.add(
        {QStringLiteral("UnsharpMask"),
         QStringLiteral("Sharpens by taking away a blurred copy"),
         blur,
         {input,
          floatParam(QStringLiteral("Radius"), QStringLiteral("Size of the detail to bring out"), 0.1, 20.0,
                     2.0),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the sharpening"), 0.0, 5.0, 1.0)}},
        unsharpMask);
}

} // namespace lumetra
