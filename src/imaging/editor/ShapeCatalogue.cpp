/*
 * Holds the fixed table of drawing shapes and turns an entry into geometry, either for a preview
 * or for a picture at the point pressed. shapeInfo is the way into an entry by index, and the
 * functions taking an index go through it and get nothing for an unknown one. Path shapes are
 * stored as text: SetShapePath has parseShapePath turn it into lists of points, which can be
 * scaled or moved in place before toPainterPath makes them drawable. Ellipses and arcs skip that
 * text and get their rectangle or outline straight from the numbers in the table. Apart from the
 * table and the name list, nothing is kept between calls.
 */
#include "editor/ShapeCatalogue.h"

#include <QChar>

#include <array>
#include <cmath>

namespace lumetra {

namespace {

// One shape. Only the fields of its kind carry data; the three helpers below fill the rest with
// empty text or zeros.
struct Entry {
    const char* name;
    ShapeKind kind;
    // Commands and coordinates in the syntax parseShapePath reads. Closed figures repeat their
    // first point at the end, as there is no close command.
    const char* pathText;
    // Ellipses: preview rectangle and picture rectangle offsets, as left, top, right, bottom.
    std::array<int, 4> preview;
    // Relative to the point pressed, whereas the preview rectangle is used as it stands.
    std::array<int, 4> picture;
    // Arcs: start and sweep, clockwise degrees.
    int start;
    // Added to start in the same direction: "CIRCLE 180 B" begins at 0, the right-hand side, and
    // runs 180 degrees down through the bottom to the left.
    int sweep;
};

constexpr std::array<int, 4> kNoRect{0, 0, 0, 0};

constexpr Entry path(const char* name, const char* text) {
    return {name, ShapeKind::Path, text, kNoRect, kNoRect, 0, 0};
}
// Takes the picture rectangle first, the reverse of the field order. Swapping them would go
// unnoticed except for "CIRCLE", the one ellipse where the two differ.
constexpr Entry ellipse(const char* name, std::array<int, 4> picture, std::array<int, 4> preview) {
    return {name, ShapeKind::Ellipse, "", preview, picture, 0, 0};
}
// Needs no rectangle, because arcGeometry builds one from kShapeArcRadius.
constexpr Entry arc(const char* name, int start, int sweep) {
    return {name, ShapeKind::Arc, "", kNoRect, kNoRect, start, sweep};
}

// clang-format off
const std::array<Entry, kShapeCount> kCatalogue{{
    path("ARROW B", "m 20, 50, L20, 50, 60, 50, 40, 80, 20, 50, M40, 50, L40, 50, 40, 10"),
    path("ARROW L", "m 10, 30, L10, 30, 40, 10, 40, 50, 10, 30, M40, 30, L40, 30, 80, 30"),
    path("ARROW R", "m 80, 30, L80, 30, 50, 10, 50, 50, 80, 30, M50, 30, L50, 30, 10, 30"),
    path("ARROW T", "m 40, 10, L40, 10, 60, 40, 20, 40, 40, 10, M40, 40, L40, 40, 40, 80"),
    path("ARROW2 L AND B", "m 50, 60, L50, 60, 70, 60, 60, 75, 50, 60, M60, 60, L60,60,60,10, M40, 50, L40, 50, 40, 10,M 10, 30, L10, 30, 40, 10, 40, 50, 10, 30,M 40, 30, L40, 30, 80, 30"),
    path("ARROW2 L AND R", "m 10, 30, L10, 30, 30, 20, 30, 40, 10, 30, M30, 30, L30, 30, 60, 30, M80,30,L80,30,60,20,60,40,80,30"),
    path("ARROW2 L AND T", "m 60, 10, L60, 10, 70, 30, 50, 30, 60, 10, M60, 30, L60, 30, 60, 70, M40, 50, L40, 50, 40, 30, M10, 50, L10, 50, 40, 30, 40, 70, 10, 50, M40, 50, L40, 50, 80, 50"),
    path("ARROW2 R AND B", "m 80, 30, L80, 30, 50, 10, 50, 50, 80, 30, M50, 30, L50, 30, 10, 30, M20, 60, L20, 60, 40, 60, 30, 75, 20, 60, M30,60, L30,60,30,10"),
    path("ARROW2 R AND T", "m 80, 50, L80, 50, 50, 30, 50, 70, 80, 50, M50, 50, L50, 50, 10, 50, M20, 10, L20, 10, 30, 30, 10, 30, 20, 10, M20, 30, L20, 30, 20, 70"),
    path("ARROW2 T AND B", "m 40, 10, L40, 10, 60, 30, 20, 30, 40, 10, M40, 30, L40, 30, 40, 55, M40,75, L40, 75, 60, 55, 20, 55, 40, 75"),
    path("ARROW3 L AND B AND R", "m 40, 60, L40, 60, 60, 60, 50, 75, 40, 60, M50,60, L50,60,50,10, M40, 50, L40, 50, 40, 10,M 10, 30, L10, 30, 40, 10, 40, 50, 10, 30, M40, 30, L40, 30, 60, 30, M80,30,L80,30,60,20,60,40,80,30"),
    path("ARROW3 L AND T AND B", "m 10, 30, L10, 30, 40, 10, 40, 50, 10, 30, M40, 30, L40, 30, 80, 30, M60, 10, L60, 10, 80, 30, 40, 30, 60, 10, M60, 30, L60, 30, 60, 60, M60,75, L60, 75, 80, 55, 40, 55, 60, 75"),
    path("ARROW3 L AND T AND R", "m 50, 10, L50, 10, 60, 30, 40, 30, 50, 10, M50, 30, L50, 30, 50, 70, M 10, 60, L10, 60, 40, 40, 40, 80, 10, 60, M40, 60, L40, 60, 60, 60, M80,60, L80,60,60,50,60,70,80,60"),
    path("ARROW3 T AND R AND B", "m 30, 10, L30, 10, 50, 30, 10, 30, 30, 10, M30, 40, L30, 30, 30, 55, M30,75, L30, 75, 50, 55, 10, 55, 30, 75, M 80, 40, L80, 40, 50, 20, 50, 60, 80, 40, M50, 40, L50, 40, 10, 40"),
    path("ARROW4 L AND T AND R AND B", "m 10, 40, L10, 40, 30, 30, 30, 50, 10, 40, M30, 40, L30, 40, 60, 40, M80, 40, L80, 40, 60, 30, 60, 50, 80, 40, M35, 60, L35, 60, 55, 60, 45, 75, 35, 60, M45, 60, L45,60,45,20,M 45,0, L45, 0, 55, 20, 35, 20, 45, 0"),
    ellipse("CIRCLE", {0, 0, 80, 80}, {10, 10, 80, 80}),
    arc("CIRCLE 180 B", 0, 180),
    arc("CIRCLE 180 L", 90, 180),
    arc("CIRCLE 180 R", 270, 180),
    arc("CIRCLE 180 T", 180, 180),
    arc("CIRCLE 270 LB", 0, 270),
    arc("CIRCLE 270 LT", 90, 270),
    arc("CIRCLE 270 RB", 270, 270),
    arc("CIRCLE 270 RT", 180, 270),
    arc("CIRCLE 90 LB", 0, 90),
    arc("CIRCLE 90 LT", 90, 90),
    arc("CIRCLE 90 RB", 270, 90),
    arc("CIRCLE 90 RT", 180, 90),
    ellipse("CIRCLE LARGE", {5, 5, 85, 85}, {5, 5, 85, 85}),
    ellipse("CIRCLE MEDIUM", {20, 20, 70, 70}, {20, 20, 70, 70}),
    ellipse("CIRCLE SMALL", {40, 40, 50, 50}, {40, 40, 50, 50}),
    path("CROSS LARGE", "m 40, 10, L40, 10, 60, 10, 60, 30, 80, 30, 80, 50, 60, 50, 60, 70, 40, 70, 40, 50,20,50,20,30,40,30,40,10"),
    path("CROSS MEDIUM", "m 40, 20, L40, 20, 50, 20, 50, 40, 70, 40, 70, 50, 50, 50, 50, 70, 40, 70, 40, 50,20,50,20,40,40,40,40,20"),
    path("CROSS SMALL", "m 40, 25, L40, 25, 45, 25, 45, 45, 65, 45, 65, 50, 45, 50, 45, 70, 40, 70, 40, 50,20,50,20,45,40,45,40,25"),
    path("DIAMOND", "m 40, 15, L40, 15, 60, 40, 40, 60, 20, 40, 40, 15"),
    ellipse("ELLIPSE LARGE", {5, 15, 75, 60}, {5, 15, 75, 60}),
    ellipse("ELLIPSE MEDIUM", {15, 25, 50, 50}, {15, 25, 50, 50}),
    ellipse("ELLIPSE SMALL", {40, 40, 60, 50}, {40, 40, 60, 50}),
    path("HEXAGON", "m 30, 20, L30, 20, 50, 20, 70, 40, 50, 60, 30, 60, 10, 40, 30,20"),
    path("OCTAGON", "m 30, 20, L30, 20, 50, 20, 60, 30, 60, 50, 50, 60, 30, 60, 20,50,20,30, 30,20"),
    path("PARALLELOGRAM B", "m 20, 20, L20, 20, 60, 40, 60, 70, 20, 50, 20, 20"),
    path("PARALLELOGRAM L", "m 10, 20, L10, 20, 50, 20, 70, 40, 30, 40, 10, 20"),
    path("PARALLELOGRAM R", "m 30, 20, L30, 20, 70, 20, 50, 40, 10, 40, 30, 20"),
    path("PARALLELOGRAM T", "m 20, 40, L20, 40, 60, 20, 60, 50, 20, 70, 20, 40"),
    path("PENTAGON", "m 40, 20, L40, 20, 60, 40, 50, 60, 30, 60, 20,40, 40, 20"),
    path("RECTANGLE", "m 20, 20, L20, 20, 70, 20, 70, 60, 20, 60, 20, 20"),
    path("RECTANGLE LARGE", "m 10, 20, L10, 20, 80, 20, 80, 70, 10, 70, 10, 20"),
    path("SQUARE", "m 30, 30, L30, 30, 60, 30, 60, 60, 30, 60, 30, 30"),
    path("SQUARE LARGE", "m 10, 10, L10, 10, 70, 10, 70, 70, 10, 70, 10, 10"),
    path("STAR4", "m 40, 10, L40, 10, 50, 40, 70, 45, 50, 50, 40, 80, 30, 50, 10, 45, 30, 40, 40 ,10"),
    path("STAR5", "m 30, 5, L30, 5, 37, 21, 53, 21, 39, 32, 45, 49, 31, 39, 16, 48, 20, 32, 7, 21,26, 20, 30, 5"),
    path("TRAPEZOID B", "m 20, 20, L20, 20, 60, 20, 50, 40, 30, 40, 20, 20"),
    path("TRAPEZOID L", "m 20, 30, L20, 30, 60, 20, 60, 60, 20, 50, 20, 30"),
    path("TRAPEZOID R", "m 20, 10, L20, 10, 60, 20, 60, 40, 20, 60, 20, 10"),
    path("TRAPEZOID T", "m 30, 20, L30, 20, 60, 20, 70, 40, 10, 40, 30, 20"),
    path("TRIANGLE EQUILATERAL B", "m 20, 20, L20, 20, 60, 20, 40, 60, 20, 20"),
    path("TRIANGLE EQUILATERAL L", "m 10, 50, L10, 50, 40, 20, 40, 70, 10, 50"),
    path("TRIANGLE EQUILATERAL R", "m 20, 60, L20, 60, 20, 20, 50, 40, 20, 60"),
    path("TRIANGLE EQUILATERAL T", "m 40, 20, L40, 20, 60, 60, 20, 60, 40, 20"),
    path("TRIANGLE ISOSCELES B", "m 10, 10, L10, 10, 80, 10, 50, 80, 10, 10"),
    path("TRIANGLE ISOSCELES L", "m 70, 70, L70, 70, 10, 40, 70, 10, 70, 70"),
    path("TRIANGLE ISOSCELES R", "m 10, 70, L10, 70, 10, 10, 70, 40, 10, 70"),
    path("TRIANGLE ISOSCELES T", "m 10, 70, L10, 70, 40, 10, 70, 70, 10, 70"),
    path("TRIANGLE LARGE", "m 10, 80, L10, 80, 40, 10, 80, 80, 10, 80"),
    path("TRIANGLE RIGHT LB", "m 10, 70, L10, 70, 10, 10, 80, 70, 10, 70"),
    path("TRIANGLE RIGHT LT", "m 10, 10, L10, 10, 70, 10, 10, 70, 10, 10"),
    path("TRIANGLE RIGHT RB", "m 70, 70, L70, 70, 10, 70, 70, 10, 70, 70"),
    path("TRIANGLE RIGHT RT", "m 10, 10, L10, 10, 70, 10, 70, 70, 10, 10"),
}};
// clang-format on

// Circles and arcs take no inner or outer outline.
constexpr int kFirstNoOutline = 15;
// Both limits are table positions and inclusive: 15 is "CIRCLE" and 30 is "CIRCLE SMALL". Adding,
// removing or moving an entry at or before position 30 means adjusting them. The three ELLIPSE
// entries come later and keep their outline controls.
constexpr int kLastNoOutline = 30;

// Must be passed before an index is cast to size_t, where a negative one would turn into a huge
// position.
bool inCatalogue(int index) {
    return index >= 0 && index < kShapeCount;
}

// The last two numbers are the opposite corner, not a size: 5, 15, 75, 60 gives a rectangle 70
// wide and 45 high.
QRectF rectFrom(const std::array<int, 4>& ltrb) {
    return QRectF(QPointF(ltrb[0], ltrb[1]), QPointF(ltrb[2], ltrb[3]));
}

// Tokens of path text: a command letter or a number.
class PathLexer {
public:
    // Keeps a view and no copy, so the text must outlive the lexer.
    explicit PathLexer(QStringView text)
        : text_(text) {}

