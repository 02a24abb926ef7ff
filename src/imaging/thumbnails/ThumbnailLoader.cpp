#include "thumbnails/ThumbnailLoader.h"

#include "files/PictureLimits.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QTransform>
#include <QUrl>
#include <QtEndian>

#include <turbojpeg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace lumetra {

namespace {

// An embedded thumbnail smaller than this (longer side) looks blurred when shown at 256 px.
constexpr int kMinExifThumbnail = 120;
// The embedded thumbnail must have the picture's shape within this much, or it carries black bars.
constexpr double kAspectTolerance = 0.08;
// APP1 (EXIF) is at most 64 KiB and sits near the start; this much covers it and the frame header.
constexpr qint64 kHeadBytes = 128LL * 1024;
// Files and decode buffers beyond these are refused: the files are untrusted.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
constexpr qint64 kMaxPixelBytes = 128LL * 1024 * 1024;
constexpr int kAllocationLimitMb = 128;
// A progressive JPEG (or one whose first scan lacks a component) makes libjpeg hold the DCT coefficients
// of the whole picture, 128 bytes per 8 x 8 block of every component, whatever the output scale: about
// 3 bytes per pixel for colour photos. Such files are taken up to this much (an 85-megapixel 4:2:0
// photo), and all workers together never hold more than this at once.
constexpr qint64 kMaxCoefficientBytes = 256LL * 1024 * 1024;
// An EXIF thumbnail lives in a 64 KiB segment: anything declaring more than this is not one.
constexpr int kMaxExifThumbnail = 1024;

// ----- EXIF -----

struct ExifInfo {
    int orientation = 1;        // 1..8, as in TIFF tag 0x0112
    qsizetype thumbOffset = -1; // the IFD1 JPEG, as an offset into the scanned buffer
    qsizetype thumbLength = 0;
};

// Reads a TIFF structure (the body of an APP1 Exif segment) with every offset checked against its size.
class TiffReader {
public:
    TiffReader(const uchar* data, size_t size)
        : data_(data)
        , size_(size) {}

    bool open() {
        if (size_ < 8) {
            return false;
        }
        if (data_[0] == 'I' && data_[1] == 'I') {
            little_ = true;
        } else if (data_[0] == 'M' && data_[1] == 'M') {
            little_ = false;
        } else {
            return false;
        }
        return u16(2) == 42;
    }
    uint32_t firstIfd() const { return u32(4); }

    // Calls entry(tag, type, count, offsetOfValueField) for each entry of the IFD at `offset`; returns
    // the offset of the next IFD (0 when none or out of bounds).
    template <typename F>
    uint32_t walkIfd(uint32_t offset, F entry) const {
        if (offset < 8 || !fits(offset, 2)) {
            return 0;
        }
        const uint32_t count = u16(offset);
        const size_t entries = size_t(offset) + 2;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = entries + size_t(i) * 12;
            if (!fits(at, 12)) {
                return 0;
            }
            entry(u16(at), u16(at + 2), u32(at + 4), at + 8);
        }
        const size_t next = entries + size_t(count) * 12;
        return fits(next, 4) ? u32(next) : 0;
    }

    // A SHORT or LONG value held in an entry's value field.
    int64_t integer(uint16_t type, uint32_t count, size_t field) const {
        if (count < 1) {
            return -1;
        }
        if (type == 3) {
            return u16(field);
        }
        if (type == 4) {
            return u32(field);
        }
        return -1;
    }

    bool fits(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }

private:
    uint32_t u16(size_t at) const {
        return little_ ? uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8
                       : uint32_t(data_[at]) << 8 | uint32_t(data_[at + 1]);
    }
    uint32_t u32(size_t at) const {
        return little_ ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }

    const uchar* data_;
    size_t size_;
    bool little_ = true;
};

