// Pictures for the slide shows: decoded at the size they are shown and composed on the show's canvas.
#include "slideshow/SlideCanvas.h"
#include "slideshow/SlideLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

// Fully opaque and clearly different from the red and blue of the test pictures, so an exact match
// shows that no part of the picture covers the pixel.
const QRgb kBack = 0xFF102030;

// Compares each colour channel on its own and ignores alpha. It serves the JPEG test, where lossy
// compression shifts colours slightly; the PNG pictures are compared exactly.
bool near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Red with a blue band along the top quarter: where the band ends up shows the orientation.
QImage banded(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is returned.
    QPainter(&image).fillRect(0, 0, size.width(), size.height() / 4, Qt::blue);
    return image;
}

// The JPEG bytes of image with an EXIF orientation (6: turn a quarter clockwise to show).
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    const QByteArray jpeg = buffer.data();
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The orientation goes in low byte first: 6 becomes the bytes 6 and 0.
    tiff += char(orientation & 0xff);
    tiff += char(orientation >> 8);
    tiff += QByteArray(2, '\0') + QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // The segment length is stored high byte first and includes its own two bytes, hence the + 2.
    app1 += char((body.size() + 2) >> 8);
    app1 += char((body.size() + 2) & 0xff);
    // The segment goes directly behind the two-byte start marker of the JPEG, and the rest of the
    // file follows unchanged.
    return jpeg.left(2) + app1 + body + jpeg.mid(2);
}

// The slots share one temporary directory, which is removed with the test object, so each file
// needs a name of its own.
class SlideCanvasTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QString& name, const QImage& image) {
        QString path = dir_.filePath(name);
        image.save(path);
        return path;
    }

