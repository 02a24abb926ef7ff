#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumetra {

// A shape outline as the editor keeps it: a list of subpaths, each a move-to point followed by the
// points its straight lines run through, in order. Nothing is closed implicitly; the outlines in the
// catalogue close themselves by repeating their first point.
using ShapeSubpath = QList<QPointF>;
using ShapePath = QList<ShapeSubpath>;

// How a catalogue entry is drawn.
enum class ShapeKind {
    Path,    // from its path text
    Ellipse, // circles and ellipses, in a rectangle
    Arc,     // part of a circle of radius 40
};

struct ShapeInfo {
    ShapeKind kind = ShapeKind::Path;
    QString name;
    // Path shapes: the outline in path text ("m"/"M" move, "L" lines), coordinates about 0 to 85.
    QString pathText;
    // Ellipses: the rectangle on the preview, and the rectangle on the picture relative to the
    // press point.
    QRectF previewRect;
    QRectF pictureOffsetRect;
    // Arcs: degrees, 0 pointing right, growing clockwise.
    int arcStart = 0;
    int arcSweep = 0;
    // Whether the inner and outer outline controls apply (false for the circles and arcs).
    bool outlineControlsEnabled = true;
};

enum class ShapeTarget {
    Preview, // the 90 x 90 preview; positions are absolute
    Picture, // the picture being edited; positions follow the press point
};

// How an inner or outer outline is derived from the working path.
enum class PathTransform {
    Add,      // "+": each coordinate plus f
    Multiply, // "x": each coordinate times f
};

inline constexpr int kShapeCount = 68;
inline constexpr double kShapeArcRadius = 40.0;

// The 68 catalogue names in list order.
const QStringList& shapeNames();
// How the entry at index is drawn; nothing for an index outside the catalogue.
std::optional<ShapeInfo> shapeInfo(int index);

// Reads path text: "m" or "M" moves to the point that follows (a leading "m" is absolute, a later
// one is relative to the current point; further pairs after a move are lines, relative for "m"),
// "L" draws lines through each following point. Numbers are separated by commas and/or spaces.
// Text that does not follow this form gives an empty path.
ShapePath parseShapePath(QStringView text);

// Loads the working path for the catalogue entry at index: path shapes replace it with their
// outline, circles and arcs empty it, ellipses (and unknown indexes) leave it as it is. Returns
// whether the inner and outer outline controls apply to the entry.
bool SetShapePath(int index, ShapePath& WkPathData);

// Derives an outline in place: every coordinate loses its fraction (towards zero) and becomes
// round(n + f) or round(n * f), halves going to the even neighbour. Applying it again works on the
// result, so transformations add up. A non-finite f leaves the path unchanged.
void TransformShapePath(ShapePath& WkPathData, PathTransform mode, double f);

// Moves every point by offset (placing a path shape at the press point).
void translateShapePath(ShapePath& path, QPointF offset);

// The path as open polylines, one subpath per move-to.
QPainterPath toPainterPath(const ShapePath& path);

// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double value);

// The ellipse rectangle of a circle or ellipse entry; an empty rectangle for other entries.
QRectF shapeEllipseRect(int index, ShapeTarget target, QPointF press = {});
// The outline and the filled area (a pie slice) of an arc entry, around the press point on the
// picture and around (40, 40) on the preview; empty paths for other entries.
QPainterPath shapeArcOutline(int index, ShapeTarget target, QPointF press = {});
QPainterPath shapeArcFill(int index, ShapeTarget target, QPointF press = {});

} // namespace lumetra
