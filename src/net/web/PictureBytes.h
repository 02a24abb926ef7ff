#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lumetra::web {

// The picture formats a fetched address may hold, told by their first bytes; a server's Content-Type
// and the address's extension are not trusted.
enum class PictureKind { None, Jpeg, Png, Gif, Bmp, Tiff, Ico, Icns, Jpeg2000, Wmf };

PictureKind pictureKind(const QByteArray& bytes);
// The name the kind is known by in messages ("JPEG 2000"); empty for None.
QString pictureKindName(PictureKind kind);

// Qt's own allocation limit for one decoded picture, in MiB: kept for pictures from the web.
inline constexpr int kWebPictureAllocationMiB = 128;

struct DecodedPicture {
    QImage picture;
    QString failure; // why there is no picture; empty with one
};

// The size a picture of size full is decoded at to fit box. A JPEG gets the largest size its decoder
// makes directly (1/2, 1/4 or 1/8 of each side, rounded up) that fits: a 4000 x 3000 photo is decoded at
// 2000 x 1500, without the resampling a size such as 2048 x 1536 costs on top (a third of the time).
// Other kinds, and a JPEG whose direct sizes are too large or give up more than a quarter of each side,
// are fitted to box, proportions kept. A picture that
// fits already keeps its size.
QSize textureDecodeSize(const QSize& full, const QSize& box, PictureKind kind);

// Decodes bytes of the given kind into a picture that fits box (at textureDecodeSize) (proportions kept,
// smaller pictures keep their size). A declared size beyond the allocation limit is refused before decoding.
DecodedPicture decodeWebPicture(const QByteArray& bytes, PictureKind kind, const QSize& box);

} // namespace lumetra::web
