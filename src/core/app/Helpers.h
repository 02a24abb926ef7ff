#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

namespace lumetra {

// 1-based position of the last ch in text; -1 when ch does not occur or text is empty.
int InStrRev(const QString& text, QChar ch);

// The fourteen-digit time stamp: year, then month, day, hour, minute and second with two digits each.
QString FlopDate(const QDateTime& when);

// Hands a file or web address to the desktop's default handler (xdg-open). The target is passed as
// one argument, never through a shell. Returns whether the handler could be started.
bool ShellOpen(const QString& target);

} // namespace lumetra
