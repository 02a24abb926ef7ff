#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace lumetra {

// Pictures are printed at no more than this many pixels per inch of their box: finer detail does not
// show on paper, and a camera's 12-megapixel photo drawn whole makes megabytes per page.
inline constexpr int kPrintPixelsPerInch = 300;

// The size to decode a picture of size original at for a box of box device pixels at dpi: the box at
// 300 pixels per inch, never larger than the picture itself; keepAspect fits the picture's shape
// inside, otherwise it takes the box's shape (the picture is stretched over the box).
QSize printDecodeSize(QSize original, QSize box, int dpi, bool keepAspect);

// Decodes the picture at path at printDecodeSize (safe on any thread). A null image when it cannot
// be read or declares a size too large to open.
QImage decodeForPrint(const QString& path, QSize box, int dpi, bool keepAspect);

// Where a picture of size picture goes inside box: the whole box, or fitted into it at its top, centred
// across it.
QRect placeInBox(QSize picture, const QRect& box, bool keepAspect);

} // namespace lumetra
