// The slide transitions: registered by their stored names, exact at both ends, different in between,
// smooth from one frame to the next, and safe on tiny or mismatched pictures.
#include "filters/FilterRegistry.h"

#include <QTest>

#include <cmath>
#include <cstdlib>

using namespace lumetra;

namespace {

// Must stay in ascending order: categoryHoldsExactlyTheTransitions sorts the registry's list and
// compares it with this one element by element. A name added at the end instead of in its sorted
// place fails that test even when it is registered.
const QStringList kTransitions = {
    QStringLiteral("BandedSwirlTransition"),   QStringLiteral("BlindTransition"),
    QStringLiteral("BloodTransition"),         QStringLiteral("BlurTransition"),
    QStringLiteral("BrightTransition"),        QStringLiteral("CircleTransition"),
    QStringLiteral("CrumpleTransition"),       QStringLiteral("DissolveTransition"),
    QStringLiteral("DropTransition"),          QStringLiteral("FadeTransition"),
    QStringLiteral("LineTransition"),          QStringLiteral("MagnifyTransition"),
    QStringLiteral("PixelateTransition"),      QStringLiteral("RippleTransition"),
    QStringLiteral("RotateCrumpleTransition"), QStringLiteral("SaturateTransition"),
    QStringLiteral("ShapeTransition"),         QStringLiteral("SlideTransition"),
    QStringLiteral("SwipeTransition"),         QStringLiteral("SwirlTransition"),
    QStringLiteral("WaterTransition"),         QStringLiteral("WaveTransition"),
    QStringLiteral("WiggleTransition"),
};

// Two unlike, smoothly varying opaque pictures, so that moving pixels changes them only a little.
QImage picture(QSize size, bool second) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Dividing by the size, not by size minus one, keeps u and v in 0 up to but not
            // including 1 and makes them plain 0 for a picture one pixel wide or high.
            const double u = static_cast<double>(x) / size.width();
            const double v = static_cast<double>(y) / size.height();
            // The factors keep each channel inside 0 to 255 without clamping: 128 + 100 * sin
            // stays within 28 to 228, and 40 + 180 * v stays below 220. qRgb would wrap a value
            // outside that range into a hard edge.
            const int r =
                second ? static_cast<int>(40 + 180 * v) : static_cast<int>(128 + 100 * std::sin(6 * u));
            const int g =
                second ? static_cast<int>(128 + 90 * std::cos(5 * (u + v))) : static_cast<int>(30 + 200 * v);
            const int b = second ? static_cast<int>(220 - 180 * u) : static_cast<int>(60 + 150 * u * v);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// Mean absolute difference per channel, in levels.
double meanDifference(const QImage& a, const QImage& b) {
    // Both pictures need the same size and four bytes per pixel, since the loops take their bounds
    // from a alone. Alpha counts as a channel: opaque pictures that differ by 4 levels in red,
    // green and blue give 12 / 4 = 3.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i) {
            sum += std::abs(pa[i] - pb[i]);
        }
    }
    // An empty first picture gives 0 / 0, which is NaN, and a NaN fails the "> 2" checks as well
    // as the "<=" check.
    return sum / (4.0 * a.width() * a.height());
}

QImage frame(const QString& name, const QImage& input, const QImage& target, double progress) {
    // A new filter for each frame, so nothing carries over from one progress value to the next. An
    // unknown name yields a null image, which then fails the size and picture comparisons.
    std::optional<Filter> filter = FilterRegistry::instance().create(name);
    if (!filter) {
        return {};
    }
    filter->setInput(QStringLiteral("Input"), input);
    filter->setInput(QStringLiteral("Target"), target);
    filter->setFloat(QStringLiteral("Progress"), progress);
    return filter->output();
}

const QSize kSize(96, 64);

} // namespace

class TestTransitions : public QObject {
    Q_OBJECT

private slots:
    void categoryHoldsExactlyTheTransitions() {
        // Comparing the whole sorted list catches a missing name, an extra one and one listed
        // twice, whatever order the registry returns.
        QStringList listed = FilterRegistry::instance().filtersIn(QStringLiteral("Transition"));
        listed.sort();
        QCOMPARE(listed, kTransitions);
    }

