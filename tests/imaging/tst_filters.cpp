#include "filters/FilterRegistry.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace lumetra;

namespace {

const QString kTransition = QStringLiteral("Transition");

// An opaque 64 x 48 picture with a red ramp across, a green ramp down and a blue square, so that
// colour, edge and geometry changes all show.
QImage testPicture(int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 60);
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(width / 4, height / 4, width / 3, height / 3), QColor(30, 40, 230));
    painter.end();
    return image;
}

// The second picture for two-picture filters: a vertical grey ramp.
QImage secondPicture(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        const int g = y * 255 / std::max(1, size.height() - 1);
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), size.width(), qRgb(g, g, g));
    }
    return image;
}

QStringList effectNames() {
    const FilterRegistry& registry = FilterRegistry::instance();
    QStringList names;
    for (const QString& category : registry.categories()) {
        if (category != kTransition) {
            names += registry.filtersIn(category);
        }
    }
    return names;
}

Filter filterOn(const QString& name, const QImage& input) {
    std::optional<Filter> filter = FilterRegistry::instance().create(name);
    Q_ASSERT(filter);
    filter->setInput(QStringLiteral("Input"), input);
    filter->setInput(QStringLiteral("Target"), secondPicture(input.size()));
    // Point parameters default to a spot on a large picture; put them in the middle of this one.
    for (const FilterParam& param : filter->description().params) {
        if (param.kind == ParamKind::Point) {
            filter->setPoint(param.name, QPointF(input.width() / 2.0, input.height() / 2.0));
        }
    }
    return *filter;
}

// The largest difference of any channel of any pixel, or -1 when sizes differ.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < ca.height(); ++y) {
        const uchar* pa = ca.constScanLine(y);
        const uchar* pb = cb.constScanLine(y);
        for (int i = 0; i < ca.width() * 4; ++i) {
            worst = std::max(worst, std::abs(pa[i] - pb[i]));
        }
    }
    return worst;
}

// A picture with what photos have: smooth shading, hard and soft edges, fine grain. Large enough (its
// shorter side over 900 pixels) that blurs at their default settings take their shortcuts.
QImage photoLike(int width = 1500, int height = 1000) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            row[x] = qRgb(static_cast<int>(60 + 150 * v * (1 - u)), static_cast<int>(90 + 100 * v * u),
                          static_cast<int>(200 - 120 * v + 30 * std::sin(7 * u)));
        }
    }
    QRandomGenerator random(7);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int side = std::min(width, height);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
        const QPoint at(random.bounded(width), random.bounded(height));
        const int size = side / 60 + random.bounded(side / 8);
        if (i % 2 == 0) {
            painter.drawEllipse(at, size, size);
        } else {
            painter.drawRect(QRect(at, QSize(size, size * 2 / 3)));
        }
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random.bounded(13)) - 6;
            row[x] =
                qRgb(std::clamp(qRed(row[x]) + grain, 0, 255), std::clamp(qGreen(row[x]) + grain, 0, 255),
                     std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
    return image;
}

// Peak signal to noise ratio of b against a over the colour channels, in dB (infinite when equal).
double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(pa[x]) - qRed(pb[x]);
            const int dg = qGreen(pa[x]) - qGreen(pb[x]);
            const int db = qBlue(pa[x]) - qBlue(pb[x]);
            squares += dr * dr + dg * dg + db * db;
        }
    }
    const double mean = squares / (3.0 * a.width() * a.height());
    return mean == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mean);
}

