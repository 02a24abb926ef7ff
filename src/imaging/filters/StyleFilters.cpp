#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

// Restores alpha from the picture and keeps every colour at or below it, as premultiplied pixels need.
void keepAlphaOf(const cv::Mat& from, cv::Mat& to) {
    for (int y = 0; y < to.rows; ++y) {
        const uchar* s = from.ptr<uchar>(y);
        uchar* d = to.ptr<uchar>(y);
        for (int x = 0; x < to.cols; ++x, s += 4, d += 4) {
            const uchar a = s[3];
            d[3] = a;
            if (a != 255) {
                d[0] = std::min(d[0], a);
                d[1] = std::min(d[1], a);
                d[2] = std::min(d[2], a);
            }
        }
    }
}

// A grey picture widened back to four channels in out, with the alpha of the original.
QImage fromGray(const QImage& input, const cv::Mat& gray) {
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::cvtColor(gray, dst, cv::COLOR_GRAY2BGRA);
    if (!filterInputIsOpaque()) {
        keepAlphaOf(matOf(input), dst); // the widening made every pixel opaque
    }
    return out;
}

cv::Mat grayOf(const QImage& input) {
    cv::Mat gray;
    cv::cvtColor(matOf(input), gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

QImage emboss(const QImage& input, const QImage&, const FilterValues& v) {
    const double angle = v.number(2) * CV_PI / 180.0;
    const float dx = static_cast<float>(std::cos(angle) * v.number(1));
    const float dy = static_cast<float>(-std::sin(angle) * v.number(1));
    // A slope taken towards the light: lit edges come out bright, the far side dark.
    const cv::Mat kernel =
        (cv::Mat_<float>(3, 3) << -dx - dy, -2 * dy, dx - dy, -2 * dx, 0, 2 * dx, -dx + dy, 2 * dy, dx + dy);
    cv::Mat relief;
    cv::filter2D(grayOf(input), relief, CV_8U, kernel, cv::Point(-1, -1), 128.0, cv::BORDER_REPLICATE);
    return fromGray(input, relief);
}

QImage edgeDetect(const QImage& input, const QImage&, const FilterValues& v) {
    const cv::Mat gray = grayOf(input);
    cv::Mat gx;
    cv::Mat gy;
    cv::Sobel(gray, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(gray, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Mat ax;
    cv::Mat ay;
    cv::convertScaleAbs(gx, ax, v.number(1) / 2.0);
    cv::convertScaleAbs(gy, ay, v.number(1) / 2.0);
    cv::Mat edges;
    cv::add(ax, ay, edges);
    return fromGray(input, edges);
}

QImage sketch(const QImage& input, const QImage&, const FilterValues& v) {
    // A pencil drawing: the grey picture dodged by a blurred negative of itself.
    const cv::Mat gray = grayOf(input);
    cv::Mat negative;
    cv::bitwise_not(gray, negative);
    wideGaussian(negative, negative, std::max(0.1, v.number(1) * sizeScale(input)));
    cv::Mat room;
    cv::bitwise_not(negative, room);
    cv::Mat drawing;
    cv::divide(gray, cv::max(room, 1), drawing, 255.0);
    return fromGray(input, drawing);
}

QImage cartoon(const QImage& input, const QImage&, const FilterValues& v) {
    const cv::Mat src = matOf(input);
    const double steps = std::max(1.0, std::round(v.number(1)) - 1.0);
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        table.at<uchar>(i) = cv::saturate_cast<uchar>(std::round(i / 255.0 * steps) / steps * 255.0);
    }
    // At full size: the colour steps turn the smallest change of the smoothed picture into a whole step,
    // so a blur through a shrunken copy would scatter flipped pixels along every step's edge.
    cv::Mat smooth;
    cv::GaussianBlur(src, smooth, cv::Size(0, 0), 1.5 * sizeScale(input));
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::LUT(smooth, table, dst);

    cv::Mat gray;
    cv::cvtColor(smooth, gray, cv::COLOR_BGRA2GRAY);
    cv::Mat lines;
    cv::adaptiveThreshold(gray, lines, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 9, 4.0);
    const auto ink = static_cast<int>(std::lround((1.0 - v.number(2)) * 256.0));
    for (int y = 0; y < dst.rows; ++y) {
        const uchar* l = lines.ptr<uchar>(y);
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < dst.cols; ++x, d += 4) {
            if (l[x] == 0) {
                d[0] = static_cast<uchar>((d[0] * ink) >> 8);
                d[1] = static_cast<uchar>((d[1] * ink) >> 8);
                d[2] = static_cast<uchar>((d[2] * ink) >> 8);
            }
        }
    }
    keepAlphaOf(src, dst);
    return out;
}

QImage vignette(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double halfDiagonal = std::max(1.0, std::hypot(input.width(), input.height()) / 2.0);
    const double radius = v.number(2) * halfDiagonal;
    const double strength = v.number(3);
    QImage out = blankLike(input);
    for (int y = 0; y < input.height(); ++y) {
        const uchar* s = input.constScanLine(y);
        uchar* d = out.scanLine(y);
        const double dy = y - c.y();
        for (int x = 0; x < input.width(); ++x, s += 4, d += 4) {
            const double dx = x - c.x();
            const double t =
                std::clamp(std::sqrt(dx * dx + dy * dy) / std::max(radius, 1e-6), 0.0, 1.5) / 1.5;
            // Smooth fall-off towards the rim.
            const int keep = static_cast<int>((1.0 - strength * t * t * (3.0 - 2.0 * t)) * 256.0);
            d[0] = static_cast<uchar>((s[0] * keep) >> 8);
            d[1] = static_cast<uchar>((s[1] * keep) >> 8);
            d[2] = static_cast<uchar>((s[2] * keep) >> 8);
            d[3] = s[3];
        }
    }
    return out;
}

// result = screen(picture, light * amount): lightens without ever passing white.
QImage screenLight(const QImage& input, const cv::Mat& light, double amount) {
    const cv::Mat src = matOf(input);
    cv::Mat scaled;
    light.convertTo(scaled, CV_8U, amount);
    cv::Mat darkSrc;
    cv::Mat darkLight;
    cv::bitwise_not(src, darkSrc);
    cv::bitwise_not(scaled, darkLight);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::multiply(darkSrc, darkLight, dst, 1.0 / 255.0);
    cv::bitwise_not(dst, dst);
    keepAlphaOf(src, dst);
    return out;
}

QImage glow(const QImage& input, const QImage&, const FilterValues& v) {
    cv::Mat light;
    wideGaussian(matOf(input), light, std::max(0.1, v.number(1) * sizeScale(input)));
    return screenLight(input, light, v.number(2));
}

QImage bloom(const QImage& input, const QImage&, const FilterValues& v) {
    const double level = v.number(1) * 255.0;
    cv::Mat bright;
    // Only what is brighter than the threshold spreads, stretched back to the full range.
    cv::subtract(matOf(input), cv::Scalar(level, level, level, 0), bright);
    bright.convertTo(bright, CV_8U, 255.0 / std::max(1.0, 255.0 - level));
    wideGaussian(bright, bright, std::max(0.1, v.number(2) * sizeScale(input)));
    return screenLight(input, bright, v.number(3));
}

QImage solarize(const QImage& input, const QImage&, const FilterValues& v) {
    const double level = v.number(1) * 255.0;
    cv::Mat table(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<uchar>(i > level ? 255 - i : i);
        table.at<cv::Vec4b>(0, i) = cv::Vec4b(c, c, c, static_cast<uchar>(i));
    }
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::LUT(matOf(input), table, dst);
    keepAlphaOf(matOf(input), dst);
    return out;
}

} // namespace

void registerStyleFilters(FilterRegistry& registry) {
    const QString style = QStringLiteral("Style");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to restyle"));

    registry.add(
        {QStringLiteral("Emboss"),
         QStringLiteral("Grey relief, as if pressed into metal"),
         style,
         {input, floatParam(QStringLiteral("Amount"), QStringLiteral("Depth of the relief"), 0.0, 5.0, 1.0),
          floatParam(QStringLiteral("Angle"), QStringLiteral("Direction of the light in degrees"), 0.0, 360.0,
                     135.0)}},
        emboss);
    registry.add({QStringLiteral("EdgeDetect"),
                  QStringLiteral("Bright outlines of the edges on black"),
                  style,
                  {input, floatParam(QStringLiteral("Amount"), QStringLiteral("Brightness of the outlines"),
                                     0.0, 5.0, 1.0)}},
                 edgeDetect);
    registry.add({QStringLiteral("Sketch"),
                  QStringLiteral("A pencil drawing of the picture"),
                  style,
                  {input, floatParam(QStringLiteral("Softness"),
                                     QStringLiteral("Width of the pencil strokes"), 0.5, 20.0, 4.0)}},
                 sketch);
    registry.add(
        {QStringLiteral("Cartoon"),
         QStringLiteral("Flat colours with inked outlines"),
         style,
         {input,
          floatParam(QStringLiteral("Levels"), QStringLiteral("Steps per colour channel"), 2.0, 16.0, 5.0),
          floatParam(QStringLiteral("Ink"), QStringLiteral("Darkness of the outlines"), 0.0, 1.0, 0.7)}},
        cartoon);
    registry.add(
        {QStringLiteral("Vignette"),
         QStringLiteral("Darkens the picture towards its edges"),
         style,
         {input, pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the light"), {150, 150}),
          floatParam(QStringLiteral("Radius"), QStringLiteral("Reach of the light beside the half diagonal"),
                     0.1, 2.0, 1.0),
          floatParam(QStringLiteral("Strength"), QStringLiteral("Darkness at the edges"), 0.0, 1.0, 0.6)}},
        vignette);
    registry.add(
        {QStringLiteral("Glow"),
         QStringLiteral("A soft, dreamy glow over the whole picture"),
         style,
         {input, floatParam(QStringLiteral("Radius"), QStringLiteral("Spread of the glow"), 0.5, 30.0, 6.0),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Brightness of the glow"), 0.0, 2.0, 0.6)}},
        glow);
    registry.add(
        {QStringLiteral("Bloom"),
         QStringLiteral("Bright parts bleed light into their surroundings"),
         style,
         {input,
          floatParam(QStringLiteral("Threshold"), QStringLiteral("Brightness that starts to shine"), 0.0,
                     0.95, 0.6),
          floatParam(QStringLiteral("Radius"), QStringLiteral("Spread of the light"), 0.5, 30.0, 8.0),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Brightness of the light"), 0.0, 2.0, 0.8)}},
        bloom);
    registry.add(
        {QStringLiteral("Solarize"),
         QStringLiteral("Turns the tones above a level into their negative, like an overexposed print"),
         style,
         {input, floatParam(QStringLiteral("Threshold"), QStringLiteral("Tone above which colours turn"), 0.0,
                            1.0, 0.5)}},
        solarize);
}

} // namespace lumetra
