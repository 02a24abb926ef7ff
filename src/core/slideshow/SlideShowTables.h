#pragma once

#include "store/TableSchema.h"

namespace lumetra {

// The pictures of every slide show, one record each, in "SlideShows.cds".
inline TableSchema slideShowPicturesSchema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 50),
             FieldDef::text(QStringLiteral("Path"), 200), FieldDef::text(QStringLiteral("TranTime"), 20),
             FieldDef::text(QStringLiteral("TranEffect"), 25), FieldDef::text(QStringLiteral("Type"), 10),
             FieldDef::text(QStringLiteral("LastUpdated"), 25)},
            {QStringLiteral("Name;Path")}};
}

// The music of every slide show, one record per file, in "SlideShowsAUD.cds".
inline TableSchema slideShowAudioSchema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 50),
             FieldDef::text(QStringLiteral("Path"), 200), FieldDef::text(QStringLiteral("Type"), 10),
             FieldDef::text(QStringLiteral("LastUpdated"), 25)},
            {QStringLiteral("Name;Path")}};
}

// One header per slide show, in "SlideShowsHDR.cds": window size, colours, frames and display.
inline TableSchema slideShowHeaderSchema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 50),
             FieldDef::text(QStringLiteral("Description"), 150),
             FieldDef::text(QStringLiteral("IconPath"), 150), FieldDef::int32(QStringLiteral("PcntScreen")),
             FieldDef::int64(QStringLiteral("BackColor")), FieldDef::int64(QStringLiteral("InnFrmClr")),
             FieldDef::int64(QStringLiteral("OutFrmClr")), FieldDef::int32(QStringLiteral("InnFrmSiz")),
             FieldDef::int32(QStringLiteral("OutFrmSiz")), FieldDef::int32(QStringLiteral("GeomDisp")),
             FieldDef::boolean(QStringLiteral("StrtchPhoto")),
             FieldDef::text(QStringLiteral("DateCreated"), 26)},
            {QStringLiteral("Name")}};
}

} // namespace lumetra
