#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

constexpr double kTau = 2.0 * CV_PI;

double shorterSide(const QImage& image) {
    return std::min(image.width(), image.height());
}

// Moves pixels: sourceOf(x, y, sx, sy) says where the output pixel (x, y) takes its colour from.
// The maps are built and applied in bands of rows, in parallel, so memory stays small.
template <typename Source>
QImage remapWith(const QImage& input, Source sourceOf, int border = cv::BORDER_REFLECT) {
    QImage out = blankLike(input);
    const cv::Mat src = matOf(input);
    cv::Mat dst = matOf(out);
    constexpr int bandRows = 64;
    const int bands = (src.rows + bandRows - 1) / bandRows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        cv::Mat mapX;
        cv::Mat mapY;
        for (int band = range.start; band < range.end; ++band) {
            const int top = band * bandRows;
            const int rows = std::min(bandRows, src.rows - top);
            mapX.create(rows, src.cols, CV_32F);
            mapY.create(rows, src.cols, CV_32F);
            for (int r = 0; r < rows; ++r) {
                float* mx = mapX.ptr<float>(r);
                float* my = mapY.ptr<float>(r);
                const double y = top + r;
                for (int x = 0; x < src.cols; ++x) {
                    double sx = x;
                    double sy = y;
                    sourceOf(static_cast<double>(x), y, sx, sy);
                    mx[x] = static_cast<float>(sx);
                    my[x] = static_cast<float>(sy);
                }
            }
            cv::Mat part = dst.rowRange(top, top + rows);
            cv::remap(src, part, mapX, mapY, cv::INTER_LINEAR, border);
        }
    });
    return out;
}

QImage ripple(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double amplitude = v.number(2) * sizeScale(input);
    const double wavelength = std::max(1.0, v.number(3) * sizeScale(input));
    const double phase = v.number(4);
    return remapWith(input, [=](double x, double y, double& sx, double& sy) {
        const double dx = x - c.x();
        const double dy = y - c.y();
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r < 1e-9) {
            return;
        }
        const double shift = amplitude * std::sin(kTau * (r / wavelength - phase));
        sx = x + dx / r * shift;
        sy = y + dy / r * shift;
    });
}

QImage swirl(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double radius = std::max(0.5, v.number(2) * shorterSide(input));
    const double angle = v.number(3) * CV_PI / 180.0;
    return remapWith(input, [=](double x, double y, double& sx, double& sy) {
        const double dx = x - c.x();
        const double dy = y - c.y();
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r >= radius) {
            return;
        }
        const double falloff = 1.0 - r / radius;
        const double turn = angle * falloff * falloff;
        const double cs = std::cos(turn);
        const double sn = std::sin(turn);
        sx = c.x() + dx * cs - dy * sn;
        sy = c.y() + dx * sn + dy * cs;
    });
}

// Inside the circle, a pixel at a share t of the radius takes its colour from the share t^exponent:
// exponents above 1 swell the middle, below 1 squeeze it.
QImage radialPower(const QImage& input, QPointF c, double radius, double exponent) {
    return remapWith(input, [=](double x, double y, double& sx, double& sy) {
        const double dx = x - c.x();
        const double dy = y - c.y();
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r >= radius || r < 1e-9) {
            return;
        }
        const double factor = std::pow(r / radius, exponent - 1.0);
        sx = c.x() + dx * factor;
        sy = c.y() + dy * factor;
    });
}

QImage pinch(const QImage& input, const QImage&, const FilterValues& v) {
    return radialPower(input, v.point(1), std::max(0.5, v.number(2) * shorterSide(input)),
                       1.0 / (1.0 + 2.0 * v.number(3)));
}

QImage bulge(const QImage& input, const QImage&, const FilterValues& v) {
    return radialPower(input, v.point(1), std::max(0.5, v.number(2) * shorterSide(input)),
                       1.0 + 2.0 * v.number(3));
}

QImage wave(const QImage& input, const QImage&, const FilterValues& v) {
    const double amplitude = v.number(1) * sizeScale(input);
    const double wavelength = std::max(1.0, v.number(2) * sizeScale(input));
    return remapWith(input, [=](double x, double y, double& sx, double& sy) {
        sx = x + amplitude * std::sin(kTau * y / wavelength);
        sy = y + amplitude * std::sin(kTau * x / wavelength);
    });
}

QImage magnify(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double radius = std::max(0.5, v.number(2) * shorterSide(input));
    const double zoom = v.number(3);
    return remapWith(
        input,
        [=](double x, double y, double& sx, double& sy) {
            const double dx = x - c.x();
            const double dy = y - c.y();
            if (dx * dx + dy * dy >= radius * radius) {
                return;
            }
            sx = c.x() + dx / zoom;
            sy = c.y() + dy / zoom;
        },
        cv::BORDER_REPLICATE);
}

