#include "app/Helpers.h"

#include <QProcess>
#include <QStringList>

namespace lumetra {

int InStrRev(const QString& text, QChar ch) {
    const qsizetype at = text.lastIndexOf(ch);
    return at < 0 ? -1 : static_cast<int>(at) + 1;
}

QString FlopDate(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    return QString::number(date.year()) + two(date.month()) + two(date.day()) + two(time.hour()) +
           two(time.minute()) + two(time.second());
}

bool ShellOpen(const QString& target) {
    // A file name that starts with a dash would read as an option of the opener.
    const QString argument = target.startsWith(u'-') ? QStringLiteral("./") + target : target;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
}

} // namespace lumetra