bool validPremultiplied(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (qRed(row[x]) > a || qGreen(row[x]) > a || qBlue(row[x]) > a) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class TestFilters : public QObject {
    Q_OBJECT

private slots:
    void categories();
    void effectsInEveryCategory();
    void namedEffects_data();
    void namedEffects();
    void fixedParameters_data();
    void fixedParameters();
    void everyEffectRuns_data();
    void everyEffectRuns();
    void floatRanges_data();
    void floatRanges();
    void parameterChangesPicture_data();
    void parameterChangesPicture();
    void neutralSettingsKeepPicture_data();
    void neutralSettingsKeepPicture();
    void blendEnds();
    void invertIsNegative();
    void eachRunStartsFromInput();
    void golden_data();
    void golden();
    void shortcutsStayFaithful_data();
    void shortcutsStayFaithful();
    void motionBlurFollowsItsLine_data();
    void motionBlurFollowsItsLine();
};

void TestFilters::categories() {
    QCOMPARE(FilterRegistry::instance().categories(),
             QStringList({"Blur", "Color", "ColorAdjust", "Composite", "Distortion", "Generator", "Geometry",
                          "Style", "Tiles", "Transition"}));
    QVERIFY(FilterRegistry::instance().filtersIn(QStringLiteral("blur")).isEmpty());
}

void TestFilters::effectsInEveryCategory() {
    const FilterRegistry& registry = FilterRegistry::instance();
    QVERIFY2(effectNames().size() >= 40, qPrintable(QString::number(effectNames().size())));
    int composites = 0;
    for (const QString& category : registry.categories()) {
        if (category == kTransition) {
            continue;
        }
        const QStringList names = registry.filtersIn(category);
        QVERIFY2(names.size() >= 3, qPrintable(category));
        for (const QString& name : names) {
            const FilterDescription d = *registry.describe(name);
            QCOMPARE(d.category, category);
            QVERIFY2(!d.description.isEmpty() && !d.description.contains(QLatin1Char('\n')),
                     qPrintable(name));
            QVERIFY2(!d.params.isEmpty() && d.params[0].name == QLatin1String("Input") &&
                         d.params[0].kind == ParamKind::Bitmap,
                     qPrintable(name));
            for (const FilterParam& p : d.params) {
                QVERIFY2(!p.name.isEmpty() && !p.description.isEmpty(), qPrintable(name));
                if (p.kind == ParamKind::Float) {
                    QVERIFY2(p.minimum.toDouble() < p.maximum.toDouble(), qPrintable(name + "." + p.name));
                    QVERIFY2(p.defaultValue.toDouble() >= p.minimum.toDouble() &&
                                 p.defaultValue.toDouble() <= p.maximum.toDouble(),
                             qPrintable(name + "." + p.name));
                }
            }
            composites += d.takesTarget() ? 1 : 0;
        }
    }
    QVERIFY(composites >= 5);
}

void TestFilters::namedEffects_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::newRow("Contrast") << "Contrast"
                              << "ColorAdjust";
    QTest::newRow("HueAdjust") << "HueAdjust"
                               << "ColorAdjust";
    QTest::newRow("BoxBlur") << "BoxBlur"
                             << "Blur";
    QTest::newRow("GaussianBlur") << "GaussianBlur"
                                  << "Blur";
    QTest::newRow("Sepia") << "Sepia"
                           << "Color";
    QTest::newRow("Invert") << "Invert"
                            << "Color";
    QTest::newRow("Emboss") << "Emboss"
                            << "Style";
    QTest::newRow("Pixelate") << "Pixelate"
                              << "Tiles";
    QTest::newRow("Ripple") << "Ripple"
                            << "Distortion";
    QTest::newRow("Swirl") << "Swirl"
                           << "Distortion";
    QTest::newRow("Tiler") << "Tiler"
                           << "Tiles";
    QTest::newRow("NormalBlend") << "NormalBlend"
                                 << "Composite";
}

void TestFilters::namedEffects() {
    QFETCH(QString, name);
    QFETCH(QString, category);
    QVERIFY(FilterRegistry::instance().filtersIn(category).contains(name));
    QCOMPARE(FilterRegistry::instance().create(name)->description().takesTarget(), name == "NormalBlend");
}

void TestFilters::fixedParameters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("floats");
    QTest::addColumn<QList<double>>("minimums");
    QTest::addColumn<QList<double>>("maximums");
    QTest::addColumn<QList<double>>("defaults");
    QTest::newRow("Contrast") << "Contrast" << QStringList{"Brightness", "Contrast"} << QList<double>{-1, 0}
                              << QList<double>{1, 2} << QList<double>{0, 1.5};
    QTest::newRow("HueAdjust") << "HueAdjust" << QStringList{"Hue"} << QList<double>{-1} << QList<double>{1}
                               << QList<double>{0};
    QTest::newRow("BoxBlur") << "BoxBlur" << QStringList{"BlurAmount"} << QList<double>{0.01}
                             << QList<double>{10} << QList<double>{1};
}

void TestFilters::fixedParameters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, floats);
    QFETCH(QList<double>, minimums);
    QFETCH(QList<double>, maximums);
    QFETCH(QList<double>, defaults);
    const FilterDescription d = *FilterRegistry::instance().describe(filter);
    // "Input" first, then the floats in this order and nothing else.
    QCOMPARE(d.params.size(), floats.size() + 1);
    QCOMPARE(d.params[0].name, QStringLiteral("Input"));
    for (int i = 0; i < floats.size(); ++i) {
        const FilterParam& p = d.params[i + 1];
        QCOMPARE(p.name, floats[i]);
        QCOMPARE(p.kind, ParamKind::Float);
        QCOMPARE(p.minimum.toDouble(), minimums[i]);
        QCOMPARE(p.maximum.toDouble(), maximums[i]);
        QCOMPARE(p.defaultValue.toDouble(), defaults[i]);
    }
}