private Q_SLOTS:
    // The canvas is 200 x 150. Fitted takes the smaller scale: 400 x 200 is halved to 200 x 100
    // and starts at y = (150 - 100) / 2 = 25. For the unscaled 51 wide picture, (200 - 51) / 2 =
    // 74.5 gives 75. A picture larger than the canvas gets a negative origin, so its middle shows.
    void picturesLandByDisplayMode_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("wide fitted") << QSize(400, 200) << int(SlideFit::Fitted) << QRect(0, 25, 200, 100);
        QTest::newRow("tall fitted") << QSize(100, 300) << int(SlideFit::Fitted) << QRect(75, 0, 50, 150);
        QTest::newRow("small fitted grows")
            << QSize(20, 15) << int(SlideFit::Fitted) << QRect(0, 0, 200, 150);
        QTest::newRow("stretched") << QSize(100, 300) << int(SlideFit::Stretched) << QRect(0, 0, 200, 150);
        QTest::newRow("unscaled small") << QSize(51, 20) << int(SlideFit::Unscaled) << QRect(75, 65, 51, 20);
        QTest::newRow("unscaled large")
            << QSize(400, 300) << int(SlideFit::Unscaled) << QRect(-100, -75, 400, 300);
    }
    void picturesLandByDisplayMode() {
        QFETCH(QSize, picture);
        QFETCH(int, fit);
        QFETCH(QRect, rect);
        QCOMPARE(slidePictureRect(picture, QSize(200, 150), SlideFit(fit)), rect);
    }

    // The other side keeps the ratio: 1080 x 1280 / 1920 = 720. A picture already within the limit
    // is not enlarged.
    void longSidesAreLimited() {
        QCOMPARE(limitLongSide(QSize(1920, 1080), 1280), QSize(1280, 720));
        QCOMPARE(limitLongSide(QSize(1080, 1920), 1024), QSize(576, 1024));
        QCOMPARE(limitLongSide(QSize(800, 600), 1280), QSize(800, 600));
    }

    void aPictureIsComposedOnTheCanvasWithoutStretching() {
        // A portrait picture on a landscape canvas: background at the sides, band at the top.
        const QString path = write(QStringLiteral("tall.png"), banded(QSize(300, 600)));
        SlideCanvasSpec spec{QSize(400, 300), QSize(200, 150), SlideFit::Fitted, kBack};
        const SlideImages slide = makeSlide(path, spec);
        QVERIFY(slide.ok());
        // The size reported is that of the source picture, not the scaled one.
        QCOMPARE(slide.pictureSize, QSize(300, 600));
        QCOMPARE(slide.still.size(), QSize(400, 300));
        QCOMPARE(slide.transition.size(), QSize(200, 150));
        QCOMPARE(slide.still.pixel(10, 150), kBack);           // beside the 150 x 300 picture
        QCOMPARE(slide.still.pixel(200, 10), qRgb(0, 0, 255)); // its band
        QCOMPARE(slide.still.pixel(200, 200), qRgb(255, 0, 0));
        // The second canvas has its own layout: the picture is 75 wide there, so x = 5 is beside
        // it.
        QCOMPARE(slide.transition.pixel(5, 75), kBack);
        QCOMPARE(slide.transition.pixel(100, 100), qRgb(255, 0, 0));

        spec.fit = SlideFit::Stretched;
        const SlideImages stretched = makeSlide(path, spec);
        QCOMPARE(stretched.still.pixel(10, 150), qRgb(255, 0, 0));
        QCOMPARE(stretched.still.pixel(10, 10), qRgb(0, 0, 255));
    }

    void theOrientationIsApplied_data() {
        QTest::addColumn<int>("fit");
        QTest::newRow("fitted") << int(SlideFit::Fitted);
        QTest::newRow("unscaled") << int(SlideFit::Unscaled);
    }
    void theOrientationIsApplied() {
        QFETCH(int, fit);
        // Stored 400 x 200 with the band on top; shown turned a quarter: 200 x 400, band on the right.
        QFile file(dir_.filePath(QStringLiteral("turned.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpegWithOrientation(banded(QSize(400, 200)), 6));
        file.close();
        // The transition size is left empty, as only the still is examined.
        const SlideImages slide = makeSlide(file.fileName(), {QSize(300, 300), {}, SlideFit(fit), kBack});
        QVERIFY(slide.ok());
        QCOMPARE(slide.pictureSize, QSize(200, 400));
        if (SlideFit(fit) == SlideFit::Fitted) {
            // 150 x 300 from x 75.
            QCOMPARE(slide.still.pixel(40, 150), kBack);
            // The band takes the right quarter of the 150 wide picture, from about x 187 to 225,
            // so 215 is inside it.
            QVERIFY(near(slide.still.pixel(215, 150), qRgb(0, 0, 255)));
            QVERIFY(near(slide.still.pixel(100, 150), qRgb(255, 0, 0)));
        } else {
            // 200 x 400 centred: from x 50, cut at the top and bottom.
            QCOMPARE(slide.still.pixel(20, 150), kBack);
            QVERIFY(near(slide.still.pixel(240, 150), qRgb(0, 0, 255)));
            // The picture starts 50 rows above the canvas, so canvas row 0 shows its row 50.
            QVERIFY(near(slide.still.pixel(100, 0), qRgb(255, 0, 0)));
        }
    }

    void picturesThatCannotBeShownGiveNothing() {
        const SlideCanvasSpec spec{QSize(100, 100), {}, SlideFit::Fitted, kBack};
        QVERIFY(!makeSlide(dir_.filePath(QStringLiteral("missing.png")), spec).ok());
        QVERIFY(!makeSlide(dir_.path(), spec).ok());
        QVERIFY(!makeSlide(QStringLiteral("/dev/zero"), spec).ok());
        const QString fifo = dir_.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a pipe for reading waits for a writer, and there is none here. The file type
        // must be checked first.
        const SlideImages pipe = makeSlide(fifo, spec); // would hang if it were opened
        QVERIFY(!pipe.ok());
        QCOMPARE(pipe.error, QStringLiteral("not a regular file"));
        QFile junk(dir_.filePath(QStringLiteral("junk.jpg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // This is a regular file with a picture suffix, so it can only be refused for its content.
        junk.write(QByteArray(1000, 'j'));
        junk.close();
        QVERIFY(!makeSlide(junk.fileName(), spec).ok());
    }

    void theLoaderDecodesOnAWorkerAndForgetsOtherCanvases() {
        const QString a = write(QStringLiteral("a.png"), banded(QSize(64, 48)));
        const QString b = write(QStringLiteral("b.png"), banded(QSize(48, 64)));
        SlideLoader loader;
        loader.setSpec({QSize(80, 60), {}, SlideFit::Fitted, kBack});
        // The spy is connected before the first request so that it counts every result.
        QSignalSpy loaded(&loader, &SlideLoader::loaded);
        loader.request(a);
        loader.request(b);
        loader.request(a); // once
        QVERIFY(loader.isLoading(a));
        // The wait runs the event loop so that results can arrive. Three requests give two signals
        // because the repeated one joins the load under way.
        QTRY_COMPARE(loaded.size(), 2);
        QVERIFY(loader.ready(a) && loader.ready(a)->ok());
        QCOMPARE(loader.ready(b)->still.size(), QSize(80, 60));
        loader.keepOnly({b});
        QVERIFY(!loader.ready(a));
        // A different canvas size makes the finished slide useless, so b must be requested again.
        // The spy keeps counting, hence 3 below.
        loader.setSpec({QSize(40, 30), {}, SlideFit::Fitted, kBack});
        QVERIFY(!loader.ready(b));
        loader.request(b);
        QTRY_COMPARE(loaded.size(), 3);
        QCOMPARE(loader.ready(b)->still.size(), QSize(40, 30));
    }
};

} // namespace

// The loader test needs an event loop, which a core application provides without a window system.
QTEST_GUILESS_MAIN(SlideCanvasTest)
#include "tst_slidecanvas.moc"
