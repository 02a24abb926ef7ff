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

// Decodes bytes of the given kind into a picture that fits box (proportions kept, smaller pictures
// keep their size). A declared size beyond the allocation limit is refused before decoding.
DecodedPicture decodeWebPicture(const QByteArray& bytes, PictureKind kind, const QSize& box);

} // namespace lumetra::web
