#pragma once

#include "devices/PrintLayout.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumetra {

// The rows of the lists the print window prints, read from the store's files (read only: printing
// never writes a table). None when the file does not exist; TableError when it is not a table file.

// OpenPrintFavorites: the picture entries ("DA") of the album, by path.
std::optional<QList<FavoriteRow>> readFavoriteRows(const QString& albumFile, const QString& album);
// OpenPrintShowPictures and OpenPrintShowAudio: the show's records of one file, by path.
std::optional<QList<ShowRow>> readShowRows(const QString& file, const QString& show, bool pictures);

// A filter on one field: the value is quoted, never pasted ("[Name] = 'Tom''s Trip'").
QString fieldFilter(const QString& field, const QString& value);

} // namespace lumetra