void parseTiff(const uchar* tiff, size_t size, qsizetype base, ExifInfo& info) {
    TiffReader reader(tiff, size);
    if (!reader.open()) {
        return;
    }
    const uint32_t ifd0 = reader.firstIfd();
    const uint32_t ifd1 =
        reader.walkIfd(ifd0, [&](uint16_t tag, uint16_t type, uint32_t count, size_t field) {
            if (tag == 0x0112) {
                const int64_t value = reader.integer(type, count, field);
                info.orientation = value >= 1 && value <= 8 ? int(value) : 1;
            }
        });
    if (ifd1 == 0 || ifd1 == ifd0) {
        return;
    }
    int64_t offset = -1;
    int64_t length = -1;
    reader.walkIfd(ifd1, [&](uint16_t tag, uint16_t type, uint32_t count, size_t field) {
        if (tag == 0x0201) {
            offset = reader.integer(type, count, field);
        } else if (tag == 0x0202) {
            length = reader.integer(type, count, field);
        }
    });
    if (offset >= 8 && length >= 4 && reader.fits(size_t(offset), size_t(length)) && tiff[offset] == 0xFF &&
        tiff[offset + 1] == 0xD8) {
        info.thumbOffset = base + qsizetype(offset);
        info.thumbLength = qsizetype(length);
    }
}

bool isJpeg(const QByteArray& bytes) {
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Walks the marker segments before the scan and reads the first APP1 Exif segment found.
ExifInfo scanExif(const QByteArray& bytes) {
    ExifInfo info;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            break;
        }
        const uchar marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) { // start of scan, end of image
            break;
        }
        const qsizetype length = qsizetype(data[at + 2]) << 8 | data[at + 3];
        if (length < 2) {
            break;
        }
        const qsizetype body = at + 4;
        const qsizetype bodyLength = std::min(length - 2, size - body);
        if (marker == 0xE1 && bodyLength >= 6 && std::equal(data + body, data + body + 6, "Exif\0\0")) {
            parseTiff(data + body + 6, size_t(bodyLength - 6), body + 6, info);
            break;
        }
        at += 2 + length;
    }
    return info;
}

