#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>; // rows and columns in red, green, blue order

constexpr Matrix3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr std::array<double, 3> kLuma{0.2126, 0.7152, 0.0722};

void copyAlpha(const cv::Mat& from, cv::Mat& to) {
    const int pair[] = {3, 3};
    cv::mixChannels(&from, 1, &to, 1, pair, 1);
}

uchar toByte(double value01) {
    return cv::saturate_cast<uchar>(value01 * 255.0);
}

// The same curve for red, green and blue; alpha is kept.
template <typename Curve>
QImage applyCurve(const QImage& input, Curve curve) {
    cv::Mat table(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i) {
        const uchar c = toByte(curve(i / 255.0));
        table.at<cv::Vec4b>(0, i) = cv::Vec4b(c, c, c, static_cast<uchar>(i));
    }
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::LUT(matOf(input), table, dst);
    if (!filterInputIsOpaque()) {
        clampToAlpha(dst); // alpha came through unchanged
    }
    return out;
}

// A linear colour change. Without an offset it works on premultiplied pixels as they are.
QImage applyMatrix(const QImage& input, const Matrix3& m, std::array<double, 3> offset = {0, 0, 0}) {
    // Memory order is blue, green, red, alpha.
    const int order[3] = {2, 1, 0};
    cv::Matx<float, 4, 5> bgra = cv::Matx<float, 4, 5>::zeros();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            bgra(order[row], order[col]) = static_cast<float>(m[row][col]);
        }
        bgra(order[row], 4) = static_cast<float>(offset[row] * 255.0);
    }
    bgra(3, 3) = 1.0F;
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::transform(matOf(input), dst, bgra);
    if (!filterInputIsOpaque()) {
        clampToAlpha(dst); // alpha came through unchanged
    }
    return out;
}

Matrix3 mix(const Matrix3& a, const Matrix3& b, double t) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
        }
    }
    return m;
}

double srgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double channel(QRgb color, int index) {
    const int values[3] = {qRed(color), qGreen(color), qBlue(color)};
    return values[index] / 255.0;
}

// --- Colour effects ---

QImage sepia(const QImage& input, const QImage&, const FilterValues& v) {
    constexpr Matrix3 tone{{{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}}};
    return applyMatrix(input, mix(kIdentity, tone, v.number(1)));
}

QImage invert(const QImage& input, const QImage&, const FilterValues&) {
    // In premultiplied form the opposite of a colour c under alpha a is a - c.
    QImage out = blankLike(input);
    for (int y = 0; y < input.height(); ++y) {
        const uchar* s = input.constScanLine(y);
        uchar* d = out.scanLine(y);
        for (int x = 0; x < input.width(); ++x, s += 4, d += 4) {
            d[0] = static_cast<uchar>(s[3] - std::min(s[0], s[3]));
            d[1] = static_cast<uchar>(s[3] - std::min(s[1], s[3]));
            d[2] = static_cast<uchar>(s[3] - std::min(s[2], s[3]));
            d[3] = s[3];
        }
    }
    return out;
}

QImage monochrome(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb color = v.color(1);
    Matrix3 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = kLuma[c] * channel(color, r);
        }
    }
    return applyMatrix(input, m);
}

QImage tint(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb color = v.color(1);
    const double amount = v.number(2);
    Matrix3 m{};
    for (int r = 0; r < 3; ++r) {
        m[r][r] = 1.0 + (channel(color, r) - 1.0) * amount;
    }
    return applyMatrix(input, m);
}

QImage posterize(const QImage& input, const QImage&, const FilterValues& v) {
    const double steps = std::max(1.0, std::round(v.number(1)) - 1.0);
    return applyCurve(input, [steps](double c) { return std::round(c * steps) / steps; });
}

QImage threshold(const QImage& input, const QImage&, const FilterValues& v) {
    const cv::Mat src = matOf(input);
    cv::Mat gray;
    cv::cvtColor(src, gray, cv::COLOR_BGRA2GRAY);
    cv::threshold(gray, gray, v.number(1) * 255.0, 255, cv::THRESH_BINARY);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::cvtColor(gray, dst, cv::COLOR_GRAY2BGRA);
    copyAlpha(src, dst);
    clampToAlpha(dst);
    return out;
}

