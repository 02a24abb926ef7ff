#include "app/TimeFormats.h"

#include <QRegularExpression>

namespace lumetra {

QString rewriteFormatFields(const QString& format, QChar letter,
                            const std::function<QString(const QString&)>& replace) {
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
        } else if (c == letter) {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == letter) {
                ++j;
            }
            out += replace(format.mid(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString longTimeFormatWithoutZone(const QLocale& locale) {
    QString format = rewriteFormatFields(locale.timeFormat(QLocale::LongFormat), u't',
                                         [](const QString&) { return QString(); });
    // Some locales put the zone in brackets ("H:mm:ss (t)"): the brackets go with it.
    format.replace(QRegularExpression(QStringLiteral("[(\\[]\\s*[)\\]]")), QString());
    format.remove(QRegularExpression(QStringLiteral("^[\\s,]+|[\\s,]+$"))); // "HH:mm:ss, t"
    return format;
}

} // namespace lumetra
