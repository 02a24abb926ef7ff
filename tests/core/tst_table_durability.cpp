#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace lumetra;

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
        }
        QVERIFY2(confirmed.size() > 20, "the child posted too few records to mean anything");
    }
};

QTEST_GUILESS_MAIN(TableDurabilityTest)
#include "tst_table_durability.moc"
