/*
 * Defines the field names, types and text widths that the options store relies on when it creates,
 * opens, reads and writes its table. The store addresses fields by these names as plain strings,
 * so a renamed field has to be changed there too.
 */
#pragma once

#include "store/TableSchema.h"

namespace lumetra {

// The options table: one record in "Options.cds" with the user's settings and the window placement.
inline TableSchema optionsTableSchema() {
    // Order matters as well: readOptions pairs the name at each position with the value at the
    // same position.
    QList<FieldDef> fields = {
        FieldDef::autoInc(QStringLiteral("ID")),          FieldDef::text(QStringLiteral("Style"), 25),
        FieldDef::text(QStringLiteral("SlideShow"), 150), FieldDef::text(QStringLiteral("PhotoAlbum"), 150),
        FieldDef::boolean(QStringLiteral("UseHGrid")),    FieldDef::boolean(QStringLiteral("UseVGrid")),
        FieldDef::text(QStringLiteral("FromEMail"), 50)};
    // Yields ToEMail1 to ToEMail10, counted from 1; the store's loops build the same names.
    for (int i = 1; i <= 10; ++i) {
        fields.append(FieldDef::text(QStringLiteral("ToEMail%1").arg(i), 50));
    }
    // The width 22 of LastUpdated is the length to which the store cuts its date text.
    fields += {FieldDef::text(QStringLiteral("LastUpdated"), 22),
               FieldDef::boolean(QStringLiteral("UseToEMail")),
               FieldDef::int32(QStringLiteral("Left")),
               FieldDef::int32(QStringLiteral("Top")),
               FieldDef::int32(QStringLiteral("Height")),
               FieldDef::int32(QStringLiteral("Width")),
               FieldDef::text(QStringLiteral("ThumbPath"), 150),
               FieldDef::int32(QStringLiteral("ImageHeight")),
               FieldDef::text(QStringLiteral("LastPicture"), 150),
               FieldDef::text(QStringLiteral("SaveToFolder"), 150),
               FieldDef::boolean(QStringLiteral("AutoSaveTrans")),
               FieldDef::int32(QStringLiteral("AlbCounter")),
               FieldDef::int32(QStringLiteral("VidCounter")),
               FieldDef::int32(QStringLiteral("MusCounter")),
               FieldDef::text(QStringLiteral("LocalUser"), 25),
               FieldDef::boolean(QStringLiteral("QuikStrtOff"))};
    return {fields, {}};
}

} // namespace lumetra