    void describedAsTransition_data() { names(); }
    void describedAsTransition() {
        QFETCH(QString, name);
        const std::optional<FilterDescription> d = FilterRegistry::instance().describe(name);
        // QVERIFY leaves the function when it fails, so d is dereferenced below only when it holds
        // a value. The size check guards the indexing in the same way.
        QVERIFY(d);
        QCOMPARE(d->category, QStringLiteral("Transition"));
        QVERIFY(!d->description.isEmpty());
        QVERIFY(d->params.size() >= 3);
        QCOMPARE(d->params[0].name, QStringLiteral("Input"));
        QCOMPARE(d->params[0].kind, ParamKind::Bitmap);
        QCOMPARE(d->params[1].name, QStringLiteral("Target"));
        QCOMPARE(d->params[1].kind, ParamKind::Bitmap);
        QCOMPARE(d->params[2].name, QStringLiteral("Progress"));
        QCOMPARE(d->params[2].kind, ParamKind::Float);
        QCOMPARE(d->params[2].minimum.toDouble(), 0.0);
        QCOMPARE(d->params[2].maximum.toDouble(), 100.0);
    }

    void endsAreExactAndMiddleDiffers_data() { names(); }
    void endsAreExactAndMiddleDiffers() {
        QFETCH(QString, name);
        const QImage input = picture(kSize, false);
        const QImage target = picture(kSize, true);
        // Picture equality has no tolerance: one pixel off by one level at either end fails.
        QCOMPARE(frame(name, input, target, 0), input);
        QCOMPARE(frame(name, input, target, 100), target);
        const QImage middle = frame(name, input, target, 50);
        QVERIFY2(meanDifference(middle, input) > 2, "the middle frame is still the input");
        QVERIFY2(meanDifference(middle, target) > 2, "the middle frame is already the target");
    }

    // Every frame has the input's size and format, including tiny and thin pictures.
    void keepsSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (const QString& name : kTransitions) {
            // Four sizes for each of the 23 names make 92 rows. The odd sides of 97 by 61 leave a
            // remainder when a transition halves the picture.
            for (const QSize size : {QSize(1, 1), QSize(1, 9), QSize(9, 1), QSize(97, 61)}) {
                QTest::addRow("%s %dx%d", qPrintable(name), size.width(), size.height()) << name << size;
            }
        }
    }
    void keepsSize() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage input = picture(size, false);
        const QImage target = picture(size, true);
        for (const double progress : {0.0, 1.0, 33.0, 50.0, 99.0, 100.0}) {
            const QImage out = frame(name, input, target, progress);
            QCOMPARE(out.size(), size);
            QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        }
    }

    // A target of another size is fitted to the input: the last frame is that fitted target.
    void acceptsTargetOfAnotherSize_data() { names(); }
    void acceptsTargetOfAnotherSize() {
        QFETCH(QString, name);
        const QImage input = picture(kSize, false);
        // Narrower and taller than the input, so the fit has to stretch the width from 40 to 96
        // and shrink the height from 70 to 64.
        const QImage target = picture(QSize(40, 70), true);
        QCOMPARE(frame(name, input, target, 50).size(), kSize);
        const QImage last = frame(name, input, target, 100);
        QCOMPARE(last.size(), kSize);
        QCOMPARE(last, target.scaled(kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // No step of one unit of progress changes the picture by more than a quarter of the whole way.
    void isSmooth_data() { names(); }
    void isSmooth() {
        QFETCH(QString, name);
        const QImage input = picture(kSize, false);
        const QImage target = picture(kSize, true);
        // The limit scales with the distance between the two pictures: if they are 60 levels
        // apart, one step may change 15. An even cross-fade would use about 0.6.
        const double whole = meanDifference(input, target);
        // The first step is measured from the input itself and the last ends at progress 100, so a
        // jump at either end counts too.
        QImage previous = input;
        for (int progress = 1; progress <= 100; ++progress) {
            const QImage current = frame(name, input, target, progress);
            const double step = meanDifference(previous, current);
            QVERIFY2(
                step <= 0.25 * whole,
                qPrintable(QStringLiteral("step to %1 changes %2 of %3").arg(progress).arg(step).arg(whole)));
            previous = current;
        }
    }

private:
    // Shared rows for the _data slots. It stands outside the slots section because QTest would
    // otherwise run it as a test.
    static void names() {
        QTest::addColumn<QString>("name");
        for (const QString& name : kTransitions) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
};

QTEST_GUILESS_MAIN(TestTransitions)
#include "tst_transitions.moc"