QImage oriented(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5: // transpose
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7: // transverse
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QSize fitted(QSize size) {
    if (size.width() <= ThumbnailLoader::kSize && size.height() <= ThumbnailLoader::kSize) {
        return size;
    }
    return size.scaled(ThumbnailLoader::kSize, ThumbnailLoader::kSize, Qt::KeepAspectRatio)
        .expandedTo(QSize(1, 1));
}

QImage shrunk(const QImage& image) {
    const QSize target = fitted(image.size());
    return target == image.size() ? image
                                  : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ----- JPEG through libjpeg-turbo -----

struct TurboDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Turbo = std::unique_ptr<void, TurboDeleter>;

struct JpegHeader {
    int width = 0;
    int height = 0;
};

bool readJpegHeader(tjhandle handle, const uchar* data, size_t size, JpegHeader& header) {
    int subsampling = 0;
    int colorspace = 0;
    return tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &header.width, &header.height,
                               &subsampling, &colorspace) == 0 &&
           header.width > 0 && header.height > 0;
}

// What libjpeg will allocate for a JPEG, read from its frame and first scan headers before any decoder
// sees the file. The file is untrusted: a few hundred bytes may declare 46000 x 46000.
struct JpegFrame {
    bool found = false; // a frame header that libjpeg would take
    int width = 0;
    int height = 0;
    // Progressive, or a first scan without every component: libjpeg then keeps the coefficients of
    // the whole picture in memory, whatever the output scale.
    bool buffered = false;
    qint64 coefficientBytes = 0; // what those buffers take
};

// Finds the markers as libjpeg does (skipping stray bytes and fill bytes) up to the first scan.
JpegFrame readJpegFrame(const uchar* data, size_t size) {
    JpegFrame frame;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return frame;
    }
    constexpr int kMaxComponents = 10; // libjpeg's own limit
    int components = 0;
    int hSampling[kMaxComponents] = {};
    int vSampling[kMaxComponents] = {};
    bool progressive = false;
    size_t at = 2;
    while (at < size) {
        while (at < size && data[at] != 0xFF) {
            ++at;
        }
        while (at < size && data[at] == 0xFF) {
            ++at;
        }
        if (at >= size) {
            break;
        }
        const uchar marker = data[at++];
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue; // stuffed zero, restart or TEM: no length
        }
        if (marker == 0xD8) {
            return {}; // a second start of image: libjpeg refuses the file
        }
        if (marker == 0xD9 || at + 2 > size) {
            break;
        }
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2) {
            break;
        }
        const uchar* body = data + at + 2;
        const size_t bodyLength = std::min(length - 2, size - at - 2);
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && !frame.found) {
            if (bodyLength < 6) {
                return {};
            }
            frame.height = int(body[1]) << 8 | body[2];
            frame.width = int(body[3]) << 8 | body[4];
            components = body[5];
            if (components < 1 || components > kMaxComponents || bodyLength < 6 + size_t(components) * 3) {
                return {};
            }
            for (int i = 0; i < components; ++i) {
                hSampling[i] = body[6 + i * 3 + 1] >> 4;
                vSampling[i] = body[6 + i * 3 + 1] & 15;
                if (hSampling[i] < 1 || hSampling[i] > 4 || vSampling[i] < 1 || vSampling[i] > 4) {
                    return {};
                }
            }
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frame.found = true;
        } else if (marker == 0xDA) {
            if (!frame.found) {
                return {};
            }
            const int inScan = bodyLength >= 1 ? body[0] : 0;
            frame.buffered = progressive || inScan < components;
            break;
        }
        at += length;
    }
    if (!frame.found) {
        return {};
    }
    if (!frame.buffered && progressive) {
        frame.buffered = true; // no scan header found: assume the worst
    }
    if (frame.buffered) {
        const int hMax = *std::max_element(hSampling, hSampling + components);
        const int vMax = *std::max_element(vSampling, vSampling + components);
        const auto blocks = [](qint64 samples, int factor, int maxFactor) {
            const qint64 inBlocks = (samples * factor + qint64(maxFactor) * 8 - 1) / (qint64(maxFactor) * 8);
            return (inBlocks + factor - 1) / factor * factor;
        };
        for (int i = 0; i < components; ++i) {
            frame.coefficientBytes += blocks(frame.width, hSampling[i], hMax) *
                                      blocks(frame.height, vSampling[i], vMax) * 64 * qint64(sizeof(short));
        }
    }
    return frame;
}

// Reads the frame of a JPEG and tells whether libjpeg (libjpeg-turbo's or Qt's) may be let at the file
// at all: the declared size within the picture limit, the whole-picture buffers within theirs, and
// libjpeg reading the same size from it as this reader did.
bool jpegAllowed(const uchar* data, size_t size, JpegFrame& frame) {
    frame = readJpegFrame(data, size);
    if (!frame.found || !pictureSizeAllowed(QSize(frame.width, frame.height)) ||
        frame.coefficientBytes > kMaxCoefficientBytes) {
        return false;
    }
    Turbo turbo(tjInitDecompress());
    JpegHeader header;
    return turbo && readJpegHeader(turbo.get(), data, size, header) && header.width == frame.width &&
           header.height == frame.height;
}

// The whole-picture coefficient buffers of all workers share one budget, in MiB, so that a folder of
// large progressive files is decoded one after another rather than all at once.
QSemaphore& coefficientBudget() {
    static QSemaphore budget(int(kMaxCoefficientBytes >> 20));
    return budget;
}

class BudgetHold {
public:
    explicit BudgetHold(qint64 bytes)
        : units_(int((bytes + (1 << 20) - 1) >> 20)) {
        if (units_ > 0) {
            coefficientBudget().acquire(units_);
        }
    }
    ~BudgetHold() {
        if (units_ > 0) {
            coefficientBudget().release(units_);
        }
    }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

private:
    int units_;
};