    // Bad means text that can't be read. The lexer may then stand in the middle of a number, so
    // the caller has to give up rather than read on.
    enum class Token { End, Command, Number, Bad };

    // Spaces and commas are skipped alike and in any number, so "40 ,10" and "40, 10" give the
    // same tokens, and a letter may touch the number after it, as in "L60,60".
    Token next() {
        while (pos_ < text_.size() && (text_[pos_].isSpace() || text_[pos_] == u',')) {
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            return Token::End;
        }
        const QChar c = text_[pos_];
        // Case counts: m and M are different moves, and a small l is Bad.
        if (c == u'm' || c == u'M' || c == u'L') {
            command_ = c;
            ++pos_;
            return Token::Command;
        }
        // isDigit also accepts digits of other scripts. readNumber takes only ASCII ones, finds no
        // mantissa and so makes them Bad.
        if (c.isDigit() || c == u'-' || c == u'+' || c == u'.') {
            return readNumber() ? Token::Number : Token::Bad;
        }
        return Token::Bad;
    }

    // Each getter holds the value of the latest token of its kind, so it is meaningful only after
    // next has returned that kind.
    QChar command() const { return command_; }
    double number() const { return number_; }

private:
    // Finds the end of the number by hand, then converts that stretch in one go. It stops at the
    // first character that doesn't fit, so "10-5" gives 10 and then -5 without a separator.
    bool readNumber() {
        const qsizetype begin = pos_;
        auto digits = [this] {
            qsizetype count = 0;
            while (pos_ < text_.size() && text_[pos_].isDigit() && text_[pos_].unicode() < 128) {
                ++pos_;
                ++count;
            }
            return count;
        };
        if (text_[pos_] == u'-' || text_[pos_] == u'+') {
            ++pos_;
        }
        // Digits before and after the point count together: ".5" passes, while a lone sign or
        // point fails.
        qsizetype mantissa = digits();
        if (pos_ < text_.size() && text_[pos_] == u'.') {
            ++pos_;
            mantissa += digits();
        }
        if (mantissa == 0) {
            return false;
        }
        if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == u'-' || text_[pos_] == u'+')) {
                ++pos_;
            }
            // An exponent mark must be followed by digits, so "1e" fails instead of being read as
            // 1.
            if (digits() == 0) {
                return false;
            }
        }
        bool ok = false;
        number_ = text_.sliced(begin, pos_ - begin).toDouble(&ok);
        // Refuses values too large for a double, so no infinity gets into a path.
        return ok && std::isfinite(number_);
    }

    QStringView text_;
    qsizetype pos_ = 0;
    QChar command_;
    double number_ = 0.0;
};

} // namespace

