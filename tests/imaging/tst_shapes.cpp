// The shape catalogue: names and order, how each entry is drawn, reading path text, and the inner
// and outer outlines derived from the working path.
#include "editor/ShapeCatalogue.h"

#include <QSet>
#include <QTest>

using namespace lumetra;

namespace {

// Readable form of a path for comparisons: "10,20 30,40 | 5,5".
QString format(const ShapePath& path) {
    // The text form lets QCOMPARE show both paths in a failure message. An empty path gives an
    // empty string, which is why rows that expect no path carry "". A path holding one empty
    // subpath would give the same string.
    QStringList subpaths;
    for (const ShapeSubpath& subpath : path) {
        QStringList points;
        for (const QPointF& point : subpath) {
            points << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
        }
        subpaths << points.join(u' ');
    }
    return subpaths.join(QStringLiteral(" | "));
}

// Gives -1 for a name that is not in the catalogue, and kinds() checks that shapeInfo(-1) has no
// value. The cast narrows the list's index type to the int that the catalogue functions are called
// with here.
int indexOf(const QString& name) {
    return static_cast<int>(shapeNames().indexOf(name));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each one as a test. A slot
// ending in _data is not a test itself: it fills the table for the slot of the same name, which
// then runs once per row and reads the columns by name with QFETCH. A column name and type must
// therefore match in both places. Only everyPathShapeParses() has no table, as it walks the
// catalogue itself.
class TstShapes : public QObject {
    Q_OBJECT

private slots:
    void namesInOrder_data();
    void namesInOrder();
    void kinds_data();
    void kinds();
    void everyPathShapeParses();
    void parse_data();
    void parse();
    void setShapePathFollowsKind_data();
    void setShapePathFollowsKind();
    void transform_data();
    void transform();
    void outlinesAddUp_data();
    void outlinesAddUp();
    void ellipseRects_data();
    void ellipseRects();
    void arcs_data();
    void arcs();
};

// The indexes are positions in the catalogue, so inserting or removing a name shifts every row
// after it. The rows pin both ends of the list and places where one group gives way to the next,
// such as 14 and 15.
void TstShapes::namesInOrder_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "ARROW B";
    QTest::newRow("last arrow") << 14 << "ARROW4 L AND T AND R AND B";
    QTest::newRow("circle") << 15 << "CIRCLE";
    QTest::newRow("half top") << 19 << "CIRCLE 180 T";
    QTest::newRow("quarter lb") << 24 << "CIRCLE 90 LB";
    QTest::newRow("quarter rt") << 27 << "CIRCLE 90 RT";
    QTest::newRow("circle small") << 30 << "CIRCLE SMALL";
    QTest::newRow("cross") << 31 << "CROSS LARGE";
    QTest::newRow("ellipse") << 35 << "ELLIPSE LARGE";
    QTest::newRow("hexagon") << 38 << "HEXAGON";
    QTest::newRow("square") << 47 << "SQUARE";
    QTest::newRow("star5") << 50 << "STAR5";
    QTest::newRow("last") << 67 << "TRIANGLE RIGHT RT";
}

void TstShapes::namesInOrder() {
    QFETCH(int, index);
    QFETCH(QString, name);
    const QStringList& names = shapeNames();
    QCOMPARE(names.size(), kShapeCount);
    // A set drops duplicates, so an equal size proves that the names are unique. indexOf() depends
    // on this, because it can only find the first of two equal names.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), kShapeCount);
    QCOMPARE(names.at(index), name);
    QCOMPARE(shapeInfo(index)->name, name);
}

// The ranges are inclusive and together cover 0 to 67 without a gap, so a new shape needs its
// range adjusted here. The kind alone does not decide the controls: the ellipses at 35 to 37 have
// them, while the circles at 15 and 28 to 30 are of the same kind and do not.
void TstShapes::kinds_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<ShapeKind>("kind");
    QTest::addColumn<bool>("outlineControls");
    QTest::newRow("arrows") << 0 << 14 << ShapeKind::Path << true;
    QTest::newRow("circle") << 15 << 15 << ShapeKind::Ellipse << false;
    QTest::newRow("arcs") << 16 << 27 << ShapeKind::Arc << false;
    QTest::newRow("circles") << 28 << 30 << ShapeKind::Ellipse << false;
    QTest::newRow("crosses, diamond") << 31 << 34 << ShapeKind::Path << true;
    QTest::newRow("ellipses") << 35 << 37 << ShapeKind::Ellipse << true;
    QTest::newRow("polygons") << 38 << 67 << ShapeKind::Path << true;
}

