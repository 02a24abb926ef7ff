// The thumbnail loader: sizes and shapes, EXIF orientation and embedded thumbnails, hostile and broken
// files, the freedesktop cache (names, keys, reuse, staleness), and large batches delivered exactly once.
#include "thumbnails/ThumbnailLoader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

using namespace lumetra;

namespace {

const QRgb kRed = qRgb(220, 30, 30);
const QRgb kGreen = qRgb(30, 200, 40);
const QRgb kBlue = qRgb(30, 40, 210);
const QRgb kGrey = qRgb(128, 128, 128);

bool near(QRgb a, QRgb b) {
    constexpr int kTolerance = 45; // JPEG at small sizes bleeds colour across edges
    return std::abs(qRed(a) - qRed(b)) < kTolerance && std::abs(qGreen(a) - qGreen(b)) < kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) < kTolerance;
}

QImage solid(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Grey, with a red block in the top-left corner and a green one in the top-right corner: every one of
// the eight orientations puts the two somewhere else.
QImage corners(QSize size) {
    QImage image = solid(size, kGrey);
    QPainter painter(&image);
    const int w = size.width() / 3;
    const int h = size.height() / 3;
    painter.fillRect(0, 0, w, h, QColor(kRed));
    painter.fillRect(size.width() - w, 0, w, h, QColor(kGreen));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A TIFF structure as cameras put in APP1: IFD0 with the orientation, IFD1 pointing at a JPEG. The
// overrides write hostile values in place of the right ones.
struct Exif {
    int orientation = 0; // 0: no orientation tag
    QByteArray thumbnail;
    bool bigEndian = false;
    qint64 thumbOffset = -1;
    qint64 thumbLength = -1;
    qint64 ifd1 = -1;
    int ifd0Entries = -1;
};

QByteArray tiff(const Exif& exif) {
    QByteArray out;
    const auto u16 = [&](quint32 v) {
        const char low = char(v & 0xFF);
        const char high = char((v >> 8) & 0xFF);
        out.append(exif.bigEndian ? high : low);
        out.append(exif.bigEndian ? low : high);
    };
    const auto u32 = [&](quint32 v) {
        if (exif.bigEndian) {
            u16(v >> 16), u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF), u16(v >> 16);
        }
    };
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag), u16(type), u32(1);
        if (type == 3) {
            u16(value), u16(0);
        } else {
            u32(value);
        }
    };
    out += exif.bigEndian ? "MM" : "II";
    u16(42), u32(8);
    const int ifd0Count = exif.orientation ? 1 : 0;
    const quint32 ifd1At = 8 + 2 + 12 * ifd0Count + 4;
    const quint32 thumbAt = ifd1At + 2 + 2 * 12 + 4;
    u16(exif.ifd0Entries >= 0 ? quint32(exif.ifd0Entries) : quint32(ifd0Count));
    if (exif.orientation) {
        entry(0x0112, 3, quint32(exif.orientation));
    }
    const bool hasThumb = !exif.thumbnail.isEmpty();
    u32(exif.ifd1 >= 0 ? quint32(exif.ifd1) : hasThumb ? ifd1At : 0);
    if (hasThumb) {
        u16(2);
        entry(0x0201, 4, exif.thumbOffset >= 0 ? quint32(exif.thumbOffset) : thumbAt);
        entry(0x0202, 4, exif.thumbLength >= 0 ? quint32(exif.thumbLength) : quint32(exif.thumbnail.size()));
        u32(0);
        out += exif.thumbnail;
    }
    return out;
}

