// The table store on a 100 000-record album table, beside the same work done with plain SQLite calls.
//
// Figures (medians): open the table at its first record and close it; set the ordering
// "RecordType;LinkName;Path" and walk every record; filter to one album of 1 000 entries and walk them;
// append and post 1 000 records. Each is compared with a hand-written SQLite program doing the same, which
// also turns the text it reads into QStrings as any Qt program must, and writes as durably: each insert
// its own transaction through a rollback journal with full sync. Bars are on the ratios only: the
// absolute times depend on the disk and the machine's load.
//
// A note line also times the other way to keep the file whole after every commit (a write-ahead log
// with a checkpoint after each commit) in plain SQLite, to show what the choice costs.
#include "BenchSupport.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kRecords = 100000;
constexpr int kAlbums = 100;
constexpr int kTargetAlbum = 42;
constexpr int kTargetEntries = 1000;
constexpr int kAppends = 1000;
constexpr double kRatioBar = 2.0;

QString albumName(int i) {
    return QStringLiteral("Album %1").arg(i, 3, 10, QChar(u'0'));
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Writes the records straight into a file the store created, in one transaction.
void fill(const QString& file) {
    {
        Table table(albumTableSchema());
        table.setFileName(file);
        table.createEmpty();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(file).constData(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO records (RecordType, Name, Description, Path, LinkName, Priority, Type, "
              "SearchWord, Comments, LastUpdated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              -1, &insert, nullptr),
          db, "prepare");
    const auto row = [&](const QString& type, const QString& name, const QString& path, const QString& link) {
        const QStringList values = {type,
                                    name,
                                    name + QStringLiteral(" Description"),
                                    path,
                                    link,
                                    QStringLiteral("06-  Better than Average"),
                                    QStringLiteral("Family"),
                                    name.left(25),
                                    name + QStringLiteral(" Enter Comments Here"),
                                    QStringLiteral("12/14/2026 10:00:00")};
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray text = values[i].toUtf8();
            sqlite3_bind_text(insert, i + 1, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    };
    for (int a = 0; a < kAlbums; ++a) {
        row(QStringLiteral(" A"), albumName(a), QString(), albumName(a));
    }
    // Entries in a shuffled order, so that insertion order is not the walked order.
    std::vector<int> order(kRecords - kAlbums);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (int e : order) {
        int album = e < kTargetEntries ? kTargetAlbum : e % (kAlbums - 1);
        if (e >= kTargetEntries && album >= kTargetAlbum) {
            ++album; // every other album shares the rest
        }
        const QString name = QStringLiteral("IMG_%1.JPG").arg(e, 6, 10, QChar(u'0'));
        row(QStringLiteral("DA"), name, QStringLiteral("/home/user/Pictures/%1/%2").arg(album).arg(name),
            albumName(album));
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(to));
        std::exit(1);
    }
}

double timeMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// ----- the plain SQLite side -----

sqlite3* plainOpen(const QString& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
          "open");
    return db;
}

// Steps a query to its end, turning every column into a QString; returns the number of rows.
int plainWalk(sqlite3* db, const char* sql, const QStringList& binds) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare");
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray text = binds[i].toUtf8();
        sqlite3_bind_text(statement, i + 1, text.constData(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    int rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const QString value =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                  sqlite3_column_bytes(statement, c));
            Q_UNUSED(value);
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// ----- the store side -----

int storeWalk(Table& table) {
    int rows = 0;
    for (table.first(); !table.eof(); table.next()) {
        for (int c = 0; c < table.schema().fields.size(); ++c) {
            const QVariant value = table.value(c);
            Q_UNUSED(value);
        }
        ++rows;
    }
    return rows;
}

void appendOne(Table& table, int i) {
    const QString name = QStringLiteral("NEW_%1.JPG").arg(i);
    table.append();
    table.setValue(1, QStringLiteral("DA"));
    table.setValue(2, name);
    table.setValue(3, QString(name + QStringLiteral(" Description")));
    table.setValue(4, QString(QStringLiteral("/home/user/New/") + name));
    table.setValue(5, albumName(7));
    table.post();
}

// Inserts kAppends records one transaction each, calling afterCommit (when given) after each.
void plainAppend(sqlite3* db, void (*afterCommit)(sqlite3*)) {
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO records (RecordType, Name, Description, Path, LinkName) "
                             "VALUES (?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    for (int i = 0; i < kAppends; ++i) {
        const QString name = QStringLiteral("NEW_%1.JPG").arg(i);
        const QStringList values = {QStringLiteral("DA"), name, name + QStringLiteral(" Description"),
                                    QStringLiteral("/home/user/New/") + name, albumName(7)};
        for (int v = 0; v < values.size(); ++v) {
            const QByteArray text = values[v].toUtf8();
            sqlite3_bind_text(insert, v + 1, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        if (afterCommit) {
            afterCommit(db);
        }
    }
    sqlite3_finalize(insert);
}

struct Figure {
    const char* name;
    std::vector<double> store;
    std::vector<double> plain;
};

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.cds"));
    std::printf("building %d records...\n", kRecords);
    std::fflush(stdout);
    fill(base);
    const QString storeFile = dir.filePath(QStringLiteral("store.cds"));
    const QString plainFile = dir.filePath(QStringLiteral("plain.cds"));
    copyFile(base, storeFile);
    copyFile(base, plainFile);

    const QString album = albumName(kTargetAlbum);
    const QString filter = QStringLiteral("[RecordType] = 'DA' AND [LinkName] = ") + quotedFilterValue(album);
    Figure open{"open", {}, {}};
    Figure order{"order_and_walk", {}, {}};
    Figure filtered{"filter_and_walk_album", {}, {}};
    Figure append{"append_and_post_1000", {}, {}};
    std::vector<double> walAppend;

    for (int round = 0; round < rounds; ++round) {
        // Open at the first record (and close again), averaged over a burst: one open is too short to
        // time alone on a shared machine.
        constexpr int kOpens = 20;
        open.store.push_back(timeMs([&] {
                                 for (int i = 0; i < kOpens; ++i) {
                                     Table table(albumTableSchema());
                                     table.setFileName(storeFile);
                                     table.open();
                                 }
                             }) /
                             kOpens);
        open.plain.push_back(timeMs([&] {
                                 for (int i = 0; i < kOpens; ++i) {
                                     sqlite3* db = plainOpen(plainFile);
                                     sqlite3_stmt* statement = nullptr;
                                     check(sqlite3_prepare_v2(db,
                                                              "SELECT rowid, * FROM records ORDER BY rowid",
                                                              -1, &statement, nullptr),
                                           db, "prepare");
                                     sqlite3_step(statement);
                                     sqlite3_finalize(statement);
                                     sqlite3_close(db);
                                 }
                             }) /
                             kOpens);

        Table table(albumTableSchema());
        table.setFileName(storeFile);
        table.open();
        sqlite3* db = plainOpen(plainFile);

        int walked = 0;
        order.store.push_back(timeMs([&] {
            table.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
            walked = storeWalk(table);
        }));
        int plainWalked = 0;
        order.plain.push_back(timeMs([&] {
            plainWalked =
                plainWalk(db, "SELECT rowid, * FROM records ORDER BY RecordType, LinkName, Path, rowid", {});
        }));
        if (walked != plainWalked || walked < kRecords) {
            std::fprintf(stderr, "walked %d records, plain %d\n", walked, plainWalked);
            return 1;
        }

        filtered.store.push_back(timeMs([&] {
            table.setFilter(filter);
            walked = storeWalk(table);
        }));
        filtered.plain.push_back(timeMs([&] {
            plainWalked = plainWalk(db,
                                    "SELECT rowid, * FROM records WHERE RecordType = ? AND LinkName = ? "
                                    "ORDER BY RecordType, LinkName, Path, rowid",
                                    {QStringLiteral("DA"), album});
        }));
        if (walked != kTargetEntries || plainWalked != kTargetEntries) {
            std::fprintf(stderr, "album walk found %d, plain %d\n", walked, plainWalked);
            return 1;
        }
        table.setFilter(QString());

        if (round < std::max(3, rounds / 2)) {
            append.store.push_back(timeMs([&] {
                for (int i = 0; i < kAppends; ++i) {
                    appendOne(table, i);
                }
            }));
            // The same durability as the store: each insert its own transaction, through a rollback
            // journal flushed before the file and deleted after it.
            sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr,
                         nullptr);
            append.plain.push_back(timeMs([&] { plainAppend(db, nullptr); }));
            // The other whole-file-after-commit design, for the note; its records go again after.
            const qint64 lastRow = sqlite3_last_insert_rowid(db);
            sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            walAppend.push_back(timeMs([&] {
                plainAppend(db, [](sqlite3* connection) {
                    check(sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                    nullptr),
                          connection, "checkpoint");
                });
            }));
            sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
            check(
                sqlite3_exec(
                    db,
                    QStringLiteral("DELETE FROM records WHERE rowid > %1").arg(lastRow).toUtf8().constData(),
                    nullptr, nullptr, nullptr),
                db, "delete");
        }
        sqlite3_close(db);
    }

    bool allPass = true;
    for (const Figure* figure : {&open, &order, &filtered, &append}) {
        const double value = median(figure->store);
        const double reference = median(figure->plain);
        const double ratio = reference > 0 ? value / reference : 0;
        const bool pass = ratio <= kRatioBar;
        allPass = allPass && pass;
        std::printf("RESULT table.%s value=%.3fms reference=%.3fms ratio=%.2f bar=%.1f %s\n", figure->name,
                    value, reference, ratio, kRatioBar, pass ? "PASS" : "FAIL");
    }
    std::printf("note: plain SQLite, 1000 inserts: rollback journal with full sync %.3fms, write-ahead log "
                "with a checkpoint after each commit %.3fms\n",
                median(append.plain), median(walAppend));
    return allPass ? 0 : 1;
}
