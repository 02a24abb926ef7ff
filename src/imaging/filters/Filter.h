#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace lumetra {

enum class ParamKind { Float, Point, Color, Bitmap };

// One parameter of a filter. Float ranges and defaults are doubles, points QPointF (picture pixels),
// colours QRgb (32-bit ARGB, as uint); bitmaps ("Input", "Target") have no values.
struct FilterParam {
    QString name;
    QString description;
    ParamKind kind = ParamKind::Float;
    QVariant minimum;
    QVariant maximum;
    QVariant defaultValue;
};

// What a filter is: its name, one line of description, its category and its parameters in a fixed
// order (callers may address a parameter by its position).
struct FilterDescription {
    QString name;
    QString description;
    QString category;
    QList<FilterParam> params;

    int indexOf(const QString& param) const;
    // Whether the filter takes a second picture ("Target").
    bool takesTarget() const;
};

// The current values of a filter's parameters, by position in its description.
class FilterValues {
public:
    explicit FilterValues(const FilterDescription& description);
    double number(int index) const { return values_[index].toDouble(); }
    QPointF point(int index) const { return values_[index].toPointF(); }
    QRgb color(int index) const { return values_[index].toUInt(); }
    const QVariant& value(int index) const { return values_[index]; }
    void set(int index, const QVariant& value) { values_[index] = value; }

private:
    QList<QVariant> values_;
};

// Renders a filter: input and target are QImage::Format_ARGB32_Premultiplied and the same size (the
// target is scaled to the input); the result has the input's size and format.
using FilterRender =
    std::function<QImage(const QImage& input, const QImage& target, const FilterValues& values)>;

// One filter to run: inputs and parameter values set by name, "output" computed on demand. A Filter
// is a value: copies are independent, so a copy can run on another thread.
class Filter {
public:
    Filter(std::shared_ptr<const FilterDescription> description, FilterRender render);

    const FilterDescription& description() const { return *description_; }

    // "Input" or "Target"; anything else is ignored.
    void setInput(const QString& name, const QImage& image);
    // A float is kept within its range. Unknown names or kinds are ignored.
    void setFloat(const QString& name, double value);
    void setPoint(const QString& name, const QPointF& value);
    void setColor(const QString& name, QRgb value);
    double floatValue(const QString& name) const;
    const FilterValues& values() const { return values_; }

    // "output": the filter run on the current inputs; a null image when there is no input.
    QImage output() const;

private:
    std::shared_ptr<const FilterDescription> description_;
    FilterRender render_;
    FilterValues values_;
    QImage input_;
    QImage target_;
};

// Whether the picture the filter on this thread is working on has no transparency at all (it came
// from a format without alpha). Colour changes that keep alpha can then skip restoring it.
bool filterInputIsOpaque();

// Some filters reach a wide blur or a smooth warp through a shrunken copy of the picture or a coarse
// grid, which costs a fraction of the full work and differs from it by less than the eye can see.
// While a FullSizeRendering lives on a thread, filters run on that thread skip those shortcuts and do
// the whole work at full size; tests and benchmarks measure the shortcuts against that.
class FullSizeRendering {
public:
    FullSizeRendering();
    ~FullSizeRendering();
    FullSizeRendering(const FullSizeRendering&) = delete;
    FullSizeRendering& operator=(const FullSizeRendering&) = delete;
};

// False while a FullSizeRendering lives on this thread.
bool filterShortcutsAllowed();

} // namespace lumetra