// Built on the first call and shared afterwards. The order is the table's, so a position in this
// list is the index the other functions take.
const QStringList& shapeNames() {
    static const QStringList names = [] {
        QStringList list;
        list.reserve(kShapeCount);
        for (const Entry& entry : kCatalogue) {
            list << QString::fromLatin1(entry.name);
        }
        return list;
    }();
    return names;
}

// Copies an entry into the public form. The two rectangles are filled only for ellipses, while the
// arc angles are copied for each kind and are 0 for the others.
std::optional<ShapeInfo> shapeInfo(int index) {
    if (!inCatalogue(index)) {
        return std::nullopt;
    }
    const Entry& entry = kCatalogue[static_cast<size_t>(index)];
    ShapeInfo info;
    info.kind = entry.kind;
    info.name = QString::fromLatin1(entry.name);
    info.pathText = QString::fromLatin1(entry.pathText);
    if (entry.kind == ShapeKind::Ellipse) {
        info.previewRect = rectFrom(entry.preview);
        info.pictureOffsetRect = rectFrom(entry.picture);
    }
    info.arcStart = entry.start;
    info.arcSweep = entry.sweep;
    // Decided by position and not by kind, which is why some ellipses have the controls and others
    // don't.
    info.outlineControlsEnabled = index < kFirstNoOutline || index > kLastNoOutline;
    return info;
}

