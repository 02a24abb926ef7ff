#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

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

QImage motionBlur(const QImage& input, const QImage&, const FilterValues& v) {
    const int k = oddKernel(v.number(1) * sizeScale(input) / 2.0);
    if (k == 1) {
        return input.copy();
    }
    const double angle = v.number(2) * CV_PI / 180.0;
    cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
    const double half = (k - 1) / 2.0;
    const cv::Point from(static_cast<int>(std::lround(half - std::cos(angle) * half)),
                         static_cast<int>(std::lround(half + std::sin(angle) * half)));
    const cv::Point to(static_cast<int>(std::lround(half + std::cos(angle) * half)),
                       static_cast<int>(std::lround(half - std::sin(angle) * half)));
    cv::line(kernel, from, to, cv::Scalar(1.0), 1, cv::LINE_AA);
    kernel /= std::max(1e-6, cv::sum(kernel)[0]);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    // A long smear hides detail: it runs on a shrunken copy with a shorter kernel, which keeps a
    // large picture quick.
    constexpr int kDirectKernel = 15;
    if (k <= kDirectKernel) {
        cv::filter2D(matOf(input), dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        return out;
    }
    const double factor = static_cast<double>(k) / kDirectKernel;
    const cv::Size small(std::max(1, static_cast<int>(std::lround(input.width() / factor))),
                         std::max(1, static_cast<int>(std::lround(input.height() / factor))));
    cv::Mat shrunk;
    cv::resize(matOf(input), shrunk, small, 0, 0, cv::INTER_AREA);
    cv::Mat smallKernel;
    cv::resize(kernel, smallKernel, cv::Size(kDirectKernel, kDirectKernel), 0, 0, cv::INTER_AREA);
    smallKernel /= std::max(1e-6, cv::sum(smallKernel)[0]);
    cv::filter2D(shrunk, shrunk, -1, smallKernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::resize(shrunk, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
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
