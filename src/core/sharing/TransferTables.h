#pragma once

#include "organizer/AlbumTable.h"
#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QString>

namespace lumetra {

// File names of the two packages and their tables, in the data folder.
inline const QString ALBUM_TRANSFER_TABLE = QStringLiteral("Transfer.cds");
inline const QString ALBUM_TRANSFER_ZIP = QStringLiteral("Transfer.Zip");
inline const QString SHOW_TRANSFER_TABLE = QStringLiteral("Transfer2.cds");
inline const QString SHOW_TRANSFER_ZIP = QStringLiteral("Transfer2.Zip");

// "Transfer.cds": one album's header and entries, with the album table's fields.
inline TableSchema albumTransferSchema() {
    return {albumTableSchema().fields, {QStringLiteral("Name")}};
}

// "Transfer2.cds": one slide show's pictures and then its music, with the show picture table's fields.
// A music record sits in it by field position: its Type in TranTime, its LastUpdated in TranEffect.
inline TableSchema showTransferSchema() {
    return {slideShowPicturesSchema().fields, {QStringLiteral("Name")}};
}

// OpenTransferTable / OpenTransfer2Table: point table (of the matching schema) at path, open the file
// when it exists, otherwise create it empty; ordered by "Name". Throws TableError.
void OpenTransferTable(Table& table, const QString& path);
void OpenTransfer2Table(Table& table, const QString& path);

} // namespace lumetra
