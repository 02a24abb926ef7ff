#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

int countOf(double value) {
    return std::max(1, static_cast<int>(std::lround(value)));
}

// The picture shrunk to one tile of an n x n grid, laid into every tile; mirrored tiles alternate
// their direction so neighbours meet seamlessly.
QImage tiled(const QImage& input, int n, bool mirrored) {
    const cv::Mat src = matOf(input);
    const int tileW = std::max(1, (src.cols + n - 1) / n);
    const int tileH = std::max(1, (src.rows + n - 1) / n);
    cv::Mat tile;
    cv::resize(src, tile, cv::Size(tileW, tileH), 0, 0, cv::INTER_AREA);
    cv::Mat flips[4];
    flips[0] = tile;
    if (mirrored) {
        cv::flip(tile, flips[1], 1);
        cv::flip(tile, flips[2], 0);
        cv::flip(tile, flips[3], -1);
    }
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    for (int row = 0, y = 0; y < dst.rows; ++row, y += tileH) {
        for (int col = 0, x = 0; x < dst.cols; ++col, x += tileW) {
            const int kind = mirrored ? (col % 2) + 2 * (row % 2) : 0;
            const cv::Rect area(x, y, std::min(tileW, dst.cols - x), std::min(tileH, dst.rows - y));
            flips[kind](cv::Rect(0, 0, area.width, area.height)).copyTo(dst(area));
        }
    }
    return out;
}

QImage tiler(const QImage& input, const QImage&, const FilterValues& v) {
    return tiled(input, countOf(v.number(1)), false);
}

QImage mirrorTiler(const QImage& input, const QImage&, const FilterValues& v) {
    return tiled(input, countOf(v.number(1)), true);
}

QImage pixelate(const QImage& input, const QImage&, const FilterValues& v) {
    const int cell = countOf(v.number(1));
    const cv::Mat src = matOf(input);
    const cv::Size grid((src.cols + cell - 1) / cell, (src.rows + cell - 1) / cell);
    cv::Mat means;
    cv::resize(src, means, grid, 0, 0, cv::INTER_AREA);
    QImage out = blankLike(input);
    for (int y = 0; y < out.height(); ++y) {
        const auto* m = means.ptr<QRgb>(y / cell);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            d[x] = m[x / cell];
        }
    }
    return out;
}

QImage triangleTiles(const QImage& input, const QImage&, const FilterValues& v) {
    // Squares cut along their diagonal; each half takes the colour under its centroid.
    const int size = countOf(v.number(1));
    const int w = input.width();
    const int h = input.height();
    QImage out = blankLike(input);
    const auto pick = [&](double x, double y) {
        const int sx = std::clamp(static_cast<int>(x), 0, w - 1);
        const int sy = std::clamp(static_cast<int>(y), 0, h - 1);
        return reinterpret_cast<const QRgb*>(input.constScanLine(sy))[sx];
    };
    for (int y = 0; y < h; ++y) {
        const int top = (y / size) * size;
        const int v0 = y - top;
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int left = 0; left < w; left += size) {
            const QRgb upper = pick(left + size * 2.0 / 3.0, top + size / 3.0);
            const QRgb lower = pick(left + size / 3.0, top + size * 2.0 / 3.0);
            const int end = std::min(w, left + size);
            for (int x = left; x < end; ++x) {
                d[x] = (x - left) >= v0 ? upper : lower;
            }
        }
    }
    return out;
}

QImage kaleidoscope(const QImage& input, const QImage&, const FilterValues& v) {
    const QPointF c = v.point(1);
    const double wedge = 2.0 * CV_PI / countOf(v.number(2));
    const double turn = v.number(3) * CV_PI / 180.0;
    const cv::Mat src = matOf(input);
    cv::Mat mapX(src.size(), CV_32F);
    cv::Mat mapY(src.size(), CV_32F);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            float* mx = mapX.ptr<float>(y);
            float* my = mapY.ptr<float>(y);
            const double dy = y - c.y();
            for (int x = 0; x < src.cols; ++x) {
                const double dx = x - c.x();
                const double r = std::sqrt(dx * dx + dy * dy);
                // Fold the angle into one wedge, mirrored every other wedge.
                double a = std::fmod(std::atan2(dy, dx) - turn, 2.0 * wedge);
                if (a < 0) {
                    a += 2.0 * wedge;
                }
                if (a > wedge) {
                    a = 2.0 * wedge - a;
                }
                a += turn;
                mx[x] = static_cast<float>(c.x() + r * std::cos(a));
                my[x] = static_cast<float>(c.y() + r * std::sin(a));
            }
        }
    });
    QImage out = blankLike(input);
    cv::Mat dst = matOf(out);
    cv::remap(src, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
}

} // namespace

void registerTileFilters(FilterRegistry& registry) {
    const QString tiles = QStringLiteral("Tiles");
    const FilterParam input = bitmapParam(QStringLiteral("Input"), QStringLiteral("The picture to tile"));

    registry.add({QStringLiteral("Tiler"),
                  QStringLiteral("Repeats the shrunken picture in a grid"),
                  tiles,
                  {input, floatParam(QStringLiteral("Tiles"), QStringLiteral("Tiles across and down"), 1.0,
                                     20.0, 3.0)}},
                 tiler);
    registry.add({QStringLiteral("MirrorTiler"),
                  QStringLiteral("Repeats the shrunken picture in a grid, mirroring every other tile"),
                  tiles,
                  {input, floatParam(QStringLiteral("Tiles"), QStringLiteral("Tiles across and down"), 1.0,
                                     20.0, 2.0)}},
                 mirrorTiler);
    registry.add({QStringLiteral("Pixelate"),
                  QStringLiteral("Large square pixels, each the average of what it covers"),
                  tiles,
                  {input, floatParam(QStringLiteral("CellSize"), QStringLiteral("Side of a square in pixels"),
                                     1.0, 200.0, 8.0)}},
                 pixelate);
    registry.add({QStringLiteral("TriangleTiles"),
                  QStringLiteral("A mosaic of flat-coloured triangles"),
                  tiles,
                  {input, floatParam(QStringLiteral("Size"), QStringLiteral("Side of a tile pair in pixels"),
                                     2.0, 200.0, 16.0)}},
                 triangleTiles);
    registry.add(
        {QStringLiteral("Kaleidoscope"),
         QStringLiteral("Mirrored wedges around a point, as in a kaleidoscope"),
         tiles,
         {input, pointParam(QStringLiteral("Center"), QStringLiteral("Centre of the pattern"), {150, 150}),
          floatParam(QStringLiteral("Segments"), QStringLiteral("Number of mirrored wedge pairs"), 2.0, 24.0,
                     6.0),
          floatParam(QStringLiteral("Angle"), QStringLiteral("Turn of the pattern in degrees"), 0.0, 360.0,
                     0.0)}},
        kaleidoscope);
}

} // namespace lumetra
