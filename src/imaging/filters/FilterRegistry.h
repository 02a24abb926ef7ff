#pragma once

#include "filters/Filter.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace lumetra {

// Every picture effect and slide transition of the program, by name, in ten categories.
class FilterRegistry {
public:
    static const FilterRegistry& instance();

    // "Blur", "Color", "ColorAdjust", "Composite", "Distortion", "Generator", "Geometry", "Style",
    // "Tiles", "Transition".
    QStringList categories() const;
    // The filters of a category, matched exactly; empty for an unknown category.
    QStringList filtersIn(const QString& category) const;
    QStringList allFilters() const;
    // A new filter with its default values, or nothing for an unknown name.
    std::optional<Filter> create(const QString& name) const;
    std::optional<FilterDescription> describe(const QString& name) const;

    // Registration, used while the registry is built.
    void add(FilterDescription description, FilterRender render);

private:
    FilterRegistry();

    struct Entry {
        std::shared_ptr<const FilterDescription> description;
        FilterRender render;
    };
    QStringList order_;
    QHash<QString, Entry> entries_;
};

// Helpers for describing parameters.
FilterParam floatParam(const QString& name, const QString& description, double minimum, double maximum,
                       double defaultValue);
FilterParam pointParam(const QString& name, const QString& description, QPointF defaultValue);
FilterParam colorParam(const QString& name, const QString& description, QRgb defaultValue);
FilterParam bitmapParam(const QString& name, const QString& description);

// The built-in filters, one function per group of categories.
void registerBlurFilters(FilterRegistry& registry);
void registerColorFilters(FilterRegistry& registry); // "Color" and "ColorAdjust"
void registerCompositeFilters(FilterRegistry& registry);
void registerDistortionFilters(FilterRegistry& registry);
void registerGeneratorFilters(FilterRegistry& registry);
void registerGeometryFilters(FilterRegistry& registry);
void registerStyleFilters(FilterRegistry& registry);
void registerTileFilters(FilterRegistry& registry);
void registerTransitions(FilterRegistry& registry);

} // namespace lumetra
