#pragma once

#include "organizer/AlbumTable.h"
#include "store/Table.h"

namespace lumetra {

class Session;

// The album table: photo albums, video and music play lists and their entries.
class AlbumStore {
public:
    explicit AlbumStore(Session& session);

    // OpenAlbumFile: opens the table from path, creating it empty when the file does not exist, and
    // orders it by name.
    void OpenAlbumFile(const QString& path);

    Table& table() { return table_; }

private:
    Session& session_;
    Table table_{albumTableSchema()};
};

} // namespace lumetra
