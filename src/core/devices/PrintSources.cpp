#include "devices/PrintSources.h"

#include "organizer/AlbumTable.h"
#include "slideshow/SlideShowTables.h"
#include "store/FilterExpression.h"
#include "store/Table.h"

#include <QFileInfo>

namespace lumetra {

QString fieldFilter(const QString& field, const QString& value) {
    return QStringLiteral("[") + field + QStringLiteral("] = ") + quotedFilterValue(value);
}

std::optional<QList<FavoriteRow>> readFavoriteRows(const QString& albumFile, const QString& album) {
    if (!QFileInfo(albumFile).isFile()) {
        return std::nullopt;
    }
    Table table(albumTableSchema());
    table.setFileName(albumFile);
    table.openReadOnly();
    table.setOrdering(QStringLiteral("LinkName;Path"));
    // Only the album's pictures: its videos and music ("DV", "DM") share the link name of a list of
    // the same name, and a list of music has no picture to print.
    table.setFilter(fieldFilter(QStringLiteral("RecordType"), QStringLiteral("DA")) +
                    QStringLiteral(" AND ") + fieldFilter(QStringLiteral("LinkName"), album));
    QList<FavoriteRow> rows;
    for (table.first(); !table.eof(); table.next()) {
        rows.append({table.value(QStringLiteral("Path")).toString(),
                     table.value(QStringLiteral("Description")).toString(),
                     table.value(QStringLiteral("LastUpdated")).toString()});
    }
    table.close();
    return rows;
}

std::optional<QList<ShowRow>> readShowRows(const QString& file, const QString& show, bool pictures) {
    if (!QFileInfo(file).isFile()) {
        return std::nullopt;
    }
    Table table(pictures ? slideShowPicturesSchema() : slideShowAudioSchema());
    table.setFileName(file);
    table.openReadOnly();
    table.setFilter(fieldFilter(QStringLiteral("Name"), show));
    table.setOrdering(QStringLiteral("Name;Path"));
    QList<ShowRow> rows;
    for (table.first(); !table.eof(); table.next()) {
        ShowRow row;
        row.path = table.value(QStringLiteral("Path")).toString();
        if (pictures) {
            row.tranEffect = table.value(QStringLiteral("TranEffect")).toString();
            row.tranTime = table.value(QStringLiteral("TranTime")).toString();
        }
        row.type = table.value(QStringLiteral("Type")).toString();
        row.lastUpdated = table.value(QStringLiteral("LastUpdated")).toString();
        rows.append(row);
    }
    table.close();
    return rows;
}

} // namespace lumetra
