/*
 * Turns times and capture settings into text and keeps the snapshot names of one run distinct. A
 * time becomes plain text, then a file name, and SnapshotNames compares that with the names in
 * given_. take records its result there while peek does not, so a peeked name can still go to a
 * later take. The set lives in memory only; the disk is not looked at.
 */
#include "devices/CameraNames.h"

#include "app/TimeFormats.h"

#include <charconv>
#include <cmath>

namespace lumetra {

namespace {

// Letters, decimal digits and "." of text; everything else (separators, spaces, direction marks) goes.
QString lettersDigitsAndDots(const QString& text) {
    QString kept;
    // Goes by code point, so a letter beyond U+FFFF is tested and kept whole instead of as two
    // surrogates.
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
    const QString time = locale.toString(when.time(), longTimeFormatWithoutZone(locale));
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
    // to_chars writes no terminating zero, so the length has to come from end.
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
    // An empty clock is replaced by the system's, so peek and take can call clock_ without a test.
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
    // A dot in first place does not start an extension: ".jpg" becomes ".jpg-2".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString chosen = name;
    // Each try is built from the original stem, so suffixes do not pile up: with "CAM1.jpg" and
    // "CAM1-2.jpg" given, the next is "CAM1-3.jpg".
    for (int n = 2; given_.contains(chosen); ++n) {
        chosen = stem + u'-' + QString::number(n) + extension;
    }
    return chosen;
}

} // namespace lumetra