// Gives the whole path or an empty one: a single bad token, stray number or unfinished pair
// discards everything. Each move opens a subpath and each L extends the latest one. "m 40, 15,
// L40, 15, 60, 40" gives one subpath with the points (40,15), (40,15) and (60,40), the first twice
// because the text repeats it after the L.
ShapePath parseShapePath(QStringView text) {
    PathLexer lexer(text);
    ShapePath result;
    QPointF current;
    QChar command;
    // Points read since the last command; a move's first pair starts a subpath.
    int pairsSinceCommand = 0;
    double pendingX = 0.0;
    bool havePendingX = false;

    // True before the first command, or when the current one has at least one full pair and no x
    // left waiting for its y. It is asked at each new command and at the end of the text.
    auto commandComplete = [&] { return command.isNull() || (pairsSinceCommand > 0 && !havePendingX); };

    for (;;) {
        const PathLexer::Token token = lexer.next();
        if (token == PathLexer::Token::End) {
            break;
        }
        if (token == PathLexer::Token::Bad) {
            return {};
        }
        if (token == PathLexer::Token::Command) {
            if (!commandComplete()) {
                return {};
            }
            // Also guards the append further down, which needs an existing subpath to add to.
            if (lexer.command() == u'L' && result.isEmpty()) {
                return {}; // lines need a starting point
            }
            command = lexer.command();
            pairsSinceCommand = 0;
            continue;
        }
        // A number.
        if (command.isNull()) {
            // Coordinates before any command have nothing to belong to.
            return {};
        }
        // Numbers come one at a time: the first of a pair is held as x, and the next completes the
        // point.
        if (!havePendingX) {
            pendingX = lexer.number();
            havePendingX = true;
            continue;
        }
        havePendingX = false;
        QPointF point(pendingX, lexer.number());
        // A leading "m" starts from the origin, so only later "m" points are relative.
        if (command == u'm' && !result.isEmpty()) {
            // "M10,10 m5,5" puts the second start at (15,15). Further pairs of a leading m are
            // relative too, as the path is no longer empty by then.
            point += current;
        }
        // Only the first pair after a move opens a subpath; later pairs of the same move are line
        // points, as if an L stood before them.
        if (command != u'L' && pairsSinceCommand == 0) {
            result.append(ShapeSubpath{point});
        } else {
            result.last().append(point);
        }
        // Kept for lines as well as moves, so a later relative m counts from the last point drawn.
        current = point;
        ++pairsSinceCommand;
    }
    // Catches text that ends on a bare command or on an x without its y.
    if (!commandComplete()) {
        return {};
    }
    return result;
}

