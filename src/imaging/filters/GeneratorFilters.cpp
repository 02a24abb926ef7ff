#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumetra {

namespace {

cv::Scalar premultipliedBgra(QRgb color) {
    const QRgb p = qPremultiply(color);
    return cv::Scalar(qBlue(p), qGreen(p), qRed(p), qAlpha(p));
}

QImage solidColor(const QImage& input, const QImage&, const FilterValues& v) {
    const double opacity = v.number(2);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    dst.setTo(premultipliedBgra(v.color(1)));
    cv::addWeighted(matOf(input), 1.0 - opacity, dst, opacity, 0.0, dst);
    return out;
}

QImage checkerboard(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb first = qPremultiply(v.color(1));
    const QRgb second = qPremultiply(v.color(2));
    const int size = std::max(1, static_cast<int>(std::lround(v.number(3))));
    QImage out = blankLike(input);
    const int w = out.width();
    // Two kinds of row, each worked out once and copied down.
    QImage rows(w, 2, out.format());
    for (int kind = 0; kind < 2; ++kind) {
        auto* row = reinterpret_cast<QRgb*>(rows.scanLine(kind));
        for (int x = 0; x < w; ++x) {
            row[x] = ((x / size + kind) % 2 == 0) ? first : second;
        }
    }
    const auto bytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < out.height(); ++y) {
        std::memcpy(out.scanLine(y), rows.constScanLine((y / size) % 2), bytes);
    }
    return out;
}

QImage stripes(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb first = qPremultiply(v.color(1));
    const QRgb second = qPremultiply(v.color(2));
    const double width = std::max(1.0, v.number(3));
    const double angle = v.number(4) * CV_PI / 180.0;
    const double cs = std::cos(angle) / width;
    const double sn = std::sin(angle) / width;
    QImage out = blankLike(input);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double base = y * sn;
        for (int x = 0; x < out.width(); ++x) {
            const auto band = static_cast<long long>(std::floor(x * cs + base));
            row[x] = (band % 2 == 0) ? first : second;
        }
    }
    return out;
}

// A picture of input's size filled with the gradient, from the colour at parameter 3 to the one at 4.
QImage filledWith(const QImage& input, QGradient& gradient, const FilterValues& v) {
    QImage out = blankLike(input);
    gradient.setColorAt(0.0, QColor::fromRgba(v.color(3)));
    gradient.setColorAt(1.0, QColor::fromRgba(v.color(4)));
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(out.rect(), gradient);
    return out;
}

QImage linearGradient(const QImage& input, const QImage&, const FilterValues& v) {
    QLinearGradient gradient(v.point(1), v.point(2));
    return filledWith(input, gradient, v);
}

QImage radialGradient(const QImage& input, const QImage&, const FilterValues& v) {
    const double radius = std::max(0.5, v.number(2) * std::min(input.width(), input.height()));
    QRadialGradient gradient(v.point(1), radius);
    return filledWith(input, gradient, v);
}

QImage noise(const QImage& input, const QImage&, const FilterValues& v) {
    const double amount = v.number(1);
    const cv::Mat src = matOf(input);
    cv::Mat grain(src.size(), CV_8UC4);
    cv::RNG rng(static_cast<uint64>(std::lround(v.number(2))) + 1);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 256);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::addWeighted(src, 1.0, grain, amount, -127.5 * amount, dst);
    // Alpha stays as it was and no colour may rise above it.
    for (int y = 0; y < dst.rows; ++y) {
        const uchar* s = src.ptr<uchar>(y);
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < dst.cols; ++x, s += 4, d += 4) {
            d[3] = s[3];
            d[0] = std::min(d[0], s[3]);
            d[1] = std::min(d[1], s[3]);
            d[2] = std::min(d[2], s[3]);
        }
    }
    return out;
}

} // namespace

void registerGeneratorFilters(FilterRegistry& registry) {
    const QString generator = QStringLiteral("Generator");
    const FilterParam input = bitmapParam(QStringLiteral("Input"),
                                          QStringLiteral("The picture that gives the size (and the base)"));
    const FilterParam first =
        colorParam(QStringLiteral("Color1"), QStringLiteral("First colour"), 0xffffffff);
    const FilterParam second =
        colorParam(QStringLiteral("Color2"), QStringLiteral("Second colour"), 0xff000000);

    registry.add(
        {QStringLiteral("SolidColor"),
         QStringLiteral("Fills the picture with one colour"),
         generator,
         {input, colorParam(QStringLiteral("Color"), QStringLiteral("Colour of the fill"), 0xff3070c0),
          floatParam(QStringLiteral("Opacity"), QStringLiteral("How much the fill covers the picture"), 0.0,
                     1.0, 1.0)}},
        solidColor);
    registry.add({QStringLiteral("Checkerboard"),
                  QStringLiteral("A board of squares in two colours"),
                  generator,
                  {input, first, second,
                   floatParam(QStringLiteral("Size"), QStringLiteral("Side of a square in pixels"), 1.0,
                              500.0, 16.0)}},
                 checkerboard);
    registry.add({QStringLiteral("Stripes"),
                  QStringLiteral("Even stripes in two colours"),
                  generator,
                  {input, first, second,
                   floatParam(QStringLiteral("Width"), QStringLiteral("Width of a stripe in pixels"), 1.0,
                              500.0, 16.0),
                   floatParam(QStringLiteral("Angle"), QStringLiteral("Direction of the stripes in degrees"),
                              0.0, 180.0, 45.0)}},
                 stripes);
    registry.add(
        {QStringLiteral("LinearGradient"),
         QStringLiteral("Colour running smoothly from one point to another"),
         generator,
         {input, pointParam(QStringLiteral("Start"), QStringLiteral("Where the first colour is"), {0, 0}),
          pointParam(QStringLiteral("End"), QStringLiteral("Where the second colour is"), {300, 300}), first,
          second}},
        linearGradient);
    registry.add(
        {QStringLiteral("RadialGradient"),
         QStringLiteral("Colour running smoothly out from a point in circles"),
         generator,
         {input, pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the circles"), {150, 150}),
          floatParam(QStringLiteral("Radius"), QStringLiteral("Reach beside the shorter side"), 0.01, 2.0,
                     0.5),
          first, second}},
        radialGradient);
    registry.add(
        {QStringLiteral("Noise"),
         QStringLiteral("Adds random grain, like a fast film"),
         generator,
         {input, floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the grain"), 0.0, 1.0, 0.2),
          floatParam(QStringLiteral("Seed"), QStringLiteral("Picks another pattern of grain"), 0.0, 1000.0,
                     0.0)}},
        noise);
}

} // namespace lumetra
