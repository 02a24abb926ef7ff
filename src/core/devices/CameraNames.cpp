#include "devices/CameraNames.h"

#include <charconv>
#include <cmath>

namespace lumetra {

namespace {

// The format with its zone fields ("t", "tt", "ttt", "tttt") taken out; quoted texts stay as they are.
QString withoutZone(const QString& format) {
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
        } else if (c == u't') {
            while (i < format.size() && format.at(i) == u't') {
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Letters, decimal digits and "." of text; everything else (separators, spaces, direction marks) goes.
QString lettersDigitsAndDots(const QString& text) {
    QString kept;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c) || QChar::isDigit(c) || c == U'.') {
            kept += QString::fromUcs4(&c, 1);
        }
    }
    return kept;
}

} // namespace

QString MakeCameraFileName(const QString& text) {
    QString name = text;
    name.removeIf([](QChar c) { return c == u'/' || c == u':' || c == u' '; });
    return name + QStringLiteral(".jpg");
}

QString cameraSnapshotText(const QDateTime& when, const QLocale& locale) {
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QString time = locale.toString(when.time(), withoutZone(locale.timeFormat(QLocale::LongFormat)));
    return QStringLiteral("CAM") + lettersDigitsAndDots(date + time);
}

QString cameraSnapshotName(const QDateTime& when, const QLocale& locale) {
    return MakeCameraFileName(cameraSnapshotText(when, locale));
}

QString frameRateText(float rate) {
    if (!std::isfinite(rate)) {
        return QStringLiteral("0");
    }
    // Fixed notation without a precision is the shortest text that reads back to the same float.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed);
    if (error != std::errc()) {
        return QStringLiteral("0");
    }
    return QString::fromLatin1(text, end - text);
}

QString captureSettingText(int width, int height, float rate) {
    return QString::number(width) + QStringLiteral(" x ") + QString::number(height) + QStringLiteral(" x ") +
           frameRateText(rate);
}

SnapshotNames::SnapshotNames(Clock clock, QLocale locale)
    : locale_(std::move(locale)) {
    setClock(std::move(clock));
}

void SnapshotNames::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

QString SnapshotNames::peek() const {
    return variant(cameraSnapshotName(clock_(), locale_));
}

QString SnapshotNames::take() {
    return take(cameraSnapshotName(clock_(), locale_));
}

QString SnapshotNames::take(const QString& name) {
    const QString chosen = variant(name);
    given_.insert(chosen);
    return chosen;
}

QString SnapshotNames::variant(const QString& name) const {
    if (!given_.contains(name)) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString chosen = name;
    for (int n = 2; given_.contains(chosen); ++n) {
        chosen = stem + u'-' + QString::number(n) + extension;
    }
    return chosen;
}

} // namespace lumetra
