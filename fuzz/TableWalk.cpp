#include "TableWalk.h"

#include "organizer/AlbumTable.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace lumetra::fuzz {

namespace {

// More steps than any file of the fuzzer's sizes holds records: a walk this long goes round.
constexpr int kMostSteps = 200000;

const QString& scratchFile() {
    // A folder in memory where there is one: the fuzzer writes a file per input.
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                    ? QStringLiteral("/dev/shm/lumetra-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/lumetra-fuzz-XXXXXX"));
    static const QString file = folder.filePath(QStringLiteral("Favorites.cds"));
    return file;
}

void writeFile(const QString& path, const std::uint8_t* data, std::size_t size) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("scratch file");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror("scratch file");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void touchRecord(const Table& table) {
    for (int field = 0; field < table.schema().fields.size(); ++field) {
        const QVariant value = table.value(field);
        (void)value.toString();
    }
}

void walkOnce(Table& table) {
    (void)table.recordCount();
    int steps = 0;
    for (table.first(); !table.eof(); table.next()) {
        touchRecord(table);
        if (++steps > kMostSteps) {
            std::fprintf(stderr, "next() walk does not end (ordering \"%s\", filter \"%s\")\n",
                         qPrintable(table.ordering()), qPrintable(table.filter()));
            std::abort();
        }
    }
    steps = 0;
    for (table.last(); !table.bof(); table.prior()) {
        touchRecord(table);
        if (++steps > kMostSteps) {
            std::fprintf(stderr, "prior() walk does not end (ordering \"%s\", filter \"%s\")\n",
                         qPrintable(table.ordering()), qPrintable(table.filter()));
            std::abort();
        }
    }
    (void)table.locate(QStringLiteral("RecordType;Name"), {QStringLiteral("DA"), QStringLiteral("p1.jpg")});
}

} // namespace

void walkTableBytes(const std::uint8_t* data, std::size_t size) {
    const QString& path = scratchFile();
    writeFile(path, data, size);
    Table table(albumTableSchema());
    table.setFileName(path);
    try {
        table.open();
    } catch (const TableError&) {
        return; // refused: what a file that is not a table must get
    }
    // Insertion order, an indexed ordering the program walks, one without an index; no filter and
    // the album filter the program sets.
    static const QString orderings[] = {QString(), QStringLiteral("RecordType;LinkName;Path"),
                                        QStringLiteral("Priority;Comments")};
    static const QString filters[] = {QString(),
                                      QStringLiteral("[RecordType] = 'DA' AND [LinkName] = 'Summer'")};
    for (const QString& ordering : orderings) {
        for (const QString& filter : filters) {
            try {
                table.setOrdering(ordering);
                table.setFilter(filter);
                walkOnce(table);
            } catch (const TableError&) {
                // A damaged page met on the way: reported to the caller, the walk stops there.
            }
        }
    }
}

} // namespace lumetra::fuzz