// Loads the shape's path and returns whether its outline controls are enabled. An unknown index
// returns true and leaves the caller's path as it was, and so do the three ELLIPSE entries, which
// have no path text and lie outside the range without outlines.
bool SetShapePath(int index, ShapePath& WkPathData) {
    const std::optional<ShapeInfo> info = shapeInfo(index);
    if (!info) {
        return true;
    }
    if (info->kind == ShapeKind::Path) {
        WkPathData = parseShapePath(info->pathText);
    }
    // Circles and arcs empty the path, so that the shape chosen before doesn't stay in it.
    if (!info->outlineControlsEnabled) {
        WkPathData.clear();
    }
    return info->outlineControlsEnabled;
}

double roundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    if (std::abs(value - std::trunc(value)) == 0.5) {
        // Halving a value that ends in .5 leaves a fraction of .25 or .75, never a tie, so round
        // has one nearest number and doubling makes it even: 2.5 becomes 1.25, then 1, then 2.
        return 2.0 * std::round(value / 2.0);
    }
    return std::round(value);
}

// Changes each x and y by the same f, in place. The results are whole numbers, so repeated calls
// add up their rounding: 45 times 0.5 is 22.5 and becomes 22, and doubling that gives 44.
void TransformShapePath(ShapePath& WkPathData, PathTransform mode, double f) {
    if (!std::isfinite(f)) {
        return;
    }
    auto transform = [mode, f](double coordinate) {
        // The fraction is dropped before the sum or product, not after: 10.7 plus 0.5 is worked
        // out as 10.5 and gives 10.
        const double n = std::trunc(coordinate);
        return roundHalfEven(mode == PathTransform::Add ? n + f : n * f);
    };
    for (ShapeSubpath& subpath : WkPathData) {
        for (QPointF& point : subpath) {
            point = QPointF(transform(point.x()), transform(point.y()));
        }
    }
}