void TestFilters::everyEffectRuns_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : effectNames()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestFilters::everyEffectRuns() {
    QFETCH(QString, name);
    for (const QSize size : {QSize(64, 48), QSize(1, 1), QSize(1, 7), QSize(9, 1)}) {
        const QImage input = testPicture(size.width(), size.height());
        const QImage out = filterOn(name, input).output();
        QCOMPARE(out.size(), size);
        QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // Colour maths may assume opaque pictures but must leave transparent ones valid.
    QImage seeThrough = testPicture().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < seeThrough.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(seeThrough.scanLine(y));
        for (int x = 0; x < seeThrough.width(); ++x) {
            row[x] = (row[x] & 0x00ffffff) | (static_cast<QRgb>(x * 4) << 24);
        }
    }
    const QImage out =
        filterOn(name, seeThrough.convertToFormat(QImage::Format_ARGB32_Premultiplied)).output();
    QVERIFY(validPremultiplied(out));
}

void TestFilters::floatRanges_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("param");
    for (const QString& name : effectNames()) {
        const FilterDescription description = *FilterRegistry::instance().describe(name);
        for (const FilterParam& p : description.params) {
            if (p.kind == ParamKind::Float) {
                QTest::addRow("%s.%s", qPrintable(name), qPrintable(p.name)) << name << p.name;
            }
        }
    }
}

void TestFilters::floatRanges() {
    QFETCH(QString, name);
    QFETCH(QString, param);
    const QImage input = testPicture();
    Filter filter = filterOn(name, input);
    const FilterParam p = filter.description().params[filter.description().indexOf(param)];
    for (const QVariant& value : {p.minimum, p.defaultValue, p.maximum}) {
        filter.setFloat(param, value.toDouble());
        const QImage out = filter.output();
        QCOMPARE(out.size(), input.size());
        QVERIFY(validPremultiplied(out));
    }
    // Values outside the range are held at its ends.
    filter.setFloat(param, p.maximum.toDouble() + 1000);
    QCOMPARE(filter.floatValue(param), p.maximum.toDouble());
}

void TestFilters::parameterChangesPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("param");
    const char* const rows[][2] = {
        {"Contrast", "Brightness"},   {"Contrast", "Contrast"},   {"HueAdjust", "Hue"},
        {"BoxBlur", "BlurAmount"},    {"GaussianBlur", "Radius"}, {"MotionBlur", "Length"},
        {"ZoomBlur", "Amount"},       {"Sharpen", "Amount"},      {"Sepia", "Amount"},
        {"Posterize", "Levels"},      {"Threshold", "Level"},     {"Saturation", "Saturation"},
        {"Gamma", "Gamma"},           {"Exposure", "Exposure"},   {"NormalBlend", "Opacity"},
        {"MultiplyBlend", "Opacity"}, {"Ripple", "Amplitude"},    {"Swirl", "Angle"},
        {"Pinch", "Amount"},          {"Bulge", "Amount"},        {"Wave", "Amplitude"},
        {"Magnify", "Zoom"},          {"Checkerboard", "Size"},   {"Noise", "Amount"},
        {"Rotate", "Angle"},          {"Zoom", "Zoom"},           {"Perspective", "Tilt"},
        {"Emboss", "Amount"},         {"Vignette", "Strength"},   {"Glow", "Amount"},
        {"Tiler", "Tiles"},           {"Pixelate", "CellSize"},   {"Kaleidoscope", "Angle"},
        {"TriangleTiles", "Size"},
    };
    for (const auto& row : rows) {
        QTest::addRow("%s.%s", row[0], row[1]) << row[0] << row[1];
    }
}

void TestFilters::parameterChangesPicture() {
    QFETCH(QString, name);
    QFETCH(QString, param);
    Filter filter = filterOn(name, testPicture());
    const int at = filter.description().indexOf(param);
    QVERIFY(at > 0);
    const FilterParam p = filter.description().params[at];
    filter.setFloat(param, p.minimum.toDouble());
    const QImage low = filter.output();
    // The middle rather than the far end: for angles both ends can give the same picture.
    filter.setFloat(param, (p.minimum.toDouble() + p.maximum.toDouble()) / 2.0);
    const QImage middle = filter.output();
    QVERIFY(largestDifference(low, middle) > 8);
}

