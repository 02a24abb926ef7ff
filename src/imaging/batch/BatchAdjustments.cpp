#include "batch/BatchAdjustments.h"

#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterSupport.h"

#include <cstring>

namespace lumetra {

namespace {

// Rows worked on between two looks at checkCancelled: a cancelled run stops within a strip's work,
// not a whole picture's.
constexpr int kStripRows = 400;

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

// The "BoxBlur" filter's square for the whole picture, run on bands: a band of a larger picture reads
// the rows around it, so the result is the same as one blur of the whole.
QImage boxBlurInStrips(const QImage& picture, double amount, const std::function<void()>& checkCancelled) {
    const QImage input = picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double radius = std::clamp(amount, 0.01, 10.0) * sizeScale(input);
    const int k = 2 * static_cast<int>(std::lround(std::max(0.0, radius))) + 1;
    QImage out = blankLike(input);
    const cv::Mat source = matOf(input);
    cv::Mat target = matOf(out);
    for (int top = 0; top < input.height(); top += kStripRows) {
        if (checkCancelled) {
            checkCancelled();
        }
        const cv::Rect band(0, top, input.width(), std::min(kStripRows, input.height() - top));
        cv::Mat into = target(band);
        cv::blur(source(band), into, cv::Size(k, k));
    }
    return out;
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
    // One 32-bit layout for the bands (palettes and 24-bit rows cannot be viewed band by band), keeping
    // whether the picture has transparency: the filters take a quicker path for opaque pictures.
    QImage result = picture;
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied) {
        result = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_RGB32);
    }
    const std::pair<Kind, std::optional<double>> steps[] = {
        {Kind::Brightness, brightness}, {Kind::Contrast, contrast}, {Kind::Hue, hue}, {Kind::Blur, blur}};
    for (const auto& [kind, value] : steps) {
        if (!value) {
            continue;
        }
        // A tone or colour change over the whole picture takes a moment; the blur, the longest step,
        // goes band by band.
        if (checkCancelled) {
            checkCancelled();
        }
        result = kind == Kind::Blur ? boxBlurInStrips(result, *value, checkCancelled)
                                    : applyOne(result, kind, *value);
    }
    return result;
}

} // namespace lumetra