// Decodes at the smallest libjpeg-turbo scale whose result still covers `cover` (as stored, capped at the
// full size). A truncated file gives what could be decoded (libjpeg-turbo's warning), as other viewers
// show. The caller has checked the file with jpegAllowed().
QImage decodeJpegCovering(const uchar* data, size_t size, const JpegFrame& frame, QSize cover) {
    Turbo turbo(tjInitDecompress());
    if (!turbo) {
        return {};
    }
    const JpegHeader header{frame.width, frame.height};
    const int wantedWidth = std::min(header.width, cover.width());
    const int wantedHeight = std::min(header.height, cover.height());
    int factorCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
    tjscalingfactor best{1, 1};
    qint64 bestArea = qint64(header.width) * header.height;
    for (int i = 0; factors && i < factorCount; ++i) {
        const int scaledWidth = TJSCALED(header.width, factors[i]);
        const int scaledHeight = TJSCALED(header.height, factors[i]);
        if (scaledWidth >= wantedWidth && scaledHeight >= wantedHeight &&
            qint64(scaledWidth) * scaledHeight < bestArea) {
            best = factors[i];
            bestArea = qint64(scaledWidth) * scaledHeight;
        }
    }
    const int width = TJSCALED(header.width, best);
    const int height = TJSCALED(header.height, best);
    if (qint64(width) * height * 4 > kMaxPixelBytes) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr int kPixelFormat = TJPF_BGRA; // alpha comes out 0xFF, as RGB32 wants
#else
    constexpr int kPixelFormat = TJPF_ARGB;
#endif
    const BudgetHold budget(frame.coefficientBytes);
    if (tjDecompress2(turbo.get(), data, static_cast<unsigned long>(size), image.bits(), width,
                      int(image.bytesPerLine()), height, kPixelFormat, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(turbo.get()) != TJERR_WARNING) {
        return {};
    }
    return image;
}

// Decodes at the smallest libjpeg-turbo scale that still covers the thumbnail, then shrinks to fit.
QImage decodeJpeg(const uchar* data, size_t size, const JpegFrame& frame) {
    const int longer = std::max(frame.width, frame.height);
    const int wanted = std::min(longer, int(ThumbnailLoader::kSize));
    // The longer side decides: cover it and the shorter one follows the picture's shape.
    const QSize cover = frame.width >= frame.height ? QSize(wanted, 1) : QSize(1, wanted);
    const QImage image = decodeJpegCovering(data, size, frame, cover);
    return image.isNull() ? image : shrunk(image);
}

// The EXIF thumbnail, when it is big enough, has the picture's shape and is what a thumbnail can be;
// null otherwise (the picture itself is decoded then).
QImage exifThumbnail(const QByteArray& head, const ExifInfo& info) {
    if (info.thumbOffset < 0) {
        return {};
    }
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    const auto* thumbData = data + info.thumbOffset;
    const auto thumbSize = size_t(info.thumbLength);
    JpegFrame thumb;
    if (!jpegAllowed(thumbData, thumbSize, thumb) ||
        std::max(thumb.width, thumb.height) < kMinExifThumbnail ||
        std::max(thumb.width, thumb.height) > kMaxExifThumbnail) {
        return {};
    }
    Turbo turbo(tjInitDecompress());
    JpegHeader main;
    if (turbo && readJpegHeader(turbo.get(), data, size_t(head.size()), main)) {
        const double mainAspect = double(main.width) / main.height;
        const double thumbAspect = double(thumb.width) / thumb.height;
        if (std::abs(thumbAspect - mainAspect) > kAspectTolerance * mainAspect) {
            return {};
        }
    }
    return decodeJpeg(thumbData, thumbSize, thumb);
}

// ----- other formats -----

QImage readScaled(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setScaledSize(fitted(size));
    }
    const QImage image = reader.read();
    return image.isNull() ? image : shrunk(image);
}

// ----- the cache -----

struct FileStamp {
    QString uri;
    qint64 mtime = 0;
    qint64 size = 0;
};