QImage bands(const QImage& input, const QImage&, const FilterValues& v) {
    const double bandHeight = std::max(1.0, input.height() / std::max(1.0, std::round(v.number(1))));
    const double shift = v.number(2) * input.width();
    return remapWith(input, [=](double x, double y, double& sx, double&) {
        const auto band = static_cast<long long>(y / bandHeight);
        sx = x + ((band % 2 == 0) ? shift : -shift);
    });
}

QImage frostedGlass(const QImage& input, const QImage&, const FilterValues& v) {
    const double amount = v.number(1) * sizeScale(input);
    return remapWith(input, [=](double x, double y, double& sx, double& sy) {
        // A cheap integer hash gives the same scatter on every run.
        auto h = static_cast<quint32>(static_cast<int>(x)) * 73856093U ^
                 static_cast<quint32>(static_cast<int>(y)) * 19349663U;
        h ^= h >> 13;
        h *= 0x5bd1e995U;
        h ^= h >> 15;
        sx = x + amount * (((h & 0xffff) / 65535.0) * 2.0 - 1.0);
        sy = y + amount * (((h >> 16) / 65535.0) * 2.0 - 1.0);
    });
}

} // namespace

void registerDistortionFilters(FilterRegistry& registry) {
    const QString distortion = QStringLiteral("Distortion");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to distort"));
    const FilterParam centre =
        pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the effect"), QPointF(150, 150));
    const auto radius = [](double defaultValue) {
        return floatParam(QStringLiteral("Radius"),
                          QStringLiteral("Reach of the effect beside the shorter side"), 0.01, 1.5,
                          defaultValue);
    };

    registry.add(
        {QStringLiteral("Ripple"),
         QStringLiteral("Rings spreading out from a point, like a stone dropped in water"),
         distortion,
         {input, centre,
          floatParam(QStringLiteral("Amplitude"), QStringLiteral("Height of the rings"), 0.0, 30.0, 4.0),
          floatParam(QStringLiteral("Wavelength"), QStringLiteral("Distance between rings"), 2.0, 200.0,
                     20.0),
          floatParam(QStringLiteral("Phase"), QStringLiteral("Moves the rings outwards"), 0.0, 1.0, 0.0)}},
        ripple);
    registry.add({QStringLiteral("Swirl"),
                  QStringLiteral("Twists the picture around a point"),
                  distortion,
                  {input, centre, radius(0.5),
                   floatParam(QStringLiteral("Angle"), QStringLiteral("Turn at the centre in degrees"),
                              -720.0, 720.0, 180.0)}},
                 swirl);
    registry.add(
        {QStringLiteral("Pinch"),
         QStringLiteral("Squeezes the picture towards a point"),
         distortion,
         {input, centre, radius(0.5),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the squeeze"), 0.0, 1.0, 0.5)}},
        pinch);
    registry.add(
        {QStringLiteral("Bulge"),
         QStringLiteral("Swells the picture around a point, like a fish-eye lens"),
         distortion,
         {input, centre, radius(0.5),
          floatParam(QStringLiteral("Amount"), QStringLiteral("Strength of the swelling"), 0.0, 1.0, 0.5)}},
        bulge);
    registry.add(
        {QStringLiteral("Wave"),
         QStringLiteral("Waves across the picture, as seen through moving water"),
         distortion,
         {input,
          floatParam(QStringLiteral("Amplitude"), QStringLiteral("Height of the waves"), 0.0, 30.0, 4.0),
          floatParam(QStringLiteral("Wavelength"), QStringLiteral("Length of one wave"), 2.0, 300.0, 40.0)}},
        wave);
    registry.add(
        {QStringLiteral("Magnify"),
         QStringLiteral("A round magnifying glass over the picture"),
         distortion,
         {input, centre, radius(0.25),
          floatParam(QStringLiteral("Zoom"), QStringLiteral("Enlargement inside the glass"), 1.0, 8.0, 2.0)}},
        magnify);
    registry.add(
        {QStringLiteral("Bands"),
         QStringLiteral("Cuts the picture into strips shifted left and right"),
         distortion,
         {input, floatParam(QStringLiteral("Count"), QStringLiteral("Number of strips"), 1.0, 100.0, 10.0),
          floatParam(QStringLiteral("Shift"), QStringLiteral("Shift beside the width"), 0.0, 0.25, 0.03)}},
        bands);
    registry.add({QStringLiteral("FrostedGlass"),
                  QStringLiteral("Scatters the pixels, as seen through frosted glass"),
                  distortion,
                  {input, floatParam(QStringLiteral("Amount"), QStringLiteral("Distance of the scatter"), 0.0,
                                     20.0, 3.0)}},
                 frostedGlass);
}

} // namespace lumetra