void TestFilters::neutralSettingsKeepPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("Contrast 0, 1") << "Contrast" << QStringList{"Brightness", "Contrast"}
                                   << QList<double>{0, 1} << 1;
    QTest::newRow("HueAdjust 0") << "HueAdjust" << QStringList{"Hue"} << QList<double>{0} << 1;
    QTest::newRow("Saturation 1") << "Saturation" << QStringList{"Saturation"} << QList<double>{1} << 1;
    QTest::newRow("Sepia 0") << "Sepia" << QStringList{"Amount"} << QList<double>{0} << 1;
    QTest::newRow("Exposure 0") << "Exposure" << QStringList{"Exposure"} << QList<double>{0} << 1;
    QTest::newRow("Swirl 0") << "Swirl" << QStringList{"Angle"} << QList<double>{0} << 1;
    QTest::newRow("Magnify 1") << "Magnify" << QStringList{"Zoom"} << QList<double>{1} << 1;
    QTest::newRow("Rotate 0") << "Rotate" << QStringList{"Angle"} << QList<double>{0} << 1;
    QTest::newRow("Tiler 1") << "Tiler" << QStringList{"Tiles"} << QList<double>{1} << 0;
    QTest::newRow("Pixelate 1") << "Pixelate" << QStringList{"CellSize"} << QList<double>{1} << 0;
}

void TestFilters::neutralSettingsKeepPicture() {
    QFETCH(QString, name);
    QFETCH(QStringList, params);
    QFETCH(QList<double>, values);
    QFETCH(int, tolerance);
    const QImage input = testPicture();
    Filter filter = filterOn(name, input);
    for (int i = 0; i < params.size(); ++i) {
        filter.setFloat(params[i], values[i]);
    }
    const int diff = largestDifference(filter.output(), input);
    QVERIFY2(diff >= 0 && diff <= tolerance, qPrintable(QString::number(diff)));
}

void TestFilters::blendEnds() {
    // A half turn of hue is the same whichever way it turns.
    Filter hue = filterOn(QStringLiteral("HueAdjust"), testPicture());
    hue.setFloat(QStringLiteral("Hue"), 1.0);
    const QImage forward = hue.output();
    hue.setFloat(QStringLiteral("Hue"), -1.0);
    QVERIFY(largestDifference(forward, hue.output()) <= 1);

    const QImage input = testPicture();
    const QImage target = secondPicture(input.size());
    Filter blend = filterOn(QStringLiteral("NormalBlend"), input);
    blend.setFloat(QStringLiteral("Opacity"), 0.0);
    QCOMPARE(largestDifference(blend.output(), input), 0);
    blend.setFloat(QStringLiteral("Opacity"), 1.0);
    QCOMPARE(largestDifference(blend.output(), target), 0);
    // Multiplying by the dark top of the ramp gives black there, by the white bottom the input.
    Filter multiply = filterOn(QStringLiteral("MultiplyBlend"), input);
    const QImage product = multiply.output();
    QCOMPARE(qRed(product.pixel(40, 0)), 0);
    QCOMPARE(product.pixel(40, 47), input.pixel(40, 47));
}

void TestFilters::invertIsNegative() {
    const QImage input = testPicture();
    const QImage out = filterOn(QStringLiteral("Invert"), input).output();
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(20, 15), QPoint(50, 5)}) {
        const QRgb in = input.pixel(p);
        QCOMPARE(out.pixel(p), qRgb(255 - qRed(in), 255 - qGreen(in), 255 - qBlue(in)));
    }
}

void TestFilters::eachRunStartsFromInput() {
    // Choosing Sepia and then Invert shows only the inversion of the loaded picture.
    const QImage input = testPicture();
    const QImage direct = filterOn(QStringLiteral("Invert"), input).output();
    const QImage toned = filterOn(QStringLiteral("Sepia"), input).output();
    QVERIFY(largestDifference(toned, input) > 8);
    Filter invert = filterOn(QStringLiteral("Invert"), input);
    QCOMPARE(invert.output(), direct);
    QCOMPARE(invert.output(), direct);
    QCOMPARE(input, testPicture());
}