// QImageReader::text() splits keys at the first colon, so "Thumb::URI" is only found on the read image.
QImage readCache(const QString& file, const FileStamp& stamp) {
    if (!QFileInfo::exists(file)) {
        return {};
    }
    QImageReader reader(file, "png");
    QImage image = reader.read();
    if (image.isNull() || image.text(QStringLiteral("Thumb::URI")) != stamp.uri) {
        return {};
    }
    bool ok = false;
    const double mtime = image.text(QStringLiteral("Thumb::MTime")).toDouble(&ok);
    if (!ok || qint64(std::floor(mtime)) != stamp.mtime) {
        return {};
    }
    const QString size = image.text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty() && size.toLongLong() != stamp.size) {
        return {};
    }
    return shrunk(image);
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG tEXt chunk. Qt's writer compresses longer values into zTXt, which its own reader (and some
// other programs sharing the cache) then fail to read back, so the cache keys are written as tEXt here.
QByteArray textChunk(const QString& key, const QString& value) {
    const QByteArray body = QByteArray("tEXt") + key.toLatin1() + '\0' + value.toLatin1();
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(body.size() - 4), chunk.data());
    chunk += body;
    chunk.resize(chunk.size() + 4);
    qToBigEndian(crc32(body), chunk.data() + chunk.size() - 4);
    return chunk;
}

// Writes beside the final name and renames into place, so readers never see half a file. Failures are
// ignored: the thumbnail is made again next time.
void writeCache(const QString& file, const QImage& image, const FileStamp& stamp, QSize shown) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(1); // fast: the cache is read far more often than it is written
        if (!writer.write(image)) {
            return;
        }
    }
    constexpr int kAfterHeader = 8 + 25; // signature, IHDR
    if (png.size() <= kAfterHeader || !png.mid(12, 4).startsWith("IHDR")) {
        return;
    }
    QByteArray text = textChunk(QStringLiteral("Thumb::URI"), stamp.uri) +
                      textChunk(QStringLiteral("Thumb::MTime"), QString::number(stamp.mtime)) +
                      textChunk(QStringLiteral("Thumb::Size"), QString::number(stamp.size)) +
                      textChunk(QStringLiteral("Software"), QStringLiteral("Lumetra"));
    if (shown.isValid()) {
        text += textChunk(QStringLiteral("Thumb::Image::Width"), QString::number(shown.width())) +
                textChunk(QStringLiteral("Thumb::Image::Height"), QString::number(shown.height()));
    }
    png.insert(kAfterHeader, text);

    QTemporaryFile temporary(QFileInfo(file).path() + QStringLiteral("/.lumetra-XXXXXX.png"));
    if (!temporary.open()) {
        return;
    }
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (temporary.write(png) != png.size() || !temporary.flush()) {
        return;
    }
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(file).constData()) == 0) {
        temporary.setAutoRemove(false);
    }
}

