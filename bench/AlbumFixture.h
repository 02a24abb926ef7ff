#pragma once

// A data folder's album table holding one photo album, written straight into a file the store created,
// in one transaction: thousands of entries in a fraction of a second.
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

inline void writeAlbumTable(const QString& dataDir, const QString& album, const QStringList& photos) {
    const auto check = [](int rc, sqlite3* db, const char* what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
            std::exit(1);
        }
    };
    QDir().mkpath(dataDir + QStringLiteral("/Favorites"));
    const QString file = dataDir + QStringLiteral("/Favorites/Favorites.cds");
    {
        lumetra::Table table(lumetra::albumTableSchema());
        table.setFileName(file);
        table.createEmpty();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(file).constData(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO records (RecordType, Name, Description, Path, LinkName, Priority, "
                             "Type, SearchWord, Comments, LastUpdated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    const auto row = [&](const QString& type, const QString& name, const QString& path,
                         const QString& stamp) {
        const QStringList values = {type,
                                    name,
                                    name + QStringLiteral(" Description"),
                                    path,
                                    album,
                                    QStringLiteral("06-  Better than Average"),
                                    QStringLiteral("Family"),
                                    name.left(25),
                                    name + QStringLiteral(" Enter Comments Here"),
                                    stamp};
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray text = values[i].toUtf8();
            sqlite3_bind_text(insert, i + 1, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    };
    row(QStringLiteral(" A"), album, QString(), QStringLiteral("20261214100000"));
    for (const QString& photo : photos) {
        row(QStringLiteral("DA"), QFileInfo(photo).fileName(), photo, QStringLiteral("12/14/2026 10:00:00"));
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}
