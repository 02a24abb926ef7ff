#include "FullDisk.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace lumetra;

namespace {

void addRecord(Table& table, int i) {
    table.append();
    table.setValue(QStringLiteral("RecordType"), QStringLiteral("DA"));
    table.setValue(QStringLiteral("Name"), QStringLiteral("p%1.jpg").arg(i));
    table.setValue(QStringLiteral("Path"), QStringLiteral("/photos/p%1.jpg").arg(i));
    table.setValue(QStringLiteral("Comments"), QString(200, QChar(u'a' + i % 26)));
    table.post();
}

// The Names of every record, in insertion order, read from file by a table of its own.
QStringList namesIn(const QString& file) {
    Table table(albumTableSchema());
    table.setFileName(file);
    table.open();
    QStringList names;
    for (table.first(); !table.eof(); table.next()) {
        names.append(table.value(QStringLiteral("Name")).toString());
    }
    return names;
}

QStringList expectedNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("p%1.jpg").arg(i));
    }
    return names;
}

QStringList folderEntries(const QString& folder) {
    QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    entries.removeAll(QStringLiteral(".filler"));
    return entries;
}

void plant(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("half a table");
}

// Lets the child run for a random moment after it has reported its first step, then kills it.
void killAfterAWhile(QProcess& child, int upToMs) {
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(20000));
    const int lifetime = static_cast<int>(QRandomGenerator::global()->bounded(upToMs));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < lifetime) {
        child.waitForReadyRead(5);
        child.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
}

} // namespace

class TableDurabilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A program killed at any moment loses no record whose post had returned, and leaves a file
    // that opens.
    void everyReturnedPostSurvivesAKill() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("Favorites.cds"));
        QSet<int> confirmed;
        auto* random = QRandomGenerator::global();

        for (int round = 0; round < 20; ++round) {
            QProcess child;
            child.start(QStringLiteral(POST_LOOP_PATH), {file});
            QVERIFY(child.waitForStarted());
            // The clock starts once the child has posted its first record (and so made the file).
            QVERIFY(child.waitForReadyRead(20000));
            QByteArray output = child.readAllStandardOutput();
            const int lifetime = 20 + static_cast<int>(random->bounded(180));
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < lifetime) {
                child.waitForReadyRead(5);
                output += child.readAllStandardOutput();
            }
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            output += child.readAllStandardOutput();

            // Only whole lines were printed after a post returned.
            const qsizetype lastLineEnd = output.lastIndexOf('\n');
            for (const QByteArray& line : output.left(lastLineEnd + 1).split('\n')) {
                if (!line.isEmpty()) {
                    confirmed.insert(line.toInt());
                }
            }

            Table table(albumTableSchema());
            table.setFileName(file);
            table.open();
            QSet<int> stored;
            for (table.first(); !table.eof(); table.next()) {
                stored.insert(table.value(0).toInt());
                const int i =
                    table.value(QStringLiteral("Name")).toString().mid(1).section(u'.', 0, 0).toInt();
                QCOMPARE(table.value(QStringLiteral("Path")).toString(),
                         QStringLiteral("/photos/p%1.jpg").arg(i));
            }
            for (int id : std::as_const(confirmed)) {
                QVERIFY2(stored.contains(id),
                         qPrintable(QStringLiteral("round %1 lost record %2").arg(round).arg(id)));
            }
            // A journal the kill left behind was played back and is gone.
            QCOMPARE(folderEntries(dir.path()), QStringList{"Favorites.cds"});
        }
        QVERIFY2(confirmed.size() > 20, "the child posted too few records to mean anything");
    }

    // A save or a new empty table killed half-way leaves the file it was replacing whole, and what it
    // left beside it (its temporary file; the ".partial" copies and journals of older versions) is
    // gone once the table is next opened.
    void aSaveKilledHalfWayIsCleanedAtTheNextOpen() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("Favorites.cds"));
        const QString copy = dir.filePath(QStringLiteral("Copy.cds"));
        const QString fresh = copy + QStringLiteral(".new");
        constexpr int kRecords = 400;
        {
            Table table(albumTableSchema());
            table.setFileName(source);
            table.createEmpty();
            for (int i = 0; i < kRecords; ++i) {
                addRecord(table, i);
            }
        }
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            child.start(QStringLiteral(POST_LOOP_PATH), {QStringLiteral("--save"), source, copy});
            killAfterAWhile(child, 150);
            if (round == 0) {
                for (const QString& leftover :
                     QStringList{copy + QStringLiteral(".partial"), copy + QStringLiteral(".partial-journal"),
                                 fresh + QStringLiteral(".partial"),
                                 dir.filePath(QStringLiteral(".Copy.cds.aB3xYz"))}) {
                    plant(leftover);
                }
            }
            QCOMPARE(namesIn(copy), expectedNames(kRecords));
            QCOMPARE(namesIn(fresh), QStringList());
            QCOMPARE(folderEntries(dir.path()), (QStringList{"Copy.cds", "Copy.cds.new", "Favorites.cds"}));
        }
    }

    // Right after a post returns, with the table still open, the table file alone is a whole table:
    // a plain copy of its bytes (no journal, no log beside it) holds every record posted so far.
    void aCopyOfTheFileAloneHoldsEveryPostedRecord() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString file = dir.filePath(QStringLiteral("Favorites.cds"));
        Table table(albumTableSchema());
        table.setFileName(file);
        table.createEmpty();
        for (int i = 0; i < 25; ++i) {
            addRecord(table, i);
            const QString copy = elsewhere.filePath(QStringLiteral("copy%1.cds").arg(i));
            QVERIFY(QFile::copy(file, copy));
            QCOMPARE(namesIn(copy), expectedNames(i + 1));
        }
        QVERIFY(table.isOpen());
        QCOMPARE(folderEntries(dir.path()), QStringList{"Favorites.cds"});
    }

    // With no byte free, a table still opens and reads; a post fails with the system's reason and
    // leaves the file as it was, readable by the next start on the same full disk.
    void aFullDiskStillReads() {
        test::FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("mounting a small file system needs root");
        }
        const QString file = disk.filePath(QStringLiteral("Favorites.cds"));
        {
            Table table(albumTableSchema());
            table.setFileName(file);
            table.createEmpty();
            for (int i = 0; i < 200; ++i) {
                addRecord(table, i);
            }
        }
        QVERIFY(disk.leaveFree(0));
        Table table(albumTableSchema());
        table.setFileName(file);
        table.open();
        table.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
        QCOMPARE(table.recordCount(), 200);
        bool refused = false;
        try {
            for (int i = 200; i < 400; ++i) { // one record may still fit in a free corner of a page
                addRecord(table, i);
            }
        } catch (const TableError& error) {
            refused = true;
            QVERIFY2(error.message().contains(QStringLiteral("full")), qPrintable(error.message()));
        }
        QVERIFY(refused);
        table.cancel();
        table.close();
        const QStringList names = namesIn(file);
        QVERIFY(names.size() >= 200);
        QCOMPARE(names.mid(0, 200), expectedNames(200));
        QCOMPARE(folderEntries(disk.path()), QStringList{"Favorites.cds"});

        // A new table cannot be written, and says why; nothing is left behind.
        Table fresh(albumTableSchema());
        fresh.setFileName(disk.filePath(QStringLiteral("Groups.cds")));
        try {
            fresh.createEmpty();
            QFAIL("a table was made on a full disk");
        } catch (const TableError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("No space left on device")),
                     qPrintable(error.message()));
        }
        QCOMPARE(folderEntries(disk.path()), QStringList{"Favorites.cds"});
    }

    // A table on a read-only file system opens and reads in every ordering; a post is refused.
    void aReadOnlyFileSystemStillReads() {
        test::FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("mounting a small file system needs root");
        }
        const QString file = disk.filePath(QStringLiteral("Favorites.cds"));
        {
            Table table(albumTableSchema());
            table.setFileName(file);
            table.createEmpty();
            for (int i = 0; i < 50; ++i) {
                addRecord(table, i);
            }
        }
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), disk.path()}),
                 0);
        QCOMPARE(namesIn(file), expectedNames(50));
        Table table(albumTableSchema());
        table.setFileName(file);
        table.open();
        table.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
        table.last();
        QCOMPARE(table.value(QStringLiteral("Path")).toString(), QStringLiteral("/photos/p9.jpg"));
        QVERIFY_THROWS_EXCEPTION(TableError, addRecord(table, 50));
        table.cancel();
        QCOMPARE(table.recordCount(), 50);
    }
};

QTEST_GUILESS_MAIN(TableDurabilityTest)
#include "tst_table_durability.moc"