void makeFolder(const QString& path) {
    if (!QFileInfo::exists(path)) {
        ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
}

using Source = ThumbnailLoader::Source;

struct Made {
    QImage image;
    Source source = Source::Failed;
};

// The picture as it is shown: the declared size with the orientation applied. This is what the cache
// entry's Thumb::Image::Width and Height carry, so that they have the thumbnail's shape.
QSize shownSize(QSize stored, bool quarterTurn) {
    return quarterTurn ? stored.transposed() : stored;
}

Made makeThumbnail(const QString& path, const QString& cacheRoot, QSize deliverySize) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    const QString absolute = info.absoluteFilePath();
    const bool cached = !cacheRoot.isEmpty() && !absolute.startsWith(QDir(cacheRoot).absolutePath() + u'/');
    const FileStamp stamp{QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded()),
                          info.lastModified().toSecsSinceEpoch(), info.size()};
    const QString cacheFile = cached ? ThumbnailLoader::cacheFileFor(cacheRoot, absolute) : QString();
    const auto delivered = [deliverySize](QImage image) {
        if (deliverySize.isValid() &&
            (image.width() > deliverySize.width() || image.height() > deliverySize.height())) {
            image = image.scaled(deliverySize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    };
    if (cached) {
        if (QImage image = readCache(cacheFile, stamp); !image.isNull()) {
            return {delivered(image), Source::Cache};
        }
    }

    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.read(kHeadBytes);
    QImage image;
    QSize shown;
    if (isJpeg(bytes)) {
        const ExifInfo exif = scanExif(bytes);
        if (QImage thumb = exifThumbnail(bytes, exif); !thumb.isNull()) {
            return {delivered(oriented(thumb, exif.orientation)), Source::Exif};
        }
        if (file.size() > kMaxFileBytes) {
            return {};
        }
        // The whole file again from the start: QFile's readAll() after a partial read went through its
        // buffer in small pieces and took twice as long as decoding the photo.
        if (!file.seek(0)) {
            return {};
        }
        bytes = file.readAll();
        file.close();
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        // Checked before either decoder allocates anything; a refused file is not offered to the other.
        JpegFrame frame;
        if (!jpegAllowed(data, size_t(bytes.size()), frame)) {
            return {};
        }
        shown = shownSize(QSize(frame.width, frame.height), exif.orientation >= 5);
        image = decodeJpeg(data, size_t(bytes.size()), frame);
        if (!image.isNull()) {
            image = oriented(image, exif.orientation);
        } else {
            // What libjpeg-turbo cannot take (CMYK, for one) Qt's own reader may; it applies the
            // orientation itself.
            const BudgetHold budget(frame.coefficientBytes);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "jpeg");
            image = readScaled(reader);
        }
    } else {
        file.close();
        bytes.clear();
        QImageReader reader(absolute);
        const QSize declared = reader.size();
        if (declared.isValid() && !pictureSizeAllowed(declared)) {
            return {};
        }
        shown = shownSize(declared, reader.transformation() & QImageIOHandler::TransformationRotate90);
        image = readScaled(reader);
    }
    if (image.isNull()) {
        return {};
    }
    if (image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (cached) {
        writeCache(cacheFile, image, stamp, shown);
    }
    return {delivered(image), Source::Decoded};
}

} // namespace

ThumbnailLoader::ThumbnailLoader(const QString& cacheRoot, QObject* parent)
    : QObject(parent)
    , cacheRoot_(cacheRoot) {
    const int workers = std::max(1, QThread::idealThreadCount());
    pool_.setMaxThreadCount(workers);
    pool_.setObjectName(QStringLiteral("ThumbnailLoader"));
    maxInFlight_ = workers * 2;
    if (QImageReader::allocationLimit() <= 0) {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    }
    if (!cacheRoot_.isEmpty()) {
        QDir().mkpath(QFileInfo(cacheRoot_).absolutePath());
        makeFolder(cacheRoot_);
        makeFolder(cacheRoot_ + QStringLiteral("/large"));
    }
}

ThumbnailLoader::~ThumbnailLoader() {
    ++generation_;
    pool_.clear();
    pool_.waitForDone();
}

