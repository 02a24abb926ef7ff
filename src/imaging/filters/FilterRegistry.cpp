#include "filters/FilterRegistry.h"

#include <algorithm>

namespace lumetra {

int FilterDescription::indexOf(const QString& param) const {
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].name == param) {
            return i;
        }
    }
    return -1;
}

bool FilterDescription::takesTarget() const {
    return indexOf(QStringLiteral("Target")) >= 0;
}

FilterValues::FilterValues(const FilterDescription& description) {
    for (const FilterParam& param : description.params) {
        values_.append(param.defaultValue);
    }
}

Filter::Filter(std::shared_ptr<const FilterDescription> description, FilterRender render)
    : description_(std::move(description))
    , render_(std::move(render))
    , values_(*description_) {}

void Filter::setInput(const QString& name, const QImage& image) {
    if (name == QLatin1String("Input")) {
        input_ = image;
    } else if (name == QLatin1String("Target")) {
        target_ = image;
    }
}

void Filter::setFloat(const QString& name, double value) {
    const int at = description_->indexOf(name);
    if (at < 0 || description_->params[at].kind != ParamKind::Float) {
        return;
    }
    const FilterParam& param = description_->params[at];
    values_.set(at, std::clamp(value, param.minimum.toDouble(), param.maximum.toDouble()));
}

void Filter::setPoint(const QString& name, const QPointF& value) {
    const int at = description_->indexOf(name);
    if (at >= 0 && description_->params[at].kind == ParamKind::Point) {
        values_.set(at, value);
    }
}

void Filter::setColor(const QString& name, QRgb value) {
    const int at = description_->indexOf(name);
    if (at >= 0 && description_->params[at].kind == ParamKind::Color) {
        values_.set(at, QVariant::fromValue<uint>(value));
    }
}

double Filter::floatValue(const QString& name) const {
    const int at = description_->indexOf(name);
    return at < 0 ? 0.0 : values_.number(at);
}

namespace {
thread_local bool opaqueInput = false;
thread_local int fullSizeDepth = 0;
} // namespace

bool filterInputIsOpaque() {
    return opaqueInput;
}

FullSizeRendering::FullSizeRendering() {
    ++fullSizeDepth;
}

FullSizeRendering::~FullSizeRendering() {
    --fullSizeDepth;
}

bool filterShortcutsAllowed() {
    return fullSizeDepth == 0;
}

QImage Filter::output() const {
    if (input_.isNull()) {
        return {};
    }
    opaqueInput = !input_.hasAlphaChannel();
    // An opaque 32-bit picture is already laid out as premultiplied pixels: it is read in place.
    const QImage input = input_.format() == QImage::Format_RGB32
                             ? QImage(input_.constBits(), input_.width(), input_.height(),
                                      input_.bytesPerLine(), QImage::Format_ARGB32_Premultiplied)
                             : input_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage target;
    if (description_->takesTarget()) {
        target = target_.isNull() ? input : target_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (target.size() != input.size()) {
            target = target.scaled(input.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    return render_(input, target, values_);
}

FilterParam floatParam(const QString& name, const QString& description, double minimum, double maximum,
                       double defaultValue) {
    return {name, description, ParamKind::Float, minimum, maximum, defaultValue};
}

FilterParam pointParam(const QString& name, const QString& description, QPointF defaultValue) {
    return {name, description, ParamKind::Point, QPointF(0, 0), QPointF(65535, 65535), defaultValue};
}

FilterParam colorParam(const QString& name, const QString& description, QRgb defaultValue) {
    return {name,       description, ParamKind::Color,
            QVariant(), QVariant(),  QVariant::fromValue<uint>(defaultValue)};
}

FilterParam bitmapParam(const QString& name, const QString& description) {
    return {name, description, ParamKind::Bitmap, QVariant(), QVariant(), QVariant()};
}

FilterRegistry::FilterRegistry() {
    registerBlurFilters(*this);
    registerColorFilters(*this);
    registerCompositeFilters(*this);
    registerDistortionFilters(*this);
    registerGeneratorFilters(*this);
    registerGeometryFilters(*this);
    registerStyleFilters(*this);
    registerTileFilters(*this);
    registerTransitions(*this);
}

const FilterRegistry& FilterRegistry::instance() {
    static const FilterRegistry registry;
    return registry;
}

QStringList FilterRegistry::categories() const {
    return {QStringLiteral("Blur"),      QStringLiteral("Color"),      QStringLiteral("ColorAdjust"),
            QStringLiteral("Composite"), QStringLiteral("Distortion"), QStringLiteral("Generator"),
            QStringLiteral("Geometry"),  QStringLiteral("Style"),      QStringLiteral("Tiles"),
            QStringLiteral("Transition")};
}

QStringList FilterRegistry::filtersIn(const QString& category) const {
    QStringList names;
    for (const QString& name : order_) {
        if (entries_.value(name).description->category == category) {
            names.append(name);
        }
    }
    return names;
}

QStringList FilterRegistry::allFilters() const {
    return order_;
}

std::optional<Filter> FilterRegistry::create(const QString& name) const {
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd()) {
        return std::nullopt;
    }
    return Filter(it->description, it->render);
}

std::optional<FilterDescription> FilterRegistry::describe(const QString& name) const {
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd()) {
        return std::nullopt;
    }
    return *it->description;
}

void FilterRegistry::add(FilterDescription description, FilterRender render) {
    const QString name = description.name;
    if (!entries_.contains(name)) {
        order_.append(name);
    }
    entries_.insert(name,
                    {std::make_shared<const FilterDescription>(std::move(description)), std::move(render)});
}

} // namespace lumetra