void TestFilters::golden_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"Contrast", "HueAdjust", "BoxBlur", "GaussianBlur", "Sepia", "Invert", "Emboss", "Pixelate"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestFilters::golden() {
    QFETCH(QString, name);
    Filter filter = filterOn(name, testPicture());
    // A visible setting where the default leaves the picture alone.
    if (name == QLatin1String("HueAdjust")) {
        filter.setFloat(QStringLiteral("Hue"), 0.5);
    }
    const QImage out = filter.output();
    const QString path = QStringLiteral(GOLDEN_DIR) + name.toLower() + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("LUMETRA_WRITE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(GOLDEN_DIR));
        QVERIFY(out.convertToFormat(QImage::Format_ARGB32).save(path));
        QSKIP("golden picture written");
    }
    const QImage expected(path);
    QVERIFY2(!expected.isNull(), qPrintable(path));
    const int diff = largestDifference(out, expected);
    QVERIFY2(diff >= 0 && diff <= 3, qPrintable(QString::number(diff)));
}

void TestFilters::shortcutsStayFaithful_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("maximum");
    QTest::addColumn<QString>("heldAtDefault");
    // Every filter that reaches its result through a shrunken copy or a coarse grid.
    for (const char* name : {"GaussianBlur", "UnsharpMask", "Glow", "Bloom", "Sketch", "BlurTransition",
                             "SwirlTransition", "BandedSwirlTransition", "RippleTransition", "WaveTransition",
                             "CrumpleTransition", "RotateCrumpleTransition", "WaterTransition"}) {
        // UnsharpMask's Amount is a gain on the difference from the blur: at 5 it multiplies any
        // difference of blurs fivefold, OpenCV's own 8-bit rounding of the full-size blur included (that
        // alone is 56-58 dB against a float blur), so its widest blur is checked at the usual gain.
        const QString held =
            QLatin1String(name) == QLatin1String("UnsharpMask") ? QStringLiteral("Amount") : QString();
        const QString filter = QString::fromLatin1(name);
        QTest::newRow(qPrintable(filter + QStringLiteral(" default"))) << filter << false << QString();
        QTest::newRow(qPrintable(filter + QStringLiteral(" maximum"))) << filter << true << held;
    }
}

void TestFilters::shortcutsStayFaithful() {
    QFETCH(QString, name);
    QFETCH(bool, maximum);
    QFETCH(QString, heldAtDefault);
    static const QImage input = photoLike();
    Filter filter = filterOn(name, input);
    for (const FilterParam& p : filter.description().params) {
        if (p.kind != ParamKind::Float) {
            continue;
        }
        if (p.name == QLatin1String("Progress")) {
            filter.setFloat(p.name, 35); // well into the transition, where every effect is strong
        } else if (maximum && p.name != heldAtDefault) {
            filter.setFloat(p.name, p.maximum.toDouble());
        }
    }
    const QImage quick = filter.output();
    QImage full;
    {
        const FullSizeRendering exact;
        full = filter.output();
    }
    QVERIFY(largestDifference(full, input) > 8); // the setting does something
    const double db = psnr(full, quick);
    QVERIFY2(db >= 45.0, qPrintable(QStringLiteral("%1 dB").arg(db, 0, 'f', 1)));
}

void TestFilters::motionBlurFollowsItsLine_data() {
    QTest::addColumn<double>("angle");
    for (const double angle : {0.0, 30.0, 45.0, 100.0, 160.0, 250.0}) {
        QTest::addRow("%g degrees", angle) << angle;
    }
}

void TestFilters::motionBlurFollowsItsLine() {
    // One white dot on black smears into a straight line of equal steps along the angle, and nowhere
    // else: a blur across the smear would spread it sideways.
    QFETCH(double, angle);
    QImage dot(200, 200, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::black);
    dot.setPixel(100, 100, qRgb(255, 255, 255));
    Filter filter = filterOn(QStringLiteral("MotionBlur"), dot);
    filter.setFloat(QStringLiteral("Length"), 30); // 31 pixels on a picture this small
    filter.setFloat(QStringLiteral("Angle"), angle);
    const QImage out = filter.output();
    const double a = angle * M_PI / 180.0;
    int lit = 0;
    int total = 0;
    double farthest = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const int value = qRed(out.pixel(x, y));
            if (value == 0) {
                continue;
            }
            ++lit;
            total += value;
            QCOMPARE(value, 8); // 255 / 31, rounded
            // Distance across the line and along it.
            const double across = std::abs((x - 100) * std::sin(a) + (y - 100) * std::cos(a));
            const double along = std::abs((x - 100) * std::cos(a) - (y - 100) * std::sin(a));
            QVERIFY2(across <= 1.0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            farthest = std::max(farthest, along);
        }
    }
    QCOMPARE(lit, 31);
    QCOMPARE(total, 31 * 8);
    QVERIFY(farthest >= 14.5 && farthest <= 21.5);
}

QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