QString ThumbnailLoader::cacheFileFor(const QString& cacheRoot, const QString& path) {
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    return cacheRoot + QStringLiteral("/large/") +
           QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

void ThumbnailLoader::setDeliverySize(QSize size) {
    deliverySize_ = size;
}

int ThumbnailLoader::workerCount() const {
    return pool_.maxThreadCount();
}

int ThumbnailLoader::remaining() const {
    return int(queued_.size() + running_.size());
}

void ThumbnailLoader::enqueue(const QString& path) {
    if (!queued_.contains(path) && !running_.contains(path)) {
        queued_.insert(path);
        order_.push_back(path);
    }
}

void ThumbnailLoader::request(const QStringList& paths) {
    for (const QString& path : paths) {
        enqueue(path);
    }
    pump();
}

void ThumbnailLoader::prioritize(const QStringList& visiblePaths) {
    urgent_.clear();
    for (const QString& path : visiblePaths) {
        enqueue(path);
        urgent_.push_back(path);
    }
    pump();
}

void ThumbnailLoader::cancelAll() {
    ++generation_;
    order_.clear();
    urgent_.clear();
    queued_.clear();
    running_.clear();
}

void ThumbnailLoader::pump() {
    // Both lists may hold paths already started from the other one; those are skipped here.
    const auto take = [this](std::deque<QString>& list, QString& path) {
        while (!list.empty()) {
            path = std::move(list.front());
            list.pop_front();
            if (queued_.remove(path)) {
                return true;
            }
        }
        return false;
    };
    QString path;
    while (inFlight_ < maxInFlight_ && (take(urgent_, path) || take(order_, path))) {
        start(path);
    }
}

void ThumbnailLoader::start(const QString& path) {
    ++inFlight_;
    running_.insert(path);
    const unsigned generation = generation_;
    pool_.start([this, path, generation, root = cacheRoot_, size = deliverySize_] {
        Made made;
        if (generation == generation_) {
            made = makeThumbnail(path, root, size);
        }
        // Queued to the owner's thread; pending calls die with the loader, which outlives this task.
        QMetaObject::invokeMethod(
            this,
            [this, generation, path, image = std::move(made.image), source = made.source] {
                finished(generation, path, image, source);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::finished(unsigned generation, const QString& path, const QImage& image, Source source) {
    --inFlight_;
    if (generation == generation_) {
        running_.remove(path);
        switch (source) {
        case Source::Cache:
            ++counts_.fromCache;
            break;
        case Source::Exif:
            ++counts_.fromExif;
            break;
        case Source::Decoded:
            ++counts_.decoded;
            break;
        case Source::Failed:
            ++counts_.failed;
            break;
        }
        if (source == Source::Failed) {
            emit thumbnailFailed(path);
        } else {
            emit thumbnailReady(path, image);
        }
    }
    pump();
}

ScaledPicture decodeScaledPicture(const QString& path, const std::function<QSize(QSize shown)>& sizeFor) {
    ScaledPicture result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QString notAPicture = QStringLiteral("not a picture that can be read");
    if (isJpeg(file.peek(3))) {
        if (file.size() > kMaxFileBytes) {
            result.error = QStringLiteral("the file is too large");
            return result;
        }
        // In one piece: readAll() after a partial read is many times slower (see makeThumbnail).
        QByteArray bytes = file.readAll();
        file.close();
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        JpegFrame frame;
        if (!jpegAllowed(data, size_t(bytes.size()), frame)) {
            result.error = notAPicture;
            return result;
        }
        const int orientation = scanExif(bytes).orientation;
        const bool quarterTurn = orientation >= 5;
        result.shownSize = shownSize(QSize(frame.width, frame.height), quarterTurn);
        const QSize wanted = sizeFor(result.shownSize);
        QImage image =
            decodeJpegCovering(data, size_t(bytes.size()), frame, quarterTurn ? wanted.transposed() : wanted);
        if (!image.isNull()) {
            image = oriented(image, orientation);
        } else {
            const BudgetHold budget(frame.coefficientBytes);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "jpeg");
            reader.setAutoTransform(true);
            reader.setScaledSize(quarterTurn ? wanted.transposed() : wanted);
            image = reader.read();
        }
        if (image.isNull()) {
            result.error = notAPicture;
            return result;
        }
        result.image = image.size() == wanted
                           ? image
                           : image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return result;
    }
    file.close();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || !pictureSizeAllowed(declared)) {
        result.error = declared.isValid() ? QStringLiteral("the picture is too large") : notAPicture;
        return result;
    }
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    result.shownSize = shownSize(declared, quarterTurn);
    const QSize wanted = sizeFor(result.shownSize);
    reader.setScaledSize(quarterTurn ? wanted.transposed() : wanted);
    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = reader.errorString();
        return result;
    }
    result.image = image.size() == wanted
                       ? image
                       : image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

} // namespace lumetra
