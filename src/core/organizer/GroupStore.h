#pragma once

#include "store/Table.h"

#include <QStringList>

namespace lumetra {

class Session;

// The groups an album, list or file can belong to, in "Groups.cds"; an album record names its
// group in its Type field.
class GroupStore {
public:
    explicit GroupStore(Session& session);

    static TableSchema schema();
    static const QStringList& defaultGroups();

    // OpenDataFile: opens the table (creating it when missing, with the nine default groups when it
    // is empty) and returns the group names for the chooser, in name order once they exist.
    QStringList OpenDataFile();

    Table& table() { return table_; }

private:
    QStringList readDataFile();

    Session& session_;
    Table table_;
};

} // namespace lumetra