// Moves x and y by separate amounts and, unlike TransformShapePath, keeps fractions.
void translateShapePath(ShapePath& path, QPointF offset) {
    for (ShapeSubpath& subpath : path) {
        for (QPointF& point : subpath) {
            point += offset;
        }
    }
}

// Each subpath becomes a move followed by straight lines. Nothing is closed here, so a figure is
// closed only if its points return to the start.
QPainterPath toPainterPath(const ShapePath& path) {
    QPainterPath painterPath;
    for (const ShapeSubpath& subpath : path) {
        // first() below needs at least one point.
        if (subpath.isEmpty()) {
            continue;
        }
        painterPath.moveTo(subpath.first());
        for (qsizetype i = 1; i < subpath.size(); ++i) {
            painterPath.lineTo(subpath[i]);
        }
    }
    return painterPath;
}

// The preview ignores press. For "CIRCLE" pressed at (100,50), the picture rectangle runs from
// (100,50) to (180,130), so the press is its top left corner and not its centre. Other kinds and
// unknown indexes give an empty rectangle.
QRectF shapeEllipseRect(int index, ShapeTarget target, QPointF press) {
    const std::optional<ShapeInfo> info = shapeInfo(index);
    if (!info || info->kind != ShapeKind::Ellipse) {
        return {};
    }
    return target == ShapeTarget::Preview ? info->previewRect : info->pictureOffsetRect.translated(press);
}

namespace {

// What outline and fill share, so that both follow exactly the same curve.
struct ArcGeometry {
    QRectF bounds;
    QPointF centre;
    double qtStart = 0.0; // counter-clockwise degrees, as QPainterPath counts them
    double qtSweep = 0.0;
};

std::optional<ArcGeometry> arcGeometry(int index, ShapeTarget target, QPointF press) {
    const std::optional<ShapeInfo> info = shapeInfo(index);
    if (!info || info->kind != ShapeKind::Arc) {
        return std::nullopt;
    }
    ArcGeometry arc;
    // In the preview the full circle's square has its top left corner at (0,0); in a picture the
    // press is the centre, unlike for ellipses.
    arc.centre = target == ShapeTarget::Preview ? QPointF(kShapeArcRadius, kShapeArcRadius) : press;
    arc.bounds = QRectF(arc.centre.x() - kShapeArcRadius, arc.centre.y() - kShapeArcRadius,
                        2 * kShapeArcRadius, 2 * kShapeArcRadius);
    // Our angles grow clockwise (y pointing down); QPainterPath's grow counter-clockwise.
    arc.qtStart = -info->arcStart;
    // The sweep must be negated along with the start. "CIRCLE 180 T" becomes start -180 and sweep
    // -180, from the left over the top to the right; with a positive sweep it would draw the lower
    // half.
    arc.qtSweep = -info->arcSweep;
    return arc;
}

} // namespace

// The bare curve, left open and without lines to the centre. Shapes that aren't arcs give an empty
// path.
QPainterPath shapeArcOutline(int index, ShapeTarget target, QPointF press) {
    const std::optional<ArcGeometry> arc = arcGeometry(index, target, press);
    if (!arc) {
        return {};
    }
    QPainterPath path;
    // Puts the pen on the start of the curve. Without it arcTo would first draw a line there from
    // the path's origin.
    path.arcMoveTo(arc->bounds, arc->qtStart);
    path.arcTo(arc->bounds, arc->qtStart, arc->qtSweep);
    return path;
}

// The same curve closed into a wedge for filling.
QPainterPath shapeArcFill(int index, ShapeTarget target, QPointF press) {
    const std::optional<ArcGeometry> arc = arcGeometry(index, target, press);
    if (!arc) {
        return {};
    }
    QPainterPath path;
    // Starting at the centre makes arcTo add the line out to the curve, and closing the subpath
    // adds the line back. A 180 degree arc thus becomes a half disc, and a 90 degree one a
    // quarter.
    path.moveTo(arc->centre);
    path.arcTo(arc->bounds, arc->qtStart, arc->qtSweep);
    path.closeSubpath();
    return path;
}

} // namespace lumetra
