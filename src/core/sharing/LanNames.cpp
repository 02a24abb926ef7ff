/*
 * Builds and reads the texts that copies exchange on the LAN, and turns received text into photo
 * file names. The words photoDescription and packageDescription put first are the ones
 * classifyDescription tests, so the two sides must change together. For a file name,
 * MakeReceivedName limits characters and length, while ReceivedNames::take makes it unique within
 * the run. Only ReceivedNames keeps state; the other functions work from their arguments, apart
 * from the random number in a profile text.
 */
#include "sharing/LanNames.h"

#include "app/TimeFormats.h"

#include <QRandomGenerator>

namespace lumetra {

namespace {

// A file name may hold 255 bytes; what is left is room for "-n" and ".jpg".
constexpr qsizetype MAX_NAME_BYTES = 200;

bool keptInName(char32_t c) {
    return QChar::isLetterOrNumber(c) || c == U'.' || c == U'_' || c == U'-';
}

} // namespace

QString lanProfileText(const QString& localUser, int number) {
    QString text = LAN_PROFILE_PREFIX + u':';
    if (!localUser.trimmed().isEmpty()) {
        text += localUser + u' ';
    }
    return text + QString::number(number);
}

QString lanProfileText(const QString& localUser) {
    // bounded() excludes its upper limit, so the + 1 lets LAN_PROFILE_NUMBER_MAX itself be drawn.
    return lanProfileText(localUser,
                          static_cast<int>(QRandomGenerator::global()->bounded(LAN_PROFILE_NUMBER_MAX + 1)));
}

bool isListedProfile(const QString& profileText) {
    return profileText.startsWith(LAN_PROFILE_PREFIX);
}

QString photoDescription(const QString& peerEntry, const QString& pictFileName) {
    return QStringLiteral("Picture") + peerEntry + u'|' + pictFileName;
}

QString packageDescription(const QString& name, const QString& peerEntry) {
    return QStringLiteral("File") + name + QStringLiteral("^|^") + peerEntry;
}

ReceivedKind classifyDescription(const QString& description) {
    if (description.startsWith(QLatin1String("Media"))) {
        return ReceivedKind::Ignored;
    }
    if (description.startsWith(QLatin1String("File"))) {
        return ReceivedKind::Package;
    }
    if (description.startsWith(QLatin1String("Picture"))) {
        return ReceivedKind::Photo;
    }
    return ReceivedKind::Ignored;
}

QString packageNameOf(const QString& description) {
    // 4 is the length of "File"; "FileTrip^|^x" gives "Trip^|^x".
    return classifyDescription(description) == ReceivedKind::Package ? description.mid(4) : QString();
}

QString MakeReceivedName(const QString& text) {
    // Composed form first, so that a letter sent as base and accent stays one letter.
    const QList<uint> points = text.normalized(QString::NormalizationForm_C).toUcs4();
    QString name;
    qsizetype bytes = 0;
    for (const uint point : points) {
        const auto c = static_cast<char32_t>(point);
        if (!keptInName(c) || (name.isEmpty() && c == U'.')) {
            continue; // a leading "." would hide the file, or name "." or ".."
        }
        const QString piece = QString::fromUcs4(&c, 1);
        // Counted before the character is added, so one that would pass the limit is left out
        // whole. With 199 bytes kept, a two-byte "é" makes 201 and ends the name.
        bytes += piece.toUtf8().size();
        if (bytes > MAX_NAME_BYTES) {
            break;
        }
        name += piece;
    }
    if (name.isEmpty()) {
        name = QStringLiteral("Received");
    }
    return name + QStringLiteral(".jpg");
}

QString receivedPhotoText(const QDateTime& when, const QLocale& locale) {
    const QString dateFormat = rewriteFormatFields(locale.dateFormat(QLocale::ShortFormat), u'y',
                                                   [](const QString&) { return QStringLiteral("yyyy"); });
    const QString timeFormat = longTimeFormatWithoutZone(locale);

    QString text = QStringLiteral("LAN") + locale.toString(when.date(), dateFormat) + u' ' +
                   locale.toString(when.time(), timeFormat);
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; }); // direction marks
    return text;
}

// Only names given by this object are compared, case-sensitively; the disk is not looked at. With
// "a.jpg" and "a-2.jpg" given, another "a.jpg" becomes "a-3.jpg".
QString ReceivedNames::take(const QString& name) {
    QString chosen = name;
    if (given_.contains(chosen)) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // Without a dot, or with only a leading one, the whole name is the stem and the number
        // goes at its end.
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2; given_.contains(chosen); ++n) {
            chosen = stem + u'-' + QString::number(n) + extension;
        }
    }
    given_.insert(chosen);
    return chosen;
}

} // namespace lumetra
