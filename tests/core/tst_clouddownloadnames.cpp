#include "sharing/CloudDownloadNames.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

namespace {

// Real encodings of a small picture, by the content a test names.
QByteArray encoded(const QByteArray& format) {
    if (format == "heic") {
        // No HEIF encoder here: the start of an ISO media file with the "heic" brand, as cameras write.
        return QByteArray("\0\0\0\x18"
                          "ftypheic\0\0\0\0mif1heic",
                          24) +
               QByteArray(64, '\0');
    }
    if (format == "gif") {
        // Qt reads GIF but does not write it: the usual 1×1 picture.
        return QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,\0\0\0\0"
                          "\x01\0\x01\0\0\x02\x02"
                          "D\x01\0;",
                          43);
    }
    if (format == "html") {
        return "<!DOCTYPE html><html><body>Quota exceeded</body></html>";
    }
    if (format.isEmpty()) {
        return {};
    }
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        return {};
    }
    return buffer.data();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CloudDownloadNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg") << QByteArray("jpeg") << "jpg";
        QTest::newRow("png") << QByteArray("png") << "png";
        QTest::newRow("gif") << QByteArray("gif") << "gif";
        QTest::newRow("bmp") << QByteArray("bmp") << "bmp";
        QTest::newRow("tiff") << QByteArray("tiff") << "tif";
        QTest::newRow("webp") << QByteArray("webp") << "webp";
        QTest::newRow("heic") << QByteArray("heic") << "heic";
        QTest::newRow("html page") << QByteArray("html") << "";
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void formats() {
        QFETCH(QByteArray, format);
        QFETCH(QString, extension);
        const QByteArray bytes = encoded(format);
        if (!format.isEmpty() && bytes.isEmpty()) {
            QSKIP("no writer for this format here");
        }
        QCOMPARE(pictureExtension(pictureFormatOf(bytes)), extension);
    }

    void names_data() {
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        const QByteArray jpeg("jpeg"), png("png"), tiff("tiff"), heic("heic"), unknown("html");
        QTest::newRow("plain") << "IMG_0001.jpg"
                               << "1" << jpeg << "IMG_0001.jpg";
        QTest::newRow("own case kept") << "a.JPEG"
                                       << "1" << jpeg << "a.JPEG";
        QTest::newRow("png named jpg") << "a.jpg"
                                       << "1" << png << "a.png";
        QTest::newRow("jpeg named tif") << "x.tif"
                                        << "1" << jpeg << "x.jpg";
        QTest::newRow("no extension") << "sunset"
                                      << "1" << png << "sunset.png";
        QTest::newRow("no extension, unknown") << "sunset"
                                               << "1" << unknown << "sunset.jpg";
        QTest::newRow("dot in the name") << "holiday.2019"
                                         << "1" << png << "holiday.2019.png";
        QTest::newRow("dot, unknown") << "holiday.2019"
                                      << "1" << unknown << "holiday.2019";
        QTest::newRow("raw stays raw") << "raw.DNG"
                                       << "1" << tiff << "raw.DNG";
        QTest::newRow("heic") << "a.heic"
                              << "1" << heic << "a.heic";
        QTest::newRow("up the tree") << "../../etc/x"
                                     << "1" << jpeg << "x.jpg";
        QTest::newRow("windows path") << "..\\..\\Windows\\x.jpg"
                                      << "1" << jpeg << "x.jpg";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "1" << jpeg << "passwd.jpg";
        QTest::newRow("folder only") << "photos/"
                                     << "42" << jpeg << "photo-42.jpg";
        QTest::newRow("empty") << ""
                               << "AF1Qip" << png << "photo-AF1Qip.png";
        QTest::newRow("blank") << "  \t "
                               << "7" << jpeg << "photo-7.jpg";
        QTest::newRow("dot dot") << ".."
                                 << "7" << jpeg << "photo-7.jpg";
        QTest::newRow("hostile id") << ""
                                    << "../../x\n"
                                    << jpeg << "photo-x.jpg";
        QTest::newRow("no name, no id") << ""
                                        << "" << jpeg << "photo.jpg";
        QTest::newRow("hidden") << ".bashrc"
                                << "1" << jpeg << "bashrc.jpg";
        QTest::newRow("many dots") << "...a.png"
                                   << "1" << png << "a.png";
        QTest::newRow("trailing dot") << "name."
                                      << "1" << jpeg << "name.jpg";
        QTest::newRow("trimmed") << "  spaced name.jpg  "
                                 << "1" << jpeg << "spaced name.jpg";
        QTest::newRow("controls") << QString::fromUtf8("a\x01"
                                                       "b\tc\nd\x7f"
                                                       ".jpg")
                                  << "1" << jpeg << "abcd.jpg";
        QTest::newRow("c1 control") << QString::fromUtf8("a\xc2\x85"
                                                         "b.jpg")
                                    << "1" << jpeg << "ab.jpg";
        QTest::newRow("turned around") << QString::fromUtf8("evil\xe2\x80\xae"
                                                            "gpj.exe")
                                       << "1" << jpeg << "evilgpj.exe.jpg";
        QTest::newRow("non-latin") << QString::fromUtf8("Пляж 🌊.jpg") << "1" << jpeg
                                   << QString::fromUtf8("Пляж 🌊.jpg");
    }
    void names() {
        QFETCH(QString, serviceName);
        QFETCH(QString, id);
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        const QByteArray bytes = encoded(content);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(downloadFileName(serviceName, id, bytes), name);
    }

    // Long names are cut to the bounds, the extension kept, never inside a character.
    void longNames_data() {
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("extension");
        QTest::newRow("300 ascii") << QString(300, u'a') + ".jpg" << 255 << ".jpg";
        QTest::newRow("300 bytes, no extension") << QString(300, u'b') << 255 << ".jpg";
        QTest::newRow("two-byte characters") << QString(200, QChar(0xe9)) + ".jpg" << 255 << ".jpg";
        QTest::newRow("three-byte characters") << QString(100, QChar(0x6c34)) << 255 << ".jpg";
        QTest::newRow("four-byte characters") << QString::fromUtf8("🌊").repeated(90) << 255 << ".jpg";
        QTest::newRow("room for 30 characters") << QString(100, QChar(0xe9)) + ".jpeg" << 30 << ".jpeg";
        QTest::newRow("huge own extension") << "a." + QString(400, u'x') << 255 << ".jpg";
    }
    void longNames() {
        QFETCH(QString, serviceName);
        QFETCH(int, maxChars);
        QFETCH(QString, extension);
        const QString name =
            downloadFileName(serviceName, "1", QByteArray("\xFF\xD8\xFF\xE0"), 255, maxChars);
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(QString::number(name.toUtf8().size())));
        QVERIFY(name.toUcs4().size() <= maxChars);
        QVERIFY(name.toUtf8().size() > 200 || name.toUcs4().size() > maxChars - 4);
        QVERIFY(name.endsWith(extension));
        // A whole number of characters: the UTF-8 round trip gives the same text back.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
        QVERIFY(!name.isEmpty() && !name.back().isHighSurrogate());
        const QString numbered = numberedFileName(name, 12, 255, maxChars);
        QVERIFY(numbered.toUtf8().size() <= 255 && numbered.toUcs4().size() <= maxChars);
        QVERIFY(numbered.contains(" (12)"));
    }

    void numbered() {
        QCOMPARE(numberedFileName("a.jpg", 2), QString("a (2).jpg"));
        QCOMPARE(numberedFileName("holiday.2019.png", 3), QString("holiday.2019 (3).png"));
        QCOMPARE(numberedFileName("a", 2), QString("a (2)"));
    }

    // Two photos of one name in one run, a second run over the same album, and a stranger's file of
    // that name: real files in a folder.
    void places() {
        QTemporaryDir dir;
        const QString folder = dir.path() + '/';
        const QByteArray first = encoded("jpeg");
        QImage other(20, 20, QImage::Format_RGB32);
        other.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        other.save(&buffer, "JPEG");
        const QByteArray second = buffer.data();

        CloudDownloadPlaces run(folder);
        const auto a = run.save("a.jpg", "1", first);
        const auto b = run.save("a.jpg", "2", second);
        QCOMPARE(a.name, QString("a.jpg"));
        QCOMPARE(b.name, QString("a (2).jpg"));
        QVERIFY(!a.alreadyThere && !b.alreadyThere);
        QCOMPARE(fileBytes(a.path), first);
        QCOMPARE(fileBytes(b.path), second);
        // The same bytes listed twice in one run are still two photos of the album.
        const auto c = run.save("a.jpg", "3", first);
        QCOMPARE(c.name, QString("a (3).jpg"));

        // The same album again: nothing written, the same paths.
        const QDateTime written = QFileInfo(a.path).lastModified();
        CloudDownloadPlaces again(folder);
        QCOMPARE(again.save("a.jpg", "1", first).path, a.path);
        const auto b2 = again.save("a.jpg", "2", second);
        QCOMPARE(b2.path, b.path);
        QVERIFY(b2.alreadyThere);
        QCOMPARE(again.save("a.jpg", "3", first).path, c.path);
        QCOMPARE(QFileInfo(a.path).lastModified(), written);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);

        // A file of the user's own under the name stays as it is.
        const QByteArray mine = "my own notes";
        {
            QFile file(folder + "b.png");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mine);
        }
        CloudDownloadPlaces third(folder);
        const auto kept = third.save("b.jpg", "9", encoded("png"));
        QCOMPARE(kept.name, QString("b (2).png"));
        QCOMPARE(fileBytes(folder + "b.png"), mine);

        // A link of that name is not followed.
        QFile outside(dir.path() + "/outside.txt");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("outside");
        outside.close();
        QVERIFY(QFile::link(outside.fileName(), folder + "c.jpg"));
        const auto linked = third.save("c.jpg", "5", first);
        QCOMPARE(linked.name, QString("c (2).jpg"));
        QCOMPARE(fileBytes(outside.fileName()), QByteArray("outside"));
    }

    // Names as long as the file system takes are written, and the path fits the room left beside a
    // deep folder.
    void longNamesOnDisk() {
        QTemporaryDir dir;
        const QString folder = dir.path() + '/';
        CloudDownloadPlaces roomy(folder, 100000);
        const auto longest = roomy.save(QString(300, u'a'), "1", encoded("png"));
        QCOMPARE(longest.name.toUtf8().size(), 255);
        const auto accented = roomy.save(QString(300, QChar(0xe9)), "2", encoded("png"));
        QCOMPARE(accented.name.toUtf8().size(), 254); // 125 two-byte letters and ".png"
        QCOMPARE(fileBytes(longest.path), encoded("png"));

        const QString deep = folder + QString(120, u'd') + '/';
        QVERIFY(QDir().mkpath(deep));
        CloudDownloadPlaces tight(deep, 200);
        const auto fitted = tight.save(QString(300, u'n') + ".jpg", "1", encoded("jpeg"));
        QCOMPARE(fitted.path.size(), 200);
        QVERIFY(fitted.name.endsWith(".jpg"));
        QVERIFY(QFileInfo::exists(fitted.path));
        const auto second = tight.save(QString(300, u'n') + ".jpg", "2", encoded("jpeg") + "other");
        QVERIFY(second.path.size() <= 200);
        QVERIFY(second.name.endsWith(" (2).jpg"));
    }
};

QTEST_GUILESS_MAIN(CloudDownloadNamesTest)
#include "tst_clouddownloadnames.moc"
