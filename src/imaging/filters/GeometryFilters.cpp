#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

cv::Scalar premultipliedBgra(QRgb color) {
    const QRgb p = qPremultiply(color);
    return cv::Scalar(qBlue(p), qGreen(p), qRed(p), qAlpha(p));
}

cv::Point2f pictureCentre(const QImage& image) {
    return {(image.width() - 1) / 2.0F, (image.height() - 1) / 2.0F};
}

// The picture moved by an affine matrix (from picture to result), uncovered parts in the background colour.
QImage warped(const QImage& input, const cv::Mat& matrix, const cv::Scalar& background,
              int border = cv::BORDER_CONSTANT) {
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::warpAffine(matOf(input), dst, matrix, dst.size(), cv::INTER_LINEAR, border, background);
    return out;
}

QImage rotate(const QImage& input, const QImage&, const FilterValues& v) {
    return warped(input, cv::getRotationMatrix2D(pictureCentre(input), -v.number(1), 1.0),
                  premultipliedBgra(v.color(2)));
}

QImage flip(const QImage& input, int code) {
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::flip(matOf(input), dst, code);
    return out;
}

QImage zoom(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double z = v.number(2);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << z, 0, c.x() * (1 - z), 0, z, c.y() * (1 - z));
    return warped(input, m, cv::Scalar(), cv::BORDER_REPLICATE);
}

QImage shear(const QImage& input, const QImage&, const FilterValues& v) {
    const cv::Point2f c = pictureCentre(input);
    const double sx = v.number(1);
    const double sy = v.number(2);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, sx, -sx * c.y, sy, 1, -sy * c.x);
    return warped(input, m, premultipliedBgra(v.color(3)));
}

QImage perspective(const QImage& input, const QImage&, const FilterValues& v) {
    const float w = static_cast<float>(input.width());
    const float h = static_cast<float>(input.height());
    const float tilt = static_cast<float>(v.number(1));
    // Leaning back pulls the top edge in and pushes the bottom edge out by the same share.
    const float in = std::abs(tilt) * w * 0.3F;
    const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cv::Point2f to[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    if (tilt >= 0) {
        to[0].x += in;
        to[1].x -= in;
    } else {
        to[3].x += in;
        to[2].x -= in;
    }
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::warpPerspective(matOf(input), dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        premultipliedBgra(v.color(2)));
    return out;
}

QImage scroll(const QImage& input, const QImage&, const FilterValues& v) {
    const double dx = v.number(1) * input.width();
    const double dy = v.number(2) * input.height();
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    return warped(input, m, cv::Scalar(), cv::BORDER_WRAP);
}

} // namespace

void registerGeometryFilters(FilterRegistry& registry) {
    const QString geometry = QStringLiteral("Geometry");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to move"));
    const FilterParam background =
        colorParam(QStringLiteral("Background"), QStringLiteral("Colour of the uncovered parts"), 0xff000000);

    registry.add({QStringLiteral("Rotate"),
                  QStringLiteral("Turns the picture about its centre"),
                  geometry,
                  {input,
                   floatParam(QStringLiteral("Angle"), QStringLiteral("Clockwise turn in degrees"), -180.0,
                              180.0, 15.0),
                   background}},
                 rotate);
    registry.add({QStringLiteral("FlipHorizontal"),
                  QStringLiteral("Mirrors the picture left to right"),
                  geometry,
                  {input}},
                 [](const QImage& picture, const QImage&, const FilterValues&) { return flip(picture, 1); });
    registry.add({QStringLiteral("FlipVertical"),
                  QStringLiteral("Turns the picture upside down as in a mirror"),
                  geometry,
                  {input}},
                 [](const QImage& picture, const QImage&, const FilterValues&) { return flip(picture, 0); });
    registry.add(
        {QStringLiteral("Zoom"),
         QStringLiteral("Enlarges the picture around a point, cropping the rest"),
         geometry,
         {input,
          pointParam(QStringLiteral("Center"), QStringLiteral("Point that stays in place"), {150, 150}),
          floatParam(QStringLiteral("Zoom"), QStringLiteral("Enlargement"), 1.0, 10.0, 2.0)}},
        zoom);
    registry.add(
        {QStringLiteral("Shear"),
         QStringLiteral("Slants the picture sideways or up and down"),
         geometry,
         {input, floatParam(QStringLiteral("ShearX"), QStringLiteral("Sideways slant"), -1.0, 1.0, 0.2),
          floatParam(QStringLiteral("ShearY"), QStringLiteral("Upright slant"), -1.0, 1.0, 0.0), background}},
        shear);
    registry.add({QStringLiteral("Perspective"),
                  QStringLiteral("Leans the picture back or forward, as seen at an angle"),
                  geometry,
                  {input,
                   floatParam(QStringLiteral("Tilt"), QStringLiteral("Lean back above 0, forward below"),
                              -1.0, 1.0, 0.3),
                   background}},
                 perspective);
    registry.add(
        {QStringLiteral("Scroll"),
         QStringLiteral("Shifts the picture, wrapping round at the edges"),
         geometry,
         {input,
          floatParam(QStringLiteral("OffsetX"), QStringLiteral("Shift beside the width"), -1.0, 1.0, 0.25),
          floatParam(QStringLiteral("OffsetY"), QStringLiteral("Shift beside the height"), -1.0, 1.0, 0.0)}},
        scroll);
}

} // namespace lumetra
