#pragma once

#include "store/TableSchema.h"

namespace lumetra {

// The album table: photo albums, video and music play lists (headers " A", " V", " M") and their
// entries ("DA", "DV", "DM"), linked by LinkName = the header's Name. Also the layout of the LAN
// transfer table.
inline TableSchema albumTableSchema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("RecordType"), 2),
             FieldDef::text(QStringLiteral("Name"), 50), FieldDef::text(QStringLiteral("Description"), 150),
             FieldDef::text(QStringLiteral("Path"), 200), FieldDef::text(QStringLiteral("LinkName"), 50),
             FieldDef::text(QStringLiteral("Priority"), 25), FieldDef::text(QStringLiteral("Type"), 20),
             FieldDef::text(QStringLiteral("SearchWord"), 25), FieldDef::memo(QStringLiteral("Comments")),
             FieldDef::text(QStringLiteral("LastUpdated"), 25)},
            // The orderings the album operations walk and search in.
            {QStringLiteral("RecordType;LinkName;Path"), QStringLiteral("RecordType;Path"),
             QStringLiteral("RecordType;Name"), QStringLiteral("Name"), QStringLiteral("LinkName;Name"),
             QStringLiteral("Type")}};
}

} // namespace lumetra
