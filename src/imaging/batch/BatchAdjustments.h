#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace lumetra {

// The four adjustments of the Batch tab, each with its value when its Apply box is checked.
struct BatchAdjustments {
    enum class Kind { Brightness, Contrast, Hue, Blur };

    std::optional<double> brightness; // -1 to 1
    std::optional<double> contrast;   // 0 to 2
    std::optional<double> hue;        // -1 to 1
    std::optional<double> blur;       // 0.01 to 10

    bool any() const { return brightness || contrast || hue || blur; }

    // The checked adjustments in the order brightness, contrast, hue, blur, each working on the
    // result of the one before. checkCancelled runs between the steps (it may throw).
    QImage apply(const QImage& picture, const std::function<void()>& checkCancelled = {}) const;

    // One adjustment alone. Brightness keeps the contrast at 1 and contrast keeps the brightness at
    // 0, so each changes only what its slider says.
    static QImage applyOne(const QImage& picture, Kind kind, double value);
};

} // namespace lumetra
