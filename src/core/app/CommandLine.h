#pragma once

#include <QString>
#include <QStringList>

namespace lumetra {

// The data folder the program works in: the value of "--data-dir DIR" (or "--data-dir=DIR") when
// given, else the XDG data folder's "Lumetra" ($XDG_DATA_HOME/Lumetra, ~/.local/share/Lumetra).
// Sets error and returns an empty text when "--data-dir" has no value.
QString dataDirFromArguments(const QStringList& arguments, QString* error = nullptr);

// Creates dir when missing and makes it the working directory; returns false with error set if it
// cannot.
bool enterDataDir(const QString& dir, QString* error);

} // namespace lumetra
