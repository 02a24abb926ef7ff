#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace lumetra {

namespace {

using BlendMode = double (*)(double base, double blend); // channel values from 0 to 1

// A blend of two opaque pictures, channel by channel, through a table of every pair of byte values;
// alpha is mixed by opacity. Colours stay at or below alpha so transparent pixels stay valid.
QImage blendWith(const QImage& input, const QImage& target, double opacity, BlendMode mode) {
    std::vector<uchar> table(size_t{256} * 256);
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const double base = a / 255.0;
            const double mixed = base + (std::clamp(mode(base, b / 255.0), 0.0, 1.0) - base) * opacity;
            table[(a << 8) | b] = cv::saturate_cast<uchar>(mixed * 255.0);
        }
    }
    const int weight = static_cast<int>(std::lround(opacity * 256.0));
    QImage out = blankLike(input);
    for (int y = 0; y < input.height(); ++y) {
        const uchar* s = input.constScanLine(y);
        const uchar* t = target.constScanLine(y);
        uchar* d = out.scanLine(y);
        for (int x = 0; x < input.width(); ++x, s += 4, t += 4, d += 4) {
            const uchar alpha = static_cast<uchar>(s[3] + (((t[3] - s[3]) * weight) >> 8));
            d[0] = std::min(table[(s[0] << 8) | t[0]], alpha);
            d[1] = std::min(table[(s[1] << 8) | t[1]], alpha);
            d[2] = std::min(table[(s[2] << 8) | t[2]], alpha);
            d[3] = alpha;
        }
    }
    return out;
}

FilterRender blendRender(BlendMode mode) {
    return [mode](const QImage& input, const QImage& target, const FilterValues& v) {
        return blendWith(input, target, v.number(2), mode);
    };
}

double multiply(double a, double b) {
    return a * b;
}
double screen(double a, double b) {
    return 1.0 - (1.0 - a) * (1.0 - b);
}
double overlay(double a, double b) {
    return a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
}
double hardLight(double a, double b) {
    return overlay(b, a);
}
double softLight(double a, double b) {
    return (1.0 - 2.0 * b) * a * a + 2.0 * b * a;
}
double darken(double a, double b) {
    return std::min(a, b);
}
double lighten(double a, double b) {
    return std::max(a, b);
}
double difference(double a, double b) {
    return std::abs(a - b);
}
double add(double a, double b) {
    return a + b;
}
double subtract(double a, double b) {
    return a - b;
}
double colorDodge(double a, double b) {
    return b >= 1.0 ? 1.0 : a / (1.0 - b);
}
double colorBurn(double a, double b) {
    return b <= 0.0 ? (a >= 1.0 ? 1.0 : 0.0) : 1.0 - (1.0 - a) / b;
}

QImage normalBlend(const QImage& input, const QImage& target, const FilterValues& v) {
    const double opacity = v.number(2);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::addWeighted(matOf(input), 1.0 - opacity, matOf(target), opacity, 0.0, dst);
    return out;
}

// The second picture shows through a round window with a soft rim.
QImage spotlightBlend(const QImage& input, const QImage& target, const FilterValues& v) {
    const QPointF centre = v.point(2);
    const double shorter = std::min(input.width(), input.height());
    const double radius = std::max(0.5, v.number(3) * shorter);
    const double rim = std::max(0.5, v.number(4) * radius);
    const double inner = std::max(0.0, radius - rim);
    QImage out = blankLike(input);
    for (int y = 0; y < input.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(input.constScanLine(y));
        const auto* t = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double dy = y + 0.5 - centre.y();
        for (int x = 0; x < input.width(); ++x) {
            const double dx = x + 0.5 - centre.x();
            const double r = std::sqrt(dx * dx + dy * dy);
            const double w = std::clamp((radius - r) / (radius - inner), 0.0, 1.0);
            const int wt = static_cast<int>(w * 256.0);
            const QRgb a = s[x];
            const QRgb b = t[x];
            // Mixing premultiplied pixels byte by byte keeps them valid.
            QRgb mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int ca = (a >> shift) & 0xff;
                const int cb = (b >> shift) & 0xff;
                mixed |= static_cast<QRgb>(ca + (((cb - ca) * wt) >> 8)) << shift;
            }
            d[x] = mixed;
        }
    }
    return out;
}

} // namespace

void registerCompositeFilters(FilterRegistry& registry) {
    const QString composite = QStringLiteral("Composite");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture underneath"));
    const FilterParam target =
        bitmapParam(QStringLiteral("Target"), QStringLiteral("The picture laid on top"));
    const auto opacity = [](double defaultValue) {
        return floatParam(QStringLiteral("Opacity"), QStringLiteral("How much of the top picture shows"), 0.0,
                          1.0, defaultValue);
    };

    registry.add({QStringLiteral("NormalBlend"),
                  QStringLiteral("Lays the second picture over the first, see-through by the opacity"),
                  composite,
                  {input, target, opacity(0.5)}},
                 normalBlend);

    struct Mode {
        const char* name;
        const char* description;
        BlendMode mode;
    };
    const Mode modes[] = {
        {"MultiplyBlend", "Darkens: multiplies the colours of both pictures", multiply},
        {"ScreenBlend", "Lightens: like projecting both pictures on one screen", screen},
        {"OverlayBlend", "Multiplies the dark parts and screens the light parts", overlay},
        {"HardLightBlend", "Like overlay, led by the top picture", hardLight},
        {"SoftLightBlend", "A gentle overlay, as if lit by the top picture", softLight},
        {"DarkenBlend", "Keeps the darker of the two colours", darken},
        {"LightenBlend", "Keeps the lighter of the two colours", lighten},
        {"DifferenceBlend", "The difference between the two colours", difference},
        {"AddBlend", "Adds the colours, lightening towards white", add},
        {"SubtractBlend", "Takes the top colours away, darkening towards black", subtract},
        {"ColorDodgeBlend", "Brightens the picture underneath by the top picture", colorDodge},
        {"ColorBurnBlend", "Darkens the picture underneath by the top picture", colorBurn},
    };
    for (const Mode& mode : modes) {
        registry.add({QString::fromLatin1(mode.name),
                      QString::fromLatin1(mode.description),
                      composite,
                      {input, target, opacity(1.0)}},
                     blendRender(mode.mode));
    }

    registry.add(
        {QStringLiteral("SpotlightBlend"),
         QStringLiteral("Shows the second picture through a soft round window"),
         composite,
         {input, target,
          pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the window"), QPointF(150, 150)),
          floatParam(QStringLiteral("Radius"), QStringLiteral("Size of the window beside the shorter side"),
                     0.01, 1.5, 0.3),
          floatParam(QStringLiteral("Softness"), QStringLiteral("Width of the soft rim"), 0.0, 1.0, 0.3)}},
        spotlightBlend);
}

} // namespace lumetra