QImage colorKey(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb key = v.color(1);
    const int tolerance = static_cast<int>(std::lround(v.number(2) * 255.0));
    const int limit = tolerance * tolerance * 3;
    QImage out = input.copy();
    for (int y = 0; y < out.height(); ++y) {
        uchar* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 4) {
            const int db = p[0] - qBlue(key);
            const int dg = p[1] - qGreen(key);
            const int dr = p[2] - qRed(key);
            if (db * db + dg * dg + dr * dr <= limit) {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    }
    return out;
}

QImage duotone(const QImage& input, const QImage&, const FilterValues& v) {
    const QRgb dark = v.color(1);
    const QRgb light = v.color(2);
    Matrix3 m{};
    std::array<double, 3> offset{};
    for (int r = 0; r < 3; ++r) {
        const double d = channel(dark, r);
        const double l = channel(light, r);
        for (int c = 0; c < 3; ++c) {
            m[r][c] = kLuma[c] * (l - d);
        }
        offset[r] = d;
    }
    return applyMatrix(input, m, offset);
}

// --- Adjustments ---

QImage contrast(const QImage& input, const QImage&, const FilterValues& v) {
    const double brightness = v.number(1);
    const double factor = v.number(2);
    if (!filterInputIsOpaque()) {
        return applyCurve(input, [=](double c) { return (c - 0.5) * factor + 0.5 + brightness; });
    }
    // Opaque pixels: one scaled conversion of all four bytes (the quickest pass there is), then
    // alpha back to full where the scaling lowered it.
    const double offset = 255.0 * (0.5 - 0.5 * factor + brightness);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    matOf(input).convertTo(dst, CV_8U, factor, offset);
    if (255.0 * factor + offset < 254.5) {
        const cv::Mat opaque(dst.size(), CV_8UC1, cv::Scalar(255));
        const int pair[] = {0, 3};
        cv::mixChannels(&opaque, 1, &dst, 1, pair, 1);
    }
    return out;
}

QImage hueAdjust(const QImage& input, const QImage&, const FilterValues& v) {
    // A rotation about the grey axis, weighted by luminance; +-1 is a half turn.
    const double angle = v.number(1) * CV_PI;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const Matrix3 m{
        {{0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
         {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
         {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072}}};
    return applyMatrix(input, m);
}

QImage saturation(const QImage& input, const QImage&, const FilterValues& v) {
    Matrix3 gray{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            gray[r][c] = kLuma[c];
        }
    }
    return applyMatrix(input, mix(gray, kIdentity, v.number(1)));
}

QImage gamma(const QImage& input, const QImage&, const FilterValues& v) {
    const double inverse = 1.0 / v.number(1);
    return applyCurve(input, [inverse](double c) { return std::pow(c, inverse); });
}

QImage exposure(const QImage& input, const QImage&, const FilterValues& v) {
    const double gain = std::pow(2.0, v.number(1));
    return applyCurve(input, [gain](double c) { return linearToSrgb(srgbToLinear(c) * gain); });
}

QImage temperature(const QImage& input, const QImage&, const FilterValues& v) {
    const double warmth = v.number(1) * 0.25;
    Matrix3 m{};
    m[0][0] = 1.0 + warmth;
    m[1][1] = 1.0 + warmth * 0.2;
    m[2][2] = 1.0 - warmth;
    return applyMatrix(input, m);
}

QImage levels(const QImage& input, const QImage&, const FilterValues& v) {
    const double black = v.number(1);
    const double white = std::max(v.number(2), black + 1.0 / 255.0);
    return applyCurve(input, [=](double c) { return (c - black) / (white - black); });
}

} // namespace

void registerColorFilters(FilterRegistry& registry) {
    const QString color = QStringLiteral("Color");
    const QString adjust = QStringLiteral("ColorAdjust");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to change"));

    registry.add({QStringLiteral("Sepia"),
                  QStringLiteral("Warm brown tones of an old photograph"),
                  color,
                  {input, floatParam(QStringLiteral("Amount"), QStringLiteral("How strongly to tone"), 0.0,
                                     1.0, 1.0)}},
                 sepia);
    registry.add({QStringLiteral("Invert"),
                  QStringLiteral("Turns every colour into its opposite, like a negative"),
                  color,
                  {input}},
                 invert);
    registry.add({QStringLiteral("Monochrome"),
                  QStringLiteral("One colour in shades from black to full strength"),
                  color,
                  {input, colorParam(QStringLiteral("Color"), QStringLiteral("Colour of the brightest parts"),
                                     0xffffffff)}},
                 monochrome);
    registry.add(
        {QStringLiteral("Tint"),
         QStringLiteral("Colours the picture as if seen through tinted glass"),
         color,
         {input, colorParam(QStringLiteral("Color"), QStringLiteral("Colour of the glass"), 0xffffb060),
          floatParam(QStringLiteral("Amount"), QStringLiteral("How strongly to tint"), 0.0, 1.0, 0.5)}},
        tint);
    registry.add(
        {QStringLiteral("Duotone"),
         QStringLiteral("Maps dark parts to one colour and light parts to another"),
         color,
         {input, colorParam(QStringLiteral("Dark"), QStringLiteral("Colour of the shadows"), 0xff202060),
          colorParam(QStringLiteral("Light"), QStringLiteral("Colour of the highlights"), 0xffffe0a0)}},
        duotone);
    registry.add({QStringLiteral("Posterize"),
                  QStringLiteral("Reduces every channel to a few flat steps"),
                  color,
                  {input, floatParam(QStringLiteral("Levels"), QStringLiteral("Steps per colour channel"),
                                     2.0, 32.0, 4.0)}},
                 posterize);
    registry.add(
        {QStringLiteral("Threshold"),
         QStringLiteral("Black where the picture is dark, white where it is light"),
         color,
         {input, floatParam(QStringLiteral("Level"),
                            QStringLiteral("Brightness that divides black from white"), 0.0, 1.0, 0.5)}},
        threshold);
    registry.add({QStringLiteral("ColorKey"),
                  QStringLiteral("Makes one colour transparent, as for a green screen"),
                  color,
                  {input, colorParam(QStringLiteral("Key"), QStringLiteral("Colour to remove"), 0xff00ff00),
                   floatParam(QStringLiteral("Tolerance"),
                              QStringLiteral("How far a colour may differ and still go"), 0.0, 1.0, 0.3)}},
                 colorKey);

    registry.add(
        {QStringLiteral("Contrast"),
         QStringLiteral("Brightens or darkens and spreads or narrows the tones"),
         adjust,
         {input,
          floatParam(QStringLiteral("Brightness"), QStringLiteral("Added to every tone"), -1.0, 1.0, 0.0),
          floatParam(QStringLiteral("Contrast"), QStringLiteral("Distance of the tones from middle grey"),
                     0.0, 2.0, 1.5)}},
        contrast);
    registry.add({QStringLiteral("HueAdjust"),
                  QStringLiteral("Turns every colour around the colour wheel"),
                  adjust,
                  {input, floatParam(QStringLiteral("Hue"), QStringLiteral("Turn, where 1 is half the wheel"),
                                     -1.0, 1.0, 0.0)}},
                 hueAdjust);
    registry.add({QStringLiteral("Saturation"),
                  QStringLiteral("Makes colours paler or more vivid"),
                  adjust,
                  {input, floatParam(QStringLiteral("Saturation"), QStringLiteral("0 is grey, 1 unchanged"),
                                     0.0, 3.0, 1.5)}},
                 saturation);
    registry.add({QStringLiteral("Gamma"),
                  QStringLiteral("Lightens or darkens the middle tones, keeping black and white"),
                  adjust,
                  {input, floatParam(QStringLiteral("Gamma"),
                                     QStringLiteral("Above 1 lightens, below 1 darkens"), 0.2, 5.0, 1.5)}},
                 gamma);
    registry.add({QStringLiteral("Exposure"),
                  QStringLiteral("Changes the exposure as a camera would, in stops"),
                  adjust,
                  {input, floatParam(QStringLiteral("Exposure"),
                                     QStringLiteral("Stops of light added or taken"), -3.0, 3.0, 0.5)}},
                 exposure);
    registry.add({QStringLiteral("Temperature"),
                  QStringLiteral("Makes the light warmer or cooler"),
                  adjust,
                  {input, floatParam(QStringLiteral("Warmth"), QStringLiteral("Warmer above 0, cooler below"),
                                     -1.0, 1.0, 0.3)}},
                 temperature);
    registry.add(
        {QStringLiteral("Levels"),
         QStringLiteral("Stretches the tones between a black point and a white point"),
         adjust,
         {input,
          floatParam(QStringLiteral("BlackPoint"), QStringLiteral("Tone that becomes black"), 0.0, 1.0, 0.1),
          floatParam(QStringLiteral("WhitePoint"), QStringLiteral("Tone that becomes white"), 0.0, 1.0,
                     0.9)}},
        levels);
}

} // namespace lumetra
