#pragma once

#include "store/TableSchema.h"

namespace lumetra {

// The mail accounts in "EMailCfg.cds", one record per account, ordered by name.
inline TableSchema mailAccountSchema() {
    return {
        {FieldDef::text(QStringLiteral("AccountName"), 20), FieldDef::text(QStringLiteral("POPServer"), 50),
         FieldDef::int16(QStringLiteral("POPPort")), FieldDef::text(QStringLiteral("POPAccount"), 50),
         FieldDef::text(QStringLiteral("POPPassword"), 20),
         FieldDef::text(QStringLiteral("EMailAddress"), 50), FieldDef::text(QStringLiteral("SMTPServer"), 50),
         FieldDef::int16(QStringLiteral("SMTPPort")), FieldDef::text(QStringLiteral("SMTPType"), 12),
         FieldDef::text(QStringLiteral("SMTPAccount"), 50),
         FieldDef::text(QStringLiteral("SMTPPassword"), 20),
         FieldDef::text(QStringLiteral("LastUpdated"), 24)},
        {QStringLiteral("AccountName")}};
}

} // namespace lumetra
