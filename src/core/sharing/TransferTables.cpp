/*
 * Opens or creates the two transfer tables, both through one helper that leaves the table on its
 * first record by name.
 */
#include "sharing/TransferTables.h"

#include <QFileInfo>

namespace lumetra {

namespace {

void openOrCreate(Table& table, const QString& path) {
    // Closed first, so a table still open on another file can be reused.
    table.close();
    table.setFileName(path);
    if (QFileInfo::exists(path)) {
        table.open();
    } else {
        table.createEmpty();
    }
    table.setOrdering(QStringLiteral("Name"));
    table.first();
}

} // namespace

void OpenTransferTable(Table& table, const QString& path) {
    openOrCreate(table, path);
}

void OpenTransfer2Table(Table& table, const QString& path) {
    openOrCreate(table, path);
}

} // namespace lumetra
