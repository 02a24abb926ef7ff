#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

namespace lumetra {

// The sheet of up to twelve pictures that the Batch tab's "Merge 12" writes.
namespace ContactSheet {

inline constexpr int MaxPictures = 12;
inline constexpr QSize Size{860, 800};
inline constexpr QRgb Background = 0xFFF0F8FF;

// The size a picture is drawn at: a quarter of a large one (width 301 or more), a middle one as it
// is (150 to 300), four times a small one; then shrunk, keeping its shape, if it is wider or taller
// than the sheet leaves room for.
QSize drawnSize(QSize picture);

// Where each picture goes, in order, rows filled left to right: a picture starts a new row before
// it would cross the right edge, and a row is as tall as its tallest picture. A picture that would
// cross the bottom edge is left off (an empty rectangle).
QList<QRect> layOut(const QList<QSize>& pictures);

// The sheet with the pictures drawn into their places (null pictures are left off).
QImage draw(const QList<QImage>& pictures, const QList<QRect>& places);

} // namespace ContactSheet

} // namespace lumetra
