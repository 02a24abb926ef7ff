#pragma once

#include <QImage>

#include <opencv2/core.hpp>

namespace lumetra {

// A cv::Mat over a QImage's pixels, without a copy: 8-bit BGRA in memory order, which is what
// QImage's 32-bit formats store on little-endian machines. The image must outlive the Mat.
inline cv::Mat matOf(QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(),
                   static_cast<size_t>(image.bytesPerLine()));
}

inline cv::Mat matOf(const QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()));
}

// A new image of the same size and format as like, for a filter to write into. Its memory comes from
// pictures of that size released since, where there are any: first writes to fresh memory cost the
// system a page fault for every 4 KB, which on a large picture or a run of slide frames is as slow as
// the filter itself.
QImage blankLike(const QImage& like);

} // namespace lumetra
