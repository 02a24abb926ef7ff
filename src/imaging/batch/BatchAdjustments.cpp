#include "batch/BatchAdjustments.h"

#include "filters/FilterRegistry.h"

namespace lumetra {

namespace {

// The Batch tab has filter objects of its own: the editor's current filter is left alone.
QImage runFilter(const QImage& picture, const QString& name, const QString& param, double value,
                 const QString& otherParam = {}, double otherValue = 0) {
    std::optional<Filter> filter = FilterRegistry::instance().create(name);
    if (!filter) {
        return picture;
    }
    filter->setInput(QStringLiteral("Input"), picture);
    filter->setFloat(param, value);
    if (!otherParam.isEmpty()) {
        filter->setFloat(otherParam, otherValue);
    }
    return filter->output();
}

} // namespace

QImage BatchAdjustments::applyOne(const QImage& picture, Kind kind, double value) {
    switch (kind) {
    case Kind::Brightness:
        return runFilter(picture, QStringLiteral("Contrast"), QStringLiteral("Brightness"), value,
                         QStringLiteral("Contrast"), 1.0);
    case Kind::Contrast:
        return runFilter(picture, QStringLiteral("Contrast"), QStringLiteral("Contrast"), value,
                         QStringLiteral("Brightness"), 0.0);
    case Kind::Hue:
        return runFilter(picture, QStringLiteral("HueAdjust"), QStringLiteral("Hue"), value);
    case Kind::Blur:
        return runFilter(picture, QStringLiteral("BoxBlur"), QStringLiteral("BlurAmount"), value);
    }
    return picture;
}

QImage BatchAdjustments::apply(const QImage& picture, const std::function<void()>& checkCancelled) const {
    QImage result = picture;
    const std::pair<Kind, std::optional<double>> steps[] = {
        {Kind::Brightness, brightness}, {Kind::Contrast, contrast}, {Kind::Hue, hue}, {Kind::Blur, blur}};
    for (const auto& [kind, value] : steps) {
        if (!value) {
            continue;
        }
        if (checkCancelled) {
            checkCancelled();
        }
        result = applyOne(result, kind, *value);
    }
    return result;
}

} // namespace lumetra
