#include "filters/FilterRegistry.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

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

QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
