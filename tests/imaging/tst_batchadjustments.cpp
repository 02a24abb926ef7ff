// The Batch tab's adjustments work on bands of rows so that a run can be cancelled between them; the
// result must be the filters' own, run on the whole picture.
#include "batch/BatchAdjustments.h"

#include <QRandomGenerator>
#include <QTest>

using namespace lumetra;

namespace {

QImage noise(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    }
    return image.convertToFormat(format);
}

QImage opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class BatchAdjustmentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bandsGiveTheWholePicturesResult_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("32-bit") << int(QImage::Format_RGB32);
        QTest::newRow("24-bit") << int(QImage::Format_RGB888);
    }
    void bandsGiveTheWholePicturesResult() {
        QFETCH(int, format);
        // Taller than several bands, and not a whole number of them.
        const QImage picture = noise(333, 917, static_cast<QImage::Format>(format));
        BatchAdjustments all;
        all.brightness = 0.1;
        all.contrast = 1.3;
        all.hue = -0.2;
        all.blur = 4;
        QImage whole = picture;
        whole = BatchAdjustments::applyOne(whole, BatchAdjustments::Kind::Brightness, 0.1);
        whole = BatchAdjustments::applyOne(whole, BatchAdjustments::Kind::Contrast, 1.3);
        whole = BatchAdjustments::applyOne(whole, BatchAdjustments::Kind::Hue, -0.2);
        whole = BatchAdjustments::applyOne(whole, BatchAdjustments::Kind::Blur, 4);
        QCOMPARE(opaque(all.apply(picture)), opaque(whole));
    }

    void checksForCancelBetweenBands() {
        BatchAdjustments blurOnly;
        blurOnly.blur = 1;
        int checks = 0;
        struct Stop {};
        try {
            blurOnly.apply(noise(50, 1000, QImage::Format_RGB32), [&] {
                if (++checks == 2) {
                    throw Stop{};
                }
            });
            QFAIL("the run was not stopped");
        } catch (const Stop&) {
        }
        QCOMPARE(checks, 2);
    }
};

QTEST_GUILESS_MAIN(BatchAdjustmentsTest)
#include "tst_batchadjustments.moc"
