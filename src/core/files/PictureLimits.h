#pragma once

#include <QSize>

namespace lumetra {

// The largest picture any decoder is asked to open, in pixels: a 200-megapixel panorama still opens,
// while a few hundred bytes that declare 46000 x 46000 are refused before anything is allocated.
// Every path that decodes a picture checks the declared size against it first.
inline constexpr qint64 kMaxPicturePixels = 200'000'000;

// The same limit as Qt's image reader takes it (QImageReader::setAllocationLimit, in MiB), for
// 32-bit pixels.
inline constexpr int kMaxPictureMiB = static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1;

inline bool pictureSizeAllowed(const QSize& size) {
    return size.width() > 0 && size.height() > 0 &&
           static_cast<qint64>(size.width()) * size.height() <= kMaxPicturePixels;
}

} // namespace lumetra
