// The camera window's frame sources: camera layouts converted to pictures, frames pushed into a video
// sink from another thread, a video file played as a camera, and the system camera where there is none.
#include "CameraFrames.h"

#include "devices/FileFrameSource.h"
#include "devices/QtCameraSource.h"
#include "devices/VideoFrameConverter.h"
#include "devices/VideoSinkSource.h"

#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVideoSink>

#include <thread>

using namespace lumetra;
using F = QVideoFrameFormat;

// Feeds pictures of known colours through the frame converter and the frame sources, then checks
// the pixels that come out. Test frames come from camera_frames::makeFrame, which wraps a painted
// QImage in a chosen pixel format; the converter is called directly, while the sources hand their
// QImages over through frameReady. That delivery relies on this thread's event loop, so checks on
// arriving frames wait with QTRY macros, QSignalSpy or qWait. The two format enums are declared as
// metatypes because they serve as test data columns.
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)
Q_DECLARE_METATYPE(QVideoFrameFormat::ColorSpace)

namespace {

// Four blocks of colours a wrong matrix, a swapped chroma plane or a swapped byte order would change.
const QList<QRgb> BLOCK_COLOURS = {qRgb(200, 60, 40), qRgb(40, 160, 90), qRgb(50, 70, 200),
                                   qRgb(128, 128, 128)};

// Numbered as in BLOCK_COLOURS: 0 top left, 1 top right, 2 bottom left, 3 bottom right. A new
// QImage has undefined pixels, so the four rectangles must cover it all: the right and lower
// blocks take the remainder of an odd size, e.g. width 5 gives 2 and 3.
QImage blocks(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(BLOCK_COLOURS[0]));
    painter.fillRect(w, 0, size.width() - w, h, QColor(BLOCK_COLOURS[1]));
    painter.fillRect(0, h, w, size.height() - h, QColor(BLOCK_COLOURS[2]));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(BLOCK_COLOURS[3]));
    return image;
}