void TstShapes::kinds() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(ShapeKind, kind);
    QFETCH(bool, outlineControls);
    for (int index = first; index <= last; ++index) {
        const std::optional<ShapeInfo> info = shapeInfo(index);
        // A failed QVERIFY returns from the test, so the optional is not dereferenced below when
        // it has no value.
        QVERIFY(info);
        QCOMPARE(info->kind, kind);
        QCOMPARE(info->outlineControlsEnabled, outlineControls);
        // Path text is present exactly for the Path kind. For ellipses and arcs it must be empty.
        QCOMPARE(info->pathText.isEmpty(), kind != ShapeKind::Path);
    }
    // Both neighbours of the valid range give no value; kShapeCount is one past the last index.
    QVERIFY(!shapeInfo(-1));
    QVERIFY(!shapeInfo(kShapeCount));
}

void TstShapes::everyPathShapeParses() {
    for (int index = 0; index < kShapeCount; ++index) {
        // Dereferenced without a check because the loop stays within 0 to kShapeCount - 1, where
        // kinds() expects a value for each index.
        const ShapeInfo info = *shapeInfo(index);
        if (info.kind != ShapeKind::Path) {
            continue;
        }
        // The parser reports bad text as an empty path, so the emptiness check is the check for a
        // parse error.
        const ShapePath path = parseShapePath(info.pathText);
        QVERIFY2(!path.isEmpty(), qPrintable(info.name));
        for (const ShapeSubpath& subpath : path) {
            // A subpath needs two points to draw a line. The message names the shape, since the
            // loop would otherwise not show which entry failed.
            QVERIFY2(subpath.size() >= 2, qPrintable(info.name));
            for (const QPointF& point : subpath) {
                // The bounds are inclusive and apply to the coordinates as written in the
                // catalogue, before any translation.
                QVERIFY2(point.x() >= 0 && point.x() <= 85 && point.y() >= 0 && point.y() <= 85,
                         qPrintable(info.name));
            }
        }
    }
}