// The JPEG with an APP1 Exif segment put right after its start-of-image marker.
QByteArray withExif(const QByteArray& jpeg, const QByteArray& tiffBytes) {
    const int length = 2 + 6 + int(tiffBytes.size());
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\0\0", 6);
    app1 += tiffBytes;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString uriOf(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

QString cacheNameOf(const QString& root, const QString& path) {
    return root + QStringLiteral("/large/") +
           QString::fromLatin1(
               QCryptographicHash::hash(uriOf(path).toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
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

// A PNG with plain tEXt chunks, as cache entries of other programs carry them.
QByteArray pngWithText(const QImage& image, const QList<QPair<QString, QString>>& texts) {
    QByteArray png = encoded(image, "png");
    QByteArray chunks;
    for (const auto& [key, value] : texts) {
        const QByteArray body = QByteArray("tEXt") + key.toLatin1() + '\0' + value.toLatin1();
        QByteArray chunk(4, '\0');
        qToBigEndian(quint32(body.size() - 4), chunk.data());
        chunk += body + QByteArray(4, '\0');
        qToBigEndian(crc32(body), chunk.data() + chunk.size() - 4);
        chunks += chunk;
    }
    return png.insert(8 + 25, chunks);
}

// The start of the segment holding marker (0xC0 SOF0, 0xC2 SOF2, ...) of a JPEG, or -1.
qsizetype segmentOf(const QByteArray& jpeg, uchar marker) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        if (uchar(jpeg[at + 1]) == marker) {
            return at;
        }
        at += 2 + (qsizetype(uchar(jpeg[at + 2])) << 8 | uchar(jpeg[at + 3]));
    }
    return -1;
}

// A small real JPEG whose frame header then declares another size, as a hostile file does.
QByteArray jpegDeclaring(QSize declared, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(50);
    if (!writer.write(corners(QSize(64, 64)))) {
        return {};
    }
    const qsizetype frame = segmentOf(bytes, progressive ? 0xC2 : 0xC0);
    if (frame < 0) {
        return {};
    }
    qToBigEndian(quint16(declared.height()), bytes.data() + frame + 5);
    qToBigEndian(quint16(declared.width()), bytes.data() + frame + 7);
    return bytes;
}

// A small real PNG whose header then declares another size (the header's checksum made right again).
QByteArray pngDeclaring(QSize declared) {
    QByteArray png = encoded(solid(QSize(16, 16), kBlue), "png");
    qToBigEndian(quint32(declared.width()), png.data() + 16);
    qToBigEndian(quint32(declared.height()), png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// The highest resident memory of this process so far, in MiB.
double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// The orientation tags 1 to 8 as Qt's image writers take them.
QImageIOHandler::Transformations transformationOf(int orientation) {
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Records what a loader delivers, in order.
struct Collector {
    explicit Collector(ThumbnailLoader& loader) {
        QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, &loader,
                         [this](const QString& path, const QImage& image) {
                             order << path;
                             images[path] = image;
                         });
        QObject::connect(&loader, &ThumbnailLoader::thumbnailFailed, &loader, [this](const QString& path) {
            order << path;
            failed << path;
        });
    }
    QStringList order;
    QHash<QString, QImage> images;
    QStringList failed;
};

// Loads one file with a fresh loader and returns what came back.
struct Single {
    QImage image;
    bool failed = false;
    ThumbnailLoader::Counts counts;
};

Single loadOne(const QString& cacheRoot, const QString& path) {
    ThumbnailLoader loader(cacheRoot);
    Collector got(loader);
    loader.request({path});
    [&] { QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, 20000); }();
    return {got.images.value(path), !got.failed.isEmpty(), loader.counts()};
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        cache_ = dir_->filePath(QStringLiteral("cache/thumbnails"));
    }

    void fitsInTheBoxAndKeepsShape_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("jpeg landscape") << "jpg" << QSize(800, 600) << false;
        QTest::newRow("jpeg portrait") << "jpg" << QSize(300, 1000) << false;
        QTest::newRow("jpeg square") << "jpg" << QSize(1000, 1000) << false;
        QTest::newRow("jpeg odd size") << "jpg" << QSize(1001, 333) << false;
        QTest::newRow("jpeg smaller than a thumbnail") << "jpg" << QSize(100, 50) << false;
        QTest::newRow("jpeg grey") << "grey" << QSize(512, 256) << false;
        QTest::newRow("png") << "png" << QSize(600, 300) << false;
        QTest::newRow("png with alpha") << "png" << QSize(300, 300) << true;
        QTest::newRow("bmp") << "bmp" << QSize(257, 40) << false;
    }
    void fitsInTheBoxAndKeepsShape() {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QImage image = solid(size, kBlue);
        if (alpha) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            image.fill(qRgba(30, 40, 210, 100));
        }
        if (format == QStringLiteral("grey")) {
            image = image.convertToFormat(QImage::Format_Grayscale8);
        }
        const QString suffix = format == QStringLiteral("grey") ? QStringLiteral("jpg") : format;
        const QString path = dir_->filePath(QStringLiteral("picture.") + suffix);
        writeFile(path, encoded(image, suffix.toLatin1().constData()));

        const Single got = loadOne(cache_, path);
        QVERIFY(!got.failed);
        const QSize thumb = got.image.size();
        const int longer = std::max(size.width(), size.height());
        QCOMPARE(std::max(thumb.width(), thumb.height()), std::min(longer, ThumbnailLoader::kSize));
        const double expectedShorter =
            double(std::min(size.width(), size.height())) * std::max(thumb.width(), thumb.height()) / longer;
        QVERIFY2(std::abs(std::min(thumb.width(), thumb.height()) - expectedShorter) <= 1.0,
                 qPrintable(QStringLiteral("%1x%2").arg(thumb.width()).arg(thumb.height())));
        QCOMPARE(size.width() >= size.height(), thumb.width() >= thumb.height());
        QCOMPARE(got.image.hasAlphaChannel(), alpha);
        if (format != QStringLiteral("grey")) {
            QVERIFY(near(got.image.pixel(thumb.width() / 2, thumb.height() / 2) | 0xFF000000u, kBlue));
        }
        QCOMPARE(got.counts.decoded, 1);
    }

    void exifOrientationIsApplied_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("redCorner");
        QTest::addColumn<QString>("greenCorner");
        const struct {
            int orientation;
            const char* red;
            const char* green;
        } cases[] = {{1, "TL", "TR"}, {2, "TR", "TL"}, {3, "BR", "BL"}, {4, "BL", "BR"},
                     {5, "TL", "BL"}, {6, "TR", "BR"}, {7, "BR", "TR"}, {8, "BL", "TL"}};
        for (bool embedded : {false, true}) {
            for (const auto& c : cases) {
                QTest::addRow("%d %s", c.orientation, embedded ? "embedded thumbnail" : "decoded")
                    << c.orientation << embedded << QString::fromLatin1(c.red)
                    << QString::fromLatin1(c.green);
            }
        }
    }
    void exifOrientationIsApplied() {
        QFETCH(int, orientation);
        QFETCH(bool, embedded);
        QFETCH(QString, redCorner);
        QFETCH(QString, greenCorner);
        Exif exif;
        exif.orientation = orientation;
        exif.bigEndian = orientation % 2 == 0; // both byte orders
        if (embedded) {
            exif.thumbnail = encoded(corners(QSize(160, 120)), "jpg");
        }
        const QString path = dir_->filePath(QStringLiteral("rotated.jpg"));
        writeFile(path, withExif(encoded(corners(QSize(800, 600)), "jpg"), tiff(exif)));

        const Single got = loadOne(cache_, path);
        QVERIFY(!got.failed);
        QCOMPARE(embedded ? got.counts.fromExif : got.counts.decoded, 1);
        const QSize stored = embedded ? QSize(160, 120) : QSize(256, 192);
        QCOMPARE(got.image.size(), orientation >= 5 ? stored.transposed() : stored);
        const auto corner = [&](const QString& name) {
            const int x = name.endsWith(u'L') ? got.image.width() / 8 : got.image.width() * 7 / 8;
            const int y = name.startsWith(u'T') ? got.image.height() / 8 : got.image.height() * 7 / 8;
            return got.image.pixel(x, y);
        };
        for (const QString& name :
             {QStringLiteral("TL"), QStringLiteral("TR"), QStringLiteral("BL"), QStringLiteral("BR")}) {
            const QRgb expected = name == redCorner ? kRed : name == greenCorner ? kGreen : kGrey;
            QVERIFY2(near(corner(name), expected), qPrintable(name));
        }
    }

    void embeddedThumbnailUsedWhenFit_data() {
        QTest::addColumn<QSize>("embedded");
        QTest::addColumn<bool>("used");
        QTest::newRow("160x120") << QSize(160, 120) << true;
        QTest::newRow("120x90, the smallest taken") << QSize(120, 90) << true;
        QTest::newRow("320x240, shrunk") << QSize(320, 240) << true;
        QTest::newRow("80x60, too small") << QSize(80, 60) << false;
        QTest::newRow("160x90, letterboxed") << QSize(160, 90) << false;
    }
    void embeddedThumbnailUsedWhenFit() {
        QFETCH(QSize, embedded);
        QFETCH(bool, used);
        Exif exif;
        exif.thumbnail = encoded(solid(embedded, kRed), "jpg");
        const QString path = dir_->filePath(QStringLiteral("camera.jpg"));
        writeFile(path, withExif(encoded(solid(QSize(800, 600), kBlue), "jpg"), tiff(exif)));

        const Single got = loadOne(cache_, path);
        QVERIFY(!got.failed);
        QVERIFY(near(got.image.pixel(got.image.width() / 2, got.image.height() / 2), used ? kRed : kBlue));
        QCOMPARE(got.counts.fromExif, used ? 1 : 0);
        QCOMPARE(got.counts.decoded, used ? 0 : 1);
        QVERIFY(std::max(got.image.width(), got.image.height()) <= ThumbnailLoader::kSize);
        // Not put in the shared cache: other programs expect full-size entries there.
        QCOMPARE(QFileInfo::exists(cacheNameOf(cache_, path)), !used);
    }

    // Broken EXIF data must neither crash nor hide the picture: the main picture is decoded instead.
    void hostileExifFallsBackToThePicture_data() {
        QTest::addColumn<qint64>("thumbOffset");
        QTest::addColumn<qint64>("thumbLength");
        QTest::addColumn<qint64>("ifd1");
        QTest::addColumn<int>("ifd0Entries");
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("offset past the segment")
            << qint64(0x7FFFFFF0) << qint64(-1) << qint64(-1) << -1 << false;
        QTest::newRow("length past the segment")
            << qint64(-1) << qint64(0xFFFFFFFF) << qint64(-1) << -1 << true;
        QTest::newRow("offset plus length wraps")
            << qint64(60) << qint64(0xFFFFFFF0) << qint64(-1) << -1 << false;
        QTest::newRow("offset at no JPEG") << qint64(8) << qint64(100) << qint64(-1) << -1 << false;
        QTest::newRow("IFD1 is IFD0") << qint64(-1) << qint64(-1) << qint64(8) << -1 << false;
        QTest::newRow("IFD1 past the segment")
            << qint64(-1) << qint64(-1) << qint64(0xFFFFFF00) << -1 << true;
        QTest::newRow("IFD1 in the header") << qint64(-1) << qint64(-1) << qint64(2) << -1 << false;
        QTest::newRow("IFD0 claims 65535 entries")
            << qint64(-1) << qint64(-1) << qint64(-1) << 0xFFFF << false;
    }
    void hostileExifFallsBackToThePicture() {
        QFETCH(qint64, thumbOffset);
        QFETCH(qint64, thumbLength);
        QFETCH(qint64, ifd1);
        QFETCH(int, ifd0Entries);
        QFETCH(bool, bigEndian);
        Exif exif;
        exif.orientation = 1;
        exif.thumbnail = encoded(solid(QSize(160, 120), kRed), "jpg");
        exif.thumbOffset = thumbOffset;
        exif.thumbLength = thumbLength;
        exif.ifd1 = ifd1;
        exif.ifd0Entries = ifd0Entries;
        exif.bigEndian = bigEndian;
        const QString path = dir_->filePath(QStringLiteral("hostile.jpg"));
        writeFile(path, withExif(encoded(solid(QSize(800, 600), kBlue), "jpg"), tiff(exif)));

        const Single got = loadOne(cache_, path);
        QVERIFY(!got.failed);
        QCOMPARE(got.image.size(), QSize(256, 192));
        QVERIFY(near(got.image.pixel(128, 96), kBlue));
    }

    // The cache entry's Thumb::Image::Width and Height give the picture as it is shown: for the
    // orientations that turn it a quarter (5 to 8) the stored width is the shown height. JPEG goes
    // through libjpeg-turbo with the EXIF tag, TIFF through Qt's reader with its own tag.
    void cacheKeepsTheShownSize_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("orientation");
        for (const char* format : {"jpg", "tiff"}) {
            for (int orientation = 1; orientation <= 8; ++orientation) {
                QTest::addRow("%s %d", format, orientation) << QString::fromLatin1(format) << orientation;
            }
        }
    }
    void cacheKeepsTheShownSize() {
        QFETCH(QString, format);
        QFETCH(int, orientation);
        const QSize stored(800, 600);
        const QString path = dir_->filePath(QStringLiteral("turned.") + format);
        if (format == QStringLiteral("jpg")) {
            Exif exif;
            exif.orientation = orientation;
            writeFile(path, withExif(encoded(corners(stored), "jpg"), tiff(exif)));
        } else {
            QImageWriter writer(path, "tiff");
            writer.setTransformation(transformationOf(orientation));
            QVERIFY(writer.write(corners(stored)));
        }
        const QSize shown = orientation >= 5 ? stored.transposed() : stored;

        const Single got = loadOne(cache_, path);
        QVERIFY(!got.failed);
        QCOMPARE(got.counts.decoded, 1);
        QCOMPARE(got.image.size(), shown.scaled(256, 256, Qt::KeepAspectRatio));
        const QImage entry(cacheNameOf(cache_, path));
        QCOMPARE(entry.size(), got.image.size());
        QCOMPARE(entry.text(QStringLiteral("Thumb::Image::Width")), QString::number(shown.width()));
        QCOMPARE(entry.text(QStringLiteral("Thumb::Image::Height")), QString::number(shown.height()));
        // The corners come out where the tag puts them, through either reader.
        const QRgb topLeft = got.image.pixel(got.image.width() / 8, got.image.height() / 8);
        const QRgb expected = orientation == 1 || orientation == 5   ? kRed
                              : orientation == 2 || orientation == 8 ? kGreen
                                                                     : kGrey;
        QVERIFY(near(topLeft, expected));
    }

    // Files that declare a picture far bigger than they are: refused before a decoder allocates for
    // it, with memory staying low, while the real pictures beside them still get their thumbnails.
    void declaredSizeIsCheckedBeforeDecoding() {
        const QString folder = dir_->filePath(QStringLiteral("hostile"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray huge = jpegDeclaring(QSize(46000, 46000), true);
        QVERIFY(!huge.isEmpty());
        QVERIFY(huge.size() < 2000);
        Exif exif;
        exif.thumbnail = huge;
        const struct {
            const char* name;
            QByteArray bytes;
            bool refused;
        } files[] = {
            {"progressive-46000.jpg", huge, true},
            {"baseline-46000.jpg", jpegDeclaring(QSize(46000, 46000), false), true},
            // 144 megapixels pass the pixel limit, but progressive they need 430 MB of buffers.
            {"progressive-12000.jpg", jpegDeclaring(QSize(12000, 12000), true), true},
            {"png-20000.png", pngDeclaring(QSize(20000, 20000)), true},
            // A square picture, so that the hostile embedded thumbnail has its shape and is tried.
            {"exif-thumbnail-46000.jpg", withExif(encoded(solid(QSize(300, 300), kBlue), "jpg"), tiff(exif)),
             false},
            {"progressive-photo.jpg", jpegDeclaring(QSize(64, 64), true), false},
            {"photo.jpg", encoded(solid(QSize(400, 300), kBlue), "jpg"), false},
        };
        QStringList paths;
        for (const auto& file : files) {
            QVERIFY2(!file.bytes.isEmpty(), file.name);
            paths << folder + u'/' + QLatin1String(file.name);
            writeFile(paths.last(), file.bytes);
        }
        // Several copies at once, as a folder of them would be.
        for (int copy = 0; copy < 4; ++copy) {
            paths << folder + QStringLiteral("/copy%1.jpg").arg(copy);
            writeFile(paths.last(), huge);
        }

        const double before = peakResidentMiB();
        ThumbnailLoader loader(cache_);
        Collector got(loader);
        loader.request(paths);
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), paths.size(), 60000);
        const double growth = peakResidentMiB() - before;
        QVERIFY2(growth < 300, qPrintable(QStringLiteral("peak resident memory grew by %1 MiB").arg(growth)));
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const bool refused = i < qsizetype(std::size(files)) ? files[i].refused : true;
            QVERIFY2(got.failed.contains(paths[i]) == refused, qPrintable(paths[i]));
        }
        const QImage fromExifFile = got.images.value(paths[4]);
        QCOMPARE(fromExifFile.size(), QSize(256, 256)); // the picture itself, not its embedded thumbnail
        QVERIFY(near(fromExifFile.pixel(128, 128), kBlue));
    }

    void undecodableFilesFail_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encoded(solid(QSize(400, 300), kBlue), "jpg");
        const QByteArray png = encoded(solid(QSize(400, 300), kBlue), "png");
        QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("just some words, not a picture\n");
        QTest::newRow("empty") << "empty.jpg" << QByteArray();
        QTest::newRow("jpeg cut in its header") << "cut.jpg" << jpeg.left(100);
        QTest::newRow("jpeg marker then noise")
            << "noise.jpg" << QByteArray("\xFF\xD8\xFF", 3) + QByteArray(5000, 'x');
        QTest::newRow("png cut in its header") << "cut.png" << png.left(40);
        QTest::newRow("exif segment longer than the file") << "long.jpg"
                                                           << QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF"
                                                                         "Exif\0\0II*\0",
                                                                         16);
    }
    void undecodableFilesFail() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir_->filePath(name);
        writeFile(path, bytes);
        const Single got = loadOne(cache_, path);
        QVERIFY(got.failed);
        QCOMPARE(got.counts.failed, 1);
        QVERIFY(!QFileInfo::exists(cacheNameOf(cache_, path)));
    }

    void missingFileFails() {
        const Single got = loadOne(cache_, dir_->filePath(QStringLiteral("gone.jpg")));
        QVERIFY(got.failed);
    }

    // Cut inside the compressed data: either the part that is there or a failure, once, never a crash.
    void jpegCutInItsDataGivesOneResult() {
        const QByteArray jpeg = encoded(corners(QSize(800, 600)), "jpg");
        const QString path = dir_->filePath(QStringLiteral("half.jpg"));
        writeFile(path, jpeg.left(jpeg.size() / 2));
        ThumbnailLoader loader(cache_);
        Collector got(loader);
        loader.request({path});
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, 20000);
        if (got.failed.isEmpty()) {
            QVERIFY(std::max(got.images[path].width(), got.images[path].height()) <= ThumbnailLoader::kSize);
        }
    }

    void cacheIsWrittenAndReused() {
        const QString path = dir_->filePath(QStringLiteral("photo.jpg"));
        writeFile(path, encoded(solid(QSize(800, 600), kBlue), "jpg"));
        const Single first = loadOne(cache_, path);
        QCOMPARE(first.counts.decoded, 1);

        const QString cached = cacheNameOf(cache_, path);
        QVERIFY(QFileInfo::exists(cached));
        QCOMPARE(QImageReader::imageFormat(cached), QByteArray("png"));
        const QImage entry(cached);
        QCOMPARE(entry.text(QStringLiteral("Thumb::URI")), uriOf(path));
        QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")),
                 QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        QCOMPARE(entry.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(path).size()));
        QCOMPARE(modeOf(cached), 0600);
        QCOMPARE(modeOf(cache_), 0700);
        QCOMPARE(modeOf(cache_ + QStringLiteral("/large")), 0700);
        QCOMPARE(QDir(cache_ + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden).size(), 1);

        const Single second = loadOne(cache_, path);
        QCOMPARE(second.counts.fromCache, 1);
        QCOMPARE(second.counts.decoded, 0);
        QCOMPARE(second.image.size(), first.image.size());
        QCOMPARE(second.image.pixel(10, 10), first.image.pixel(10, 10));
    }

    // An entry written by another program is taken when it matches.
    void foreignMatchingEntryIsUsed() {
        const QString path = dir_->filePath(QStringLiteral("photo.jpg"));
        writeFile(path, encoded(solid(QSize(800, 600), kBlue), "jpg"));
        const QString cached = cacheNameOf(cache_, path);
        QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
        const QFileInfo info(path);
        // MTime with a fraction, as newer writers store it.
        writeFile(cached, pngWithText(solid(QSize(256, 192), kGreen),
                                      {{QStringLiteral("Thumb::URI"), uriOf(path)},
                                       {QStringLiteral("Thumb::MTime"),
                                        QString::number(info.lastModified().toSecsSinceEpoch()) + ".25"}}));
        const Single got = loadOne(cache_, path);
        QCOMPARE(got.counts.fromCache, 1);
        QVERIFY(near(got.image.pixel(128, 96), kGreen));
    }

    void staleOrForeignCacheIsIgnored_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file modified") << "mtime";
        QTest::newRow("entry of another file") << "uri";
        QTest::newRow("entry with another size") << "size";
        QTest::newRow("entry not a picture") << "garbage";
    }
    void staleOrForeignCacheIsIgnored() {
        QFETCH(QString, change);
        const QString path = dir_->filePath(QStringLiteral("photo.jpg"));
        writeFile(path, encoded(solid(QSize(800, 600), kBlue), "jpg"));
        const QString cached = cacheNameOf(cache_, path);
        QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
        const QFileInfo info(path);
        const QString uri = change == QStringLiteral("uri")
                                ? uriOf(dir_->filePath(QStringLiteral("other.jpg")))
                                : uriOf(path);
        const qint64 size = change == QStringLiteral("size") ? info.size() + 1 : info.size();
        writeFile(cached, change == QStringLiteral("garbage")
                              ? QByteArray(300, 'z')
                              : pngWithText(solid(QSize(256, 192), kGreen),
                                            {{QStringLiteral("Thumb::URI"), uri},
                                             {QStringLiteral("Thumb::MTime"),
                                              QString::number(info.lastModified().toSecsSinceEpoch())},
                                             {QStringLiteral("Thumb::Size"), QString::number(size)}}));
        if (change == QStringLiteral("mtime")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(info.lastModified().addSecs(60), QFileDevice::FileModificationTime));
        }

        const Single got = loadOne(cache_, path);
        QCOMPARE(got.counts.fromCache, 0);
        QCOMPARE(got.counts.decoded, 1);
        QVERIFY(near(got.image.pixel(128, 96), kBlue));
        // The entry is replaced by a current one.
        const QImage entry(cached);
        QCOMPARE(entry.text(QStringLiteral("Thumb::URI")), uriOf(path));
        QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")),
                 QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    }

    void unwritableCacheIsIgnored() {
        const QString blocker = dir_->filePath(QStringLiteral("plain-file"));
        writeFile(blocker, "not a folder");
        const QString path = dir_->filePath(QStringLiteral("photo.png"));
        writeFile(path, encoded(solid(QSize(300, 200), kBlue), "png"));
        const QString root = blocker + QStringLiteral("/thumbnails");
        for (int round = 0; round < 2; ++round) {
            const Single got = loadOne(root, path);
            QVERIFY(!got.failed);
            QCOMPARE(got.counts.decoded, 1);
            QCOMPARE(got.image.size(), QSize(256, 170));
        }
    }

    void manyFilesArriveExactlyOnce() {
        QStringList paths;
        for (int i = 0; i < 200; ++i) {
            const QString path = dir_->filePath(QStringLiteral("img%1.jpg").arg(i, 3, 10, QChar(u'0')));
            writeFile(path, encoded(solid(QSize(64 + i, 48), qRgb(i, 255 - i, 100)), "jpg"));
            paths << path;
        }
        ThumbnailLoader loader(cache_);
        Collector got(loader);
        loader.request(paths);
        loader.request(paths.mid(50, 20)); // already queued: not again
        const QStringList visible = paths.mid(190, 5);
        loader.prioritize(visible);
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 200, 60000);
        QCOMPARE(loader.remaining(), 0);
        QVERIFY(got.failed.isEmpty());
        QCOMPARE(QSet<QString>(got.order.begin(), got.order.end()).size(), 200);
        // The visible files, last in the request, come among the first instead. A loose bound: up to
        // two files a worker are already in flight, and with many workers files finish out of order.
        const qsizetype bound = std::max<qsizetype>(50, 4 * loader.workerCount() + visible.size());
        for (const QString& path : visible) {
            QVERIFY2(got.order.indexOf(path) < bound, qPrintable(path));
        }
        QCOMPARE(got.images[paths[7]].size(), QSize(71, 48));
        QCOMPARE(loader.counts().decoded, 200);

        // Requested again: from the cache this time, again once each.
        got.order.clear();
        loader.request(paths);
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 200, 60000);
        QCOMPARE(QSet<QString>(got.order.begin(), got.order.end()).size(), 200);
        QCOMPARE(loader.counts().fromCache, 200);
    }

    void cancelledWorkIsNeverDelivered() {
        QStringList paths;
        for (int i = 0; i < 100; ++i) {
            const QString path = dir_->filePath(QStringLiteral("c%1.jpg").arg(i));
            writeFile(path, encoded(solid(QSize(400, 300), kBlue), "jpg"));
            paths << path;
        }
        const QString marker = dir_->filePath(QStringLiteral("marker.png"));
        writeFile(marker, encoded(solid(QSize(40, 30), kRed), "png"));
        ThumbnailLoader loader(QString{});
        Collector got(loader);
        loader.request(paths);
        QTRY_VERIFY_WITH_TIMEOUT(!got.order.isEmpty(), 20000);
        loader.cancelAll();
        QCOMPARE(loader.remaining(), 0);
        const int before = int(got.order.size());
        loader.request({marker});
        QTRY_VERIFY_WITH_TIMEOUT(got.order.contains(marker), 20000);
        QTest::qWait(300); // let the files that were being decoded finish
        QCOMPARE(got.order.mid(before), QStringList{marker});
    }

    void destroyedWhileBusy() {
        QStringList paths;
        for (int i = 0; i < 50; ++i) {
            const QString path = dir_->filePath(QStringLiteral("d%1.jpg").arg(i));
            writeFile(path, encoded(solid(QSize(600, 400), kBlue), "jpg"));
            paths << path;
        }
        auto loader = std::make_unique<ThumbnailLoader>(cache_);
        Collector got(*loader);
        loader->request(paths);
        QTRY_VERIFY_WITH_TIMEOUT(!got.order.isEmpty(), 20000);
        // On a machine with many cores all fifty may be done by now; what must hold either way is that
        // the destructor returns with the workers stopped and nothing arrives from it afterwards.
        const qsizetype atReset = got.order.size();
        loader.reset();
        QCoreApplication::processEvents();
        QTest::qWait(100);
        QCOMPARE(got.order.size(), atReset);
        QVERIFY(atReset <= 50);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString cache_;
};

QTEST_GUILESS_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
