#pragma once

#include <QLocale>
#include <QString>

#include <functional>

namespace lumetra {

// Rewrites the fields of a date or time format outside its quoted texts: a field is a run of letter,
// and replace gets the run and returns what stands for it.
QString rewriteFormatFields(const QString& format, QChar letter,
                            const std::function<QString(const QString&)>& replace);

// The locale's long time format without its zone ("09:45:12 CET", "H:mm:ss (t)", "HH:mm:ss, t"): the
// zone's fields go, with the brackets and separators left around them. Names and headers made from
// the time must not depend on where the machine thinks it is.
QString longTimeFormatWithoutZone(const QLocale& locale);

} // namespace lumetra
