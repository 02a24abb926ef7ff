// Writes small, real album tables into a folder: the fuzzer's starting inputs.
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace lumetra;

namespace {

void addEntry(Table& table, const QString& type, const QString& name, const QString& link, int i) {
    table.append();
    table.setValue(QStringLiteral("RecordType"), type);
    table.setValue(QStringLiteral("Name"), name);
    table.setValue(QStringLiteral("Path"), QStringLiteral("/photos/%1/%2").arg(link, name));
    table.setValue(QStringLiteral("LinkName"), link);
    if (i % 3 == 0) {
        table.setValue(QStringLiteral("Priority"), QStringLiteral("06-  Better than Average"));
    }
    if (i % 4 == 1) {
        // Long enough, now and then, to spill onto overflow pages.
        table.setValue(QStringLiteral("Comments"), QString(i % 8 == 1 ? 3000 : 40, QChar(u'a' + i % 26)));
    }
    table.post();
}

void write(const QString& folder, const char* name, int entries, int deletions) {
    Table table(albumTableSchema());
    table.setFileName(folder + u'/' + QLatin1String(name));
    table.createEmpty();
    const QString albums[] = {QStringLiteral("Summer"), QStringLiteral("Été 2026"),
                              QStringLiteral("O'Brien")};
    for (const QString& album : albums) {
        if (entries > 0) {
            addEntry(table, QStringLiteral(" A"), album, album, 0);
        }
    }
    for (int i = 0; i < entries; ++i) {
        addEntry(table, i % 5 == 4 ? QStringLiteral("DV") : QStringLiteral("DA"),
                 QStringLiteral("p%1.jpg").arg(i), albums[i % 3], i);
    }
    // Deleted records leave free pages and gaps in the IDs.
    table.first();
    for (int i = 0; i < deletions && !table.eof(); ++i) {
        table.remove();
        table.next();
    }
    table.close();
    // Small pages make small files: the fuzzer runs faster, and its changes more often meet the
    // structure (page headers, cell pointers) than the text of a record.
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(table.fileName()).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", name, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_table_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    write(folder, "empty.cds", 0, 0);
    write(folder, "three.cds", 3, 0);
    write(folder, "twenty.cds", 20, 3);
    write(folder, "sixty.cds", 60, 10);
    return 0;
}
