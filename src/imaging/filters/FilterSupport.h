#pragma once

#include "filters/CvImage.h"
#include "filters/Filter.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

// Lengths in pixels are given for a picture of about 300 pixels on its shorter side and grow with
// the picture, so a preview and the full-size picture look alike.
inline double sizeScale(const QImage& image) {
    return std::max(1.0, std::min(image.width(), image.height()) / 300.0);
}

// A Gaussian blur whose cost does not grow with the radius: wide blurs run on a shrunken copy
// (where the blur hides the loss of detail) and are scaled back up. The shrunken copy keeps four of its
// pixels to a sigma, which stays above 50 dB PSNR against the full-size blur.
inline void wideGaussian(const cv::Mat& src, cv::Mat& dst, double sigma) {
    constexpr double kDirectSigma = 6.0;
    if (sigma <= kDirectSigma || !filterShortcutsAllowed()) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
        return;
    }
    const double factor = sigma / (kDirectSigma / 1.5);
    const cv::Size small(std::max(1, static_cast<int>(std::lround(src.cols / factor))),
                         std::max(1, static_cast<int>(std::lround(src.rows / factor))));
    cv::Mat shrunk;
    cv::resize(src, shrunk, small, 0, 0, cv::INTER_AREA);
    // Mirrored about the picture's edge rather than its outer pixels: at the shrunken scale the two lie
    // a whole factor apart, and at full size the outer pixels sit on the edge.
    cv::GaussianBlur(shrunk, shrunk, cv::Size(0, 0), kDirectSigma / 1.5, kDirectSigma / 1.5,
                     cv::BORDER_REFLECT);
    cv::resize(shrunk, dst, src.size(), 0, 0, cv::INTER_LINEAR);
}

// Premultiplied pixels must keep every colour at or below alpha; colour changes that assume opaque
// pixels restore that at the rim of transparent areas.
inline void clampToAlpha(cv::Mat& bgra) {
    for (int y = 0; y < bgra.rows; ++y) {
        // Most rows are opaque: an AND over the row (which vectorises) finds them in one quick read.
        const auto* words = bgra.ptr<quint32>(y);
        quint32 all = 0xFFFFFFFFU;
        for (int x = 0; x < bgra.cols; ++x) {
            all &= words[x];
        }
        if ((all >> 24) == 0xFFU) {
            continue;
        }
        uchar* p = bgra.ptr<uchar>(y);
        for (int x = 0; x < bgra.cols; ++x, p += 4) {
            const uchar a = p[3];
            if (a != 255) {
                p[0] = std::min(p[0], a);
                p[1] = std::min(p[1], a);
                p[2] = std::min(p[2], a);
            }
        }
    }
}

} // namespace lumetra
