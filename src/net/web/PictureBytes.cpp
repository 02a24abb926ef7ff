/*
 * Tells a picture's format from its first bytes and decodes it no larger than a given box. The
 * kind found by signature is handed back in by the caller and picks the one reader format tried,
 * so the content is not probed a second time. The declared size is checked and the target size
 * chosen before pixels are read. Failures come back as text beside a null image, and nothing is
 * kept between calls.
 */
#include "web/PictureBytes.h"

#include "files/PictureLimits.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace lumetra::web {

namespace {

// The size is passed in because several signatures hold zero bytes, where a string length would
// stop early. Bytes shorter than the signature never match, so memcmp stays inside the array.
bool startsWith(const QByteArray& bytes, const char* signature, qsizetype size) {
    return bytes.size() >= size && std::memcmp(bytes.constData(), signature, size_t(size)) == 0;
}

// These names are both looked up in Qt's supported formats and given to the reader, so they must
// be spelled as Qt spells them. Empty for None, which decodeWebPicture takes as its refusal.
QByteArray readerFormat(PictureKind kind) {
    switch (kind) {
    case PictureKind::Jpeg:
        return "jpeg";
    case PictureKind::Png:
        return "png";
    case PictureKind::Gif:
        return "gif";
    case PictureKind::Bmp:
        return "bmp";
    case PictureKind::Tiff:
        return "tiff";
    case PictureKind::Ico:
        return "ico";
    case PictureKind::Icns:
        return "icns";
    case PictureKind::Jpeg2000:
        return "jp2";
    case PictureKind::Wmf:
        return "wmf";
    case PictureKind::None:
        break;
    }
    return {};
}

} // namespace

PictureKind pictureKind(const QByteArray& bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) {
        return PictureKind::Jpeg;
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) {
        return PictureKind::Png;
    }
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
        return PictureKind::Gif;
    }
    // "BM", then the file size and four reserved bytes that are zero in every writer's files: two
    // letters alone would take any text that starts with "BM".
    if (startsWith(bytes, "BM", 2) && bytes.size() >= 14 && bytes.at(6) == 0 && bytes.at(7) == 0 &&
        bytes.at(8) == 0 && bytes.at(9) == 0) {
        return PictureKind::Bmp;
    }
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4)) {
        return PictureKind::Tiff;
    }
    // Bytes 4 and 5 are the number of images in the icon file; a count of zero is not taken for an
    // icon.
    if (startsWith(bytes, "\0\0\1\0", 4) && bytes.size() >= 6 && (bytes.at(4) != 0 || bytes.at(5) != 0)) {
        return PictureKind::Ico;
    }
    if (startsWith(bytes, "icns", 4)) {
        return PictureKind::Icns;
    }
    // Either the boxed file's signature or a bare codestream, which starts with its own markers.
    if (startsWith(bytes, "\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith(bytes, "\xFF\x4F\xFF\x51", 4)) {
        return PictureKind::Jpeg2000;
    }
    // Placeable metafiles carry a key; plain ones start with their type (memory or disk) and a header
    // size of nine words.
    if (startsWith(bytes, "\xD7\xCD\xC6\x9A", 4) || startsWith(bytes, "\1\0\x09\0", 4) ||
        startsWith(bytes, "\2\0\x09\0", 4)) {
        return PictureKind::Wmf;
    }
    return PictureKind::None;
}

QString pictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case PictureKind::Png:
        return QStringLiteral("PNG");
    case PictureKind::Gif:
        return QStringLiteral("GIF");
    case PictureKind::Bmp:
        return QStringLiteral("BMP");
    case PictureKind::Tiff:
        return QStringLiteral("TIFF");
    case PictureKind::Ico:
        return QStringLiteral("ICO");
    case PictureKind::Icns:
        return QStringLiteral("ICNS");
    case PictureKind::Jpeg2000:
        return QStringLiteral("JPEG 2000");
    case PictureKind::Wmf:
        return QStringLiteral("WMF");
    case PictureKind::None:
        break;
    }
    return {};
}

QSize textureDecodeSize(const QSize& full, const QSize& box, PictureKind kind) {
    if (!full.isValid() || box.isEmpty() || (full.width() <= box.width() && full.height() <= box.height())) {
        return full;
    }
    // scaled() rounds down, so a very thin picture could lose a side: 10000 x 1 in a 2048 box
    // gives 2048 x 0, raised here to 2048 x 1.
    const QSize fitted = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (kind != PictureKind::Jpeg) {
        return fitted;
    }
    // Tried from the largest down. 4100 x 3000 in a 2048 box: one half is 2050 wide and too large,
    // one quarter is 1025, and 1025 * 4 is less than 2048 * 3, so the fitted size is used.
    for (const int denominator : {2, 4, 8}) {
        const QSize direct((full.width() + denominator - 1) / denominator,
                           (full.height() + denominator - 1) / denominator);
        if (direct.width() <= box.width() && direct.height() <= box.height()) {
            // The first direct size that fits, unless it gives up more than a quarter of each side.
            return direct.width() * 4 >= fitted.width() * 3 ? direct : fitted;
        }
    }
    return fitted;
}

DecodedPicture decodeWebPicture(const QByteArray& bytes, PictureKind kind, const QSize& box) {
    const QByteArray format = readerFormat(kind);
    if (format.isEmpty()) {
        return {QImage(), QStringLiteral("it is not a picture")};
    }
    // Which formats can be read depends on the image plugins installed, so a recognised kind may
    // still be refused here.
    if (!QImageReader::supportedImageFormats().contains(format)) {
        return {QImage(), QStringLiteral("%1 pictures cannot be shown here").arg(pictureKindName(kind))};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kWebPictureAllocationMiB);
    // Read from the header, without decoding. When the format cannot tell its size this is
    // invalid, and the picture is then read unscaled.
    const QSize full = reader.size();
    if (full.isValid() && !pictureSizeAllowed(full)) {
        return {QImage(), QStringLiteral("the picture declares %1 x %2 pixels, more than can be shown")
                              .arg(full.width())
                              .arg(full.height())};
    }
    if (full.isValid()) {
        const QSize wanted = textureDecodeSize(full, box, kind);
        if (wanted != full) {
            // Must be set before read(); the reader then scales while decoding.
            reader.setScaledSize(wanted);
        }
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return {QImage(), QStringLiteral("the %1 picture cannot be decoded (%2)")
                              .arg(pictureKindName(kind), reader.errorString())};
    }
    return {std::move(picture), QString()};
}

} // namespace lumetra::web