// The accepted rows fix the grammar: commas and blanks both separate, and neither is required next
// to a command letter. The rejected rows expect "" even where the text begins well, as in "M 10 20
// L 30 40 M": one error discards the whole path, not just the part after it.
void TstShapes::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "M 10, 20, L30, 40, 50 60"
                              << "10,20 30,40 50,60";
    // The repeated 5,5 stays in the result; equal neighbouring points are not merged.
    QTest::newRow("leading m is absolute") << "m 5, 5, L5, 5, 9, 9"
                                           << "5,5 5,5 9,9";
    // The offset counts from the last point of the previous subpath: 20 + 5 = 25 and 20 - 5 = 15.
    // The L that follows is absolute again.
    QTest::newRow("later m is relative") << "M 10 10 L 20 20 m 5,-5 L 0 0"
                                         << "10,10 20,20 | 25,15 0,0";
    // Each pair counts from the point before it, not from the start: 10 + 5 = 15, then 15 + 1 =
    // 16. The first pair is absolute because it opens the text.
    QTest::newRow("pairs after m are relative lines") << "m 10 10 5 5 1 1"
                                                      << "10,10 15,15 16,16";
    QTest::newRow("pairs after M are absolute lines") << "M 10 10 5 5"
                                                      << "10,10 5,5";
    QTest::newRow("several subpaths") << "m 20, 50, L20, 50, 40, 80, M40, 50, L40,50,40,10,M 1,2, L3,4"
                                      << "20,50 20,50 40,80 | 40,50 40,50 40,10 | 1,2 3,4";
    QTest::newRow("reals and signs") << "M1.5,-2e1 L+3 .25"
                                     << "1.5,-20 3,0.25";
    QTest::newRow("empty text") << ""
                                << "";
    QTest::newRow("blank text") << " ,  , "
                                << "";
    QTest::newRow("lines without a start") << "L 10 20 30 40"
                                           << "";
    QTest::newRow("numbers without a command") << "10 20"
                                               << "";
    QTest::newRow("odd number count") << "M 10 20 L 30"
                                      << "";
    QTest::newRow("move without point") << "M 10 20 L 30 40 M"
                                        << "";
    QTest::newRow("command without points") << "M 10 20 L M 5 5"
                                            << "";
    QTest::newRow("unknown command") << "M 10 20 Z"
                                     << "";
    QTest::newRow("lowercase l") << "M 10 20 l 5 5"
                                 << "";
    QTest::newRow("broken number") << "M 1..2 3"
                                   << "";
    QTest::newRow("lone sign") << "M - 3"
                               << "";
    QTest::newRow("bad exponent") << "M 1e 3"
                                  << "";
    // The number is well formed but too large for a double, and it is refused like a malformed
    // one.
    QTest::newRow("overflow") << "M 1e999 3"
                              << "";
}

void TstShapes::parse() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(format(parseShapePath(text)), expected);
}

void TstShapes::setShapePathFollowsKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<QString>("expected"); // "old" for the path left as it was
    QTest::newRow("square loads its outline") << "SQUARE" << true << "30,30 30,30 60,30 60,60 30,60 30,30";
    QTest::newRow("circle empties") << "CIRCLE" << false << "";
    QTest::newRow("arc empties") << "CIRCLE 90 LB" << false << "";
    QTest::newRow("small circle empties") << "CIRCLE SMALL" << false << "";
    // The ellipse has outline controls but no path text, so the call returns true and still leaves
    // the path untouched.
    QTest::newRow("ellipse keeps") << "ELLIPSE MEDIUM" << true << "old";
}

void TstShapes::setShapePathFollowsKind() {
    QFETCH(QString, name);
    QFETCH(bool, controls);
    QFETCH(QString, expected);
    const ShapePath old{{QPointF(1, 2), QPointF(3, 4)}};
    // Starting from a path with points makes the three outcomes distinct: replaced, emptied, or
    // left alone. With an empty start, the last two would look the same.
    ShapePath WkPathData = old;
    // The return value matches the outlineControlsEnabled flag that kinds() expects for the same
    // shapes.
    QCOMPARE(SetShapePath(indexOf(name), WkPathData), controls);
    QCOMPARE(format(WkPathData), expected == QLatin1String("old") ? format(old) : expected);
}

void TstShapes::transform_data() {
    QTest::addColumn<PathTransform>("mode");
    QTest::addColumn<double>("f");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("+ whole") << PathTransform::Add << -2.0 << QPointF(30, 60) << QPointF(28, 58);
    QTest::newRow("+ drops fraction") << PathTransform::Add << 1.0 << QPointF(3.9, 3.2) << QPointF(4, 4);
    QTest::newRow("+ negative towards zero")
        << PathTransform::Add << 0.0 << QPointF(-3.9, -0.5) << QPointF(-3, 0);
    QTest::newRow("+ halves to even") << PathTransform::Add << 0.5 << QPointF(2.9, 3.7) << QPointF(2, 4);
    QTest::newRow("+ negative halves to even")
        << PathTransform::Add << 0.5 << QPointF(-3.7, -2.1) << QPointF(-2, -2);
    QTest::newRow("+ below half") << PathTransform::Add << 0.4 << QPointF(3, -3) << QPointF(3, -3);
    QTest::newRow("x whole") << PathTransform::Multiply << 2.0 << QPointF(130, 160) << QPointF(260, 320);
    QTest::newRow("x halves to even") << PathTransform::Multiply << 0.5 << QPointF(5, 7) << QPointF(2, 4);
    QTest::newRow("x negative") << PathTransform::Multiply << 1.5 << QPointF(-3.7, -2.2) << QPointF(-4, -3);
    QTest::newRow("x zero") << PathTransform::Multiply << 0.0 << QPointF(40, -40) << QPointF(0, 0);
}