// The largest difference in one channel, not the sum, with alpha left out: (200, 60, 40) against
// (202, 57, 40) gives 3, which still passes the limit of 3 used below.
int channelError(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Each private slot is a test of its own, and a slot ending in _data supplies the rows for the one
// it is named after. The slots share only dir_, where the file tests use different names, so they
// can run in any order or singly.
class FrameSourcesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void converterReadsCameraLayouts_data() {
        QTest::addColumn<F::PixelFormat>("format");
        QTest::addColumn<F::ColorSpace>("space");
        QTest::addColumn<QSize>("size");
        QTest::newRow("NV12 BT.601") << F::Format_NV12 << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("NV12 BT.709 1080p") << F::Format_NV12 << F::ColorSpace_BT709 << QSize(1920, 1080);
        QTest::newRow("NV21") << F::Format_NV21 << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("YUV420P") << F::Format_YUV420P << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("YV12, chroma planes swapped")
            << F::Format_YV12 << F::ColorSpace_BT709 << QSize(64, 48);
        QTest::newRow("YUYV") << F::Format_YUYV << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("UYVY") << F::Format_UYVY << F::ColorSpace_BT709 << QSize(640, 480);
        QTest::newRow("BGRA") << F::Format_BGRA8888 << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("ARGB") << F::Format_ARGB8888 << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("RGBA") << F::Format_RGBA8888 << F::ColorSpace_BT601 << QSize(64, 48);
        QTest::newRow("XBGR") << F::Format_XBGR8888 << F::ColorSpace_BT601 << QSize(64, 48);
    }
    void converterReadsCameraLayouts() {
        QFETCH(F::PixelFormat, format);
        QFETCH(F::ColorSpace, space);
        QFETCH(QSize, size);
        const QImage source = blocks(size);
        const QVideoFrame frame = camera_frames::makeFrame(source, format, space);
        QVERIFY(frame.isValid());
        VideoFrameConverter converter;
        const QImage image = converter.convert(frame);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // A quarter and three quarters of each side are the block centres: 64x48 gives (16, 12),
        // (48, 12), (16, 36) and (48, 36). Near the block edges, formats with subsampled chroma
        // mix neighbouring colours, so pixels there would not match.
        const int w = size.width() / 4, h = size.height() / 4;
        const QList<QPoint> centres = {{w, h}, {3 * w, h}, {w, 3 * h}, {3 * w, 3 * h}};
        for (int i = 0; i < 4; ++i) {
            const QRgb seen = image.pixel(centres[i]);
            // Going through 8-bit YUV and back rounds the values, so an exact match can't be asked
            // for.
            QVERIFY2(channelError(seen, BLOCK_COLOURS[i]) <= 3,
                     qPrintable(QStringLiteral("block %1: %2 for %3")
                                    .arg(i)
                                    .arg(QColor(seen).name(), QColor(BLOCK_COLOURS[i]).name())));
        }
        // The same converter takes the next frame of the same kind, and one of another size.
        QCOMPARE(converter.convert(frame).pixel(centres[3]), image.pixel(centres[3]));
        // Blocks are now 16x8, so (4, 4) lies well inside block 0. A converter that kept buffers
        // or a size from the larger frame would show up here.
        const QImage small =
            converter.convert(camera_frames::makeFrame(blocks(QSize(32, 16)), format, space));
        QCOMPARE(small.size(), QSize(32, 16));
        QVERIFY(channelError(small.pixel(4, 4), BLOCK_COLOURS[0]) <= 3);
    }

    // Frames the back end marks as mirrored or turned come out as the camera meant them to be seen.
    void converterTurnsMarkedFrames_data() {
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("angle");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("blockAt"); // the block seen at top left, top right, bottom left
        // The fourth corner is left out because it can only be the remaining block. A quarter turn
        // is clockwise: the bottom left block 2 moves to the top left, block 0 to the top right,
        // and 64x48 becomes 48x64.
        QTest::newRow("as stored") << false << 0 << QSize(64, 48) << QList<int>{0, 1, 2};
        QTest::newRow("mirrored") << true << 0 << QSize(64, 48) << QList<int>{1, 0, 3};
        QTest::newRow("turned 90") << false << 90 << QSize(48, 64) << QList<int>{2, 0, 3};
        QTest::newRow("turned 180") << false << 180 << QSize(64, 48) << QList<int>{3, 2, 1};
    }
    void converterTurnsMarkedFrames() {
        QFETCH(bool, mirrored);
        QFETCH(int, angle);
        QFETCH(QSize, size);
        QFETCH(QList<int>, blockAt);
        QVideoFrame frame = camera_frames::makeFrame(blocks(QSize(64, 48)), F::Format_NV12);
        frame.setMirrored(mirrored);
        // The enum's values are the angles in degrees, so the number from the row converts
        // directly.
        frame.setRotationAngle(QVideoFrame::RotationAngle(angle));
        const QImage image = VideoFrameConverter().convert(frame);
        QCOMPARE(image.size(), size);
        // Taken from the expected size, not the stored one: the 90 degree row samples at steps of
        // 12 and 16.
        const int w = size.width() / 4, h = size.height() / 4;
        const QList<QPoint> corners = {{w, h}, {3 * w, h}, {w, 3 * h}};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(channelError(image.pixel(corners[i]), BLOCK_COLOURS[blockAt[i]]) <= 3,
                     qPrintable(
                         QStringLiteral("corner %1: %2").arg(i).arg(QColor(image.pixel(corners[i])).name())));
        }
    }

    void converterRefusesInvalidFrames() {
        VideoFrameConverter converter;
        QVERIFY(converter.convert(QVideoFrame()).isNull());
    }

    // Frames pushed into the sink from a thread of their own, as a camera backend does: they arrive on
    // this thread, and the one left on show is the last pushed even when most were skipped.
    void sinkFramesArriveNewestLast() {
        VideoSinkSource source;
        QList<QImage> shown;
        QList<QThread*> threads;
        // Passing this as the context makes a signal emitted on another thread run the lambda
        // here, so the two lists need no lock.
        connect(&source, &FrameSource::frameReady, this, [&](const QImage& frame) {
            shown.append(frame);
            threads.append(QThread::currentThread());
        });
        QVERIFY(source.start());
        const QSize size(1280, 720);
        QList<QVideoFrame> frames;
        // Neighbouring frames differ by 4 in red and green, more than the tolerance of 3, so the
        // last frame can't be mistaken for the one before. The top value, 4 * 59 = 236, stays
        // within a byte.
        for (int i = 0; i < 60; ++i) {
            frames.append(
                camera_frames::makeFrame(solid(size, QColor(4 * i, 255 - 4 * i, 100)), F::Format_NV12));
        }
        std::thread feeder([&] {
            for (const QVideoFrame& frame : frames) {
                source.videoSink()->setVideoFrame(frame);
            }
        });
        // This thread runs no events until all 60 frames are pushed, so queued deliveries can
        // start only in the wait below. The join also ends the feeder's use of frames and source.
        feeder.join();
        QTRY_VERIFY(!shown.isEmpty() &&
                    channelError(shown.last().pixel(10, 10), qRgb(4 * 59, 255 - 4 * 59, 100)) <= 3);
        // Skipped frames count as received too.
        QCOMPARE(source.framesReceived(), quint64(60));
        // Every frame was either handed over or replaced while waiting: none is queued behind the others.
        QVERIFY(quint64(shown.size()) + source.framesSkipped() <= 60);
        QVERIFY(source.framesSkipped() > 0);
        for (QThread* thread : threads) {
            QCOMPARE(thread, QThread::currentThread());
        }
        QCOMPARE(source.newestFrame(), shown.last());

        // Stopped: the sink's frames are ignored; started again, they come through.
        source.stop();
        // The wait after this gives a wrongly forwarded frame time to arrive before the count is
        // compared.
        const qsizetype before = shown.size();
        source.videoSink()->setVideoFrame(frames.first());
        QTest::qWait(100);
        QCOMPARE(shown.size(), before);
        QVERIFY(source.start());
        // Frame 1 is (4, 251, 100) while the ignored frame 0 is (0, 255, 100), so a late delivery
        // of the old one would fail the colour check.
        source.videoSink()->setVideoFrame(frames.at(1));
        QTRY_COMPARE(shown.size(), before + 1);
        QVERIFY(channelError(shown.last().pixel(10, 10), qRgb(4, 251, 100)) <= 3);
    }

    // A sink that belongs to someone else (a capture session's) and formats set by the feeder.
    void sinkSourceOnAGivenSink() {
        // Declared before the source so that it is destroyed after it.
        QVideoSink sink;
        VideoSinkSource source(&sink);
        QCOMPARE(source.videoSink(), &sink);
        source.setFormats({{QSize(1920, 1080), 29.97f}, {QSize(640, 480), 30.0f}});
        // Only indexes 0 and 1 exist, so 5 leaves the choice at -1, meaning none.
        source.chooseFormat(5);
        QCOMPARE(source.chosenFormat(), -1);
        source.chooseFormat(1);
        QCOMPARE(source.chosenFormat(), 1);
        QSignalSpy ready(&source, &FrameSource::frameReady);
        sink.setVideoFrame(camera_frames::makeFrame(blocks(QSize(64, 48)), F::Format_NV12));
        QTest::qWait(50);
        QCOMPARE(ready.size(), 0); // not started
        source.start();
        sink.setVideoFrame(camera_frames::makeFrame(blocks(QSize(64, 48)), F::Format_YUYV));
        // wait() counts only signals emitted after it begins, so the frame has to arrive through
        // the event loop and not inside setVideoFrame().
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.first().first().value<QImage>().size(), QSize(64, 48));
    }

    void fileSourcePlaysInALoop() {
        const QString clip = dir_.filePath(QStringLiteral("cam.mp4"));
        QVERIFY(camera_frames::makeCameraClip(clip));
        FileFrameSource source(clip);
        QCOMPARE(source.formats().size(), 1);
        QCOMPARE(source.formats().first().size, QSize(640, 480));
        QCOMPARE(source.formats().first().frameRate, 30.0f);
        QVERIFY(!source.isActive());
        QSignalSpy ready(&source, &FrameSource::frameReady);
        QVERIFY2(source.start(), qPrintable(source.errorString()));
        QVERIFY(source.isActive());
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.last().first().value<QImage>().size(), QSize(640, 480));
        // The 3-second clip starts again from its beginning and keeps bringing frames.
        QTRY_VERIFY_WITH_TIMEOUT(source.loops() >= 1, 20000);
        // Asking for more than five further frames shows that the second pass really plays, beyond
        // a frame or two still on its way.
        const qsizetype afterLoop = ready.size();
        QTRY_VERIFY_WITH_TIMEOUT(ready.size() > afterLoop + 5, 10000);
        source.stop();
        QVERIFY(!source.isActive());
        // A frame already queued when stop() was called may still arrive, so the count is taken
        // after a pause. At 30 frames a second, a source still playing would add about nine in the
        // next 300 ms.
        QTest::qWait(200);
        const qsizetype stopped = ready.size();
        QTest::qWait(300);
        QCOMPARE(ready.size(), stopped);
    }

    void fileSourceThatCannotPlay() {
        const QString notVideo = dir_.filePath(QStringLiteral("not-video.mp4"));
        QFile file(notVideo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a video");
        // Closing writes out QFile's buffer, so the source finds the text on disk and not an empty
        // file.
        file.close();
        FileFrameSource source(notVideo);
        QVERIFY(source.formats().isEmpty());
        QVERIFY(!source.start());
        QVERIFY(!source.errorString().isEmpty());
        QVERIFY(!source.isActive());
    }

    void systemCameraWhenThereIsNone() {
        // The checks below hold only without a camera, so a machine that has one skips them.
        if (!QMediaDevices::videoInputs().isEmpty()) {
            QSKIP("this machine has a camera");
        }
        QtCameraSource source;
        QVERIFY(source.formats().isEmpty());
        source.chooseFormat(0); // nothing to choose: no effect
        QVERIFY(!source.start());
        QCOMPARE(source.errorString(), QStringLiteral("No camera found"));
        QVERIFY(!source.isActive());
    }
};

// Supplies main() with the application object whose event loop the waits need. The moc file is
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(FrameSourcesTest)
#include "tst_framesources.moc"