void TstShapes::transform() {
    QFETCH(PathTransform, mode);
    QFETCH(double, f);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);
    // Every point of every subpath changes alike; the number of points stays.
    ShapePath path{{point, point}, {point}};
    TransformShapePath(path, mode, f);
    QCOMPARE(format(path), format(ShapePath{{expected, expected}, {expected}}));
}

// The outer path is computed from the inner result, not from the placed square. With the start
// values, 130 - 2 = 128 and then 128 + 4 = 132. In the last row 130 x 0.5 = 65, and 65 x 0.5 =
// 32.5 rounds to the even 32.
void TstShapes::outlinesAddUp_data() {
    QTest::addColumn<PathTransform>("innerMode");
    QTest::addColumn<double>("inner");
    QTest::addColumn<PathTransform>("outerMode");
    QTest::addColumn<double>("outer");
    QTest::addColumn<QString>("innerPath");
    QTest::addColumn<QString>("outerPath");
    QTest::newRow("start values") << PathTransform::Add << -2.0 << PathTransform::Add << 4.0
                                  << "128,128 128,128 158,128 158,158 128,158 128,128"
                                  << "132,132 132,132 162,132 162,162 132,162 132,132";
    QTest::newRow("x inner") << PathTransform::Multiply << 2.0 << PathTransform::Add << 4.0
                             << "260,260 260,260 320,260 320,320 260,320 260,260"
                             << "264,264 264,264 324,264 324,324 264,324 264,264";
    QTest::newRow("x both") << PathTransform::Multiply << 0.5 << PathTransform::Multiply << 0.5
                            << "65,65 65,65 80,65 80,80 65,80 65,65"
                            << "32,32 32,32 40,32 40,40 32,40 32,32";
}

// The square placed at (100, 100), then its inner and outer outlines one after the other.
void TstShapes::outlinesAddUp() {
    QFETCH(PathTransform, innerMode);
    QFETCH(double, inner);
    QFETCH(PathTransform, outerMode);
    QFETCH(double, outer);
    QFETCH(QString, innerPath);
    QFETCH(QString, outerPath);
    ShapePath WkPathData;
    QVERIFY(SetShapePath(indexOf(QStringLiteral("SQUARE")), WkPathData));
    translateShapePath(WkPathData, QPointF(100, 100));
    // The square runs from 30 to 60 in the catalogue, so the shift by 100 puts it at 130 to 160.
    // Checking this first separates a placement error from a transform error.
    QCOMPARE(toPainterPath(WkPathData).boundingRect(), QRectF(QPointF(130, 130), QPointF(160, 160)));
    TransformShapePath(WkPathData, innerMode, inner);
    QCOMPARE(format(WkPathData), innerPath);
    TransformShapePath(WkPathData, outerMode, outer);
    QCOMPARE(format(WkPathData), outerPath);
}

// The small circle and the large ellipse have the same rectangle in both targets, apart from the
// shift by (100, 200). The plain circle does not: it is 80 wide from the given point in the
// picture, but runs from 10 to 80 in the preview.
void TstShapes::ellipseRects_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("picture");
    QTest::addColumn<QRectF>("preview");
    QTest::newRow("circle") << "CIRCLE" << QRectF(QPointF(100, 200), QPointF(180, 280))
                            << QRectF(QPointF(10, 10), QPointF(80, 80));
    QTest::newRow("circle small") << "CIRCLE SMALL" << QRectF(QPointF(140, 240), QPointF(150, 250))
                                  << QRectF(QPointF(40, 40), QPointF(50, 50));
    QTest::newRow("ellipse large") << "ELLIPSE LARGE" << QRectF(QPointF(105, 215), QPointF(175, 260))
                                   << QRectF(QPointF(5, 15), QPointF(75, 60));
    // A shape of another kind gives a null rectangle for both targets.
    QTest::newRow("not an ellipse") << "SQUARE" << QRectF() << QRectF();
}

void TstShapes::ellipseRects() {
    QFETCH(QString, name);
    QFETCH(QRectF, picture);
    QFETCH(QRectF, preview);
    QCOMPARE(shapeEllipseRect(indexOf(name), ShapeTarget::Picture, QPointF(100, 200)), picture);
    QCOMPARE(shapeEllipseRect(indexOf(name), ShapeTarget::Preview), preview);
}

// The y axis points down, so (0, -20) lies above the centre. Each arc runs clockwise on screen
// from "from" to "to": 270 RB starts at the top, passes right and bottom, and ends at the left,
// leaving out the upper left quarter. For 90 LB the point (15, 15) lies between the centre and the
// chord, so the fill must reach towards the centre rather than cover only the strip between chord
// and arc.
void TstShapes::arcs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPointF>("from"); // relative to the centre
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    QTest::newRow("180 T") << "CIRCLE 180 T" << QPointF(-40, 0) << QPointF(40, 0) << QPointF(0, -20)
                           << QPointF(0, 20);
    QTest::newRow("180 B") << "CIRCLE 180 B" << QPointF(40, 0) << QPointF(-40, 0) << QPointF(0, 20)
                           << QPointF(0, -20);
    QTest::newRow("90 LB") << "CIRCLE 90 LB" << QPointF(40, 0) << QPointF(0, 40) << QPointF(15, 15)
                           << QPointF(-15, 15);
    QTest::newRow("90 RT") << "CIRCLE 90 RT" << QPointF(-40, 0) << QPointF(0, -40) << QPointF(-15, -15)
                           << QPointF(15, -15);
    QTest::newRow("270 RB") << "CIRCLE 270 RB" << QPointF(0, -40) << QPointF(-40, 0) << QPointF(15, 15)
                            << QPointF(-15, -15);
}

void TstShapes::arcs() {
    QFETCH(QString, name);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    const int index = indexOf(name);
    // Curve points are computed in floating point, so the ends are compared by distance instead of
    // exactly.
    const auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 0.01; };
    for (const QPointF centre : {QPointF(200, 100), QPointF(40, 40)}) {
        // The same position is passed for both targets. The picture arc is centred on it, while
        // the preview arc must ignore it and stay centred on (40, 40).
        const ShapeTarget target = centre == QPointF(40, 40) ? ShapeTarget::Preview : ShapeTarget::Picture;
        const QPainterPath outline = shapeArcOutline(index, target, QPointF(200, 100));
        QVERIFY(near(outline.pointAtPercent(0), centre + from));
        QVERIFY(near(outline.pointAtPercent(1), centre + to));
        const QPainterPath fill = shapeArcFill(index, target, QPointF(200, 100));
        QVERIFY(fill.contains(centre + inside));
        QVERIFY(!fill.contains(centre + outside));
        // An outline wider than the diameter would mean that it holds points outside the circle.
        // The 0.01 allows for rounding.
        QVERIFY(outline.boundingRect().width() <= 2 * kShapeArcRadius + 0.01);
    }
    QVERIFY(shapeArcOutline(indexOf(QStringLiteral("SQUARE")), ShapeTarget::Preview).isEmpty());
}

// No application object is created; the path geometry and string work here need neither an event
// loop nor a window system.
QTEST_APPLESS_MAIN(TstShapes)
#include "tst_shapes.moc"
