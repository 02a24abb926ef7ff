// The batch engine on real files: plans, conflicts, byte copies, moves across file systems, swaps,
// full disks and cancelling. Nothing may be lost and no temporary file may stay behind.
#include "batch/BatchPlan.h"
#include "batch/BatchRunner.h"
#include "batch/BatchSummary.h"
#include "batch/BatchTransfer.h"
#include "batch/ContactSheet.h"
#include "files/SafeFile.h"

#include "FullDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <utime.h>

using namespace lumetra;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray randomBytes(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every file in the folder, hidden ones included: temporary files start with a dot.
QStringList filesIn(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeAll(QStringLiteral(".filler"));
    return files;
}

struct RunOutcome {
    QList<ItemResult> results;
    bool cancelled = false;
};

// Runs a transfer to its end; onStart may cancel once the first file has started.
RunOutcome run(BatchTransfer& transfer, BatchRunner& runner, std::function<void()> onStart = {}) {
    RunOutcome outcome;
    bool ended = false;
    QObject::connect(&runner, &BatchRunner::finished, &runner,
                     [&](const QList<ItemResult>& results, bool cancelled) {
                         outcome = {results, cancelled};
                         ended = true;
                     });
    if (onStart) {
        QObject::connect(&runner, &BatchRunner::itemStarted, &runner, [&](int, int started, int) {
            if (started == 1) {
                onStart();
            }
        });
    }
    runner.start(
        transfer.count(), transfer.threads(), [&](int index) { return transfer.runItem(index, runner); },
        [&](QList<ItemResult>& results) { transfer.finish(results); });
    if (!QTest::qWaitFor([&] { return ended; }, 120000)) {
        qFatal("batch run did not end");
    }
    runner.disconnect();
    return outcome;
}

QList<ItemResult::State> states(const RunOutcome& outcome) {
    QList<ItemResult::State> list;
    for (const ItemResult& result : outcome.results) {
        list.append(result.state);
    }
    return list;
}

QImage filled(QRgb colour, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The adjuster the runs below use when they re-encode: no change at all.
QImage unchanged(const QImage& picture, const std::function<void()>& check) {
    check();
    return picture;
}

} // namespace

class BatchEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainCopiesAreByteIdentical() {
        QTemporaryDir from;
        QTemporaryDir to;
        QStringList sources;
        for (int i = 0; i < 3; ++i) {
            // Not even pictures: a copy without adjustments never decodes.
            sources.append(from.filePath(QStringLiteral("IMG_%1.jpg").arg(i)));
            writeBytes(sources.last(), randomBytes(300000 + i, i));
        }
        BatchTransfer transfer(BatchPlan::copyOrMove(BatchOperation::Copy, sources, to.path()), {});
        BatchRunner runner;
        const RunOutcome outcome = run(transfer, runner);
        QCOMPARE(states(outcome), QList<ItemResult::State>(3, ItemResult::State::Done));
        for (const QString& source : sources) {
            QCOMPARE(readAll(to.filePath(QFileInfo(source).fileName())), readAll(source));
        }
        QCOMPARE(filesIn(to.path()).size(), 3);
        QCOMPARE(filesIn(from.path()).size(), 3);
    }

    void targetThatIsItsSourceIsSkipped() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        writeBytes(path, "picture");
        for (BatchOperation operation : {BatchOperation::Copy, BatchOperation::Move}) {
            BatchTransfer transfer(
                BatchPlan::copyOrMove(operation, {path}, dir.path() + QStringLiteral("/./")), {});
            BatchRunner runner;
            const RunOutcome outcome = run(transfer, runner);
            QCOMPARE(states(outcome), QList<ItemResult::State>{ItemResult::State::Skipped});
            QCOMPARE(readAll(path), QByteArray("picture"));
            QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("a.jpg")});
            QVERIFY(batchSummary(QStringLiteral("moved"), {path}, outcome.results, false)
                        .contains(QStringLiteral("a.jpg skipped: it would be written over itself")));
        }
    }

    void existingTargets_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("replace") << int(ConflictChoice::Replace) << QByteArray("new") << QByteArray();
        QTest::newRow("skip") << int(ConflictChoice::Skip) << QByteArray("old") << QByteArray();
        QTest::newRow("keep both") << int(ConflictChoice::KeepBoth) << QByteArray("old") << QByteArray("new");
    }
    void existingTargets() {
        QFETCH(int, choice);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, kept);
        QTemporaryDir from;
        QTemporaryDir to;
        writeBytes(from.filePath(QStringLiteral("a.jpg")), "new");
        writeBytes(to.filePath(QStringLiteral("a.jpg")), "old");
        BatchPlan plan =
            BatchPlan::copyOrMove(BatchOperation::Move, {from.filePath(QStringLiteral("a.jpg"))}, to.path());
        QCOMPARE(plan.conflicts(), QList<int>{0});
        QVERIFY(plan.conflictQuestion().contains(to.filePath(QStringLiteral("a.jpg"))));
        plan.settle(static_cast<ConflictChoice>(choice));
        QVERIFY(plan.conflicts().isEmpty());
        BatchTransfer transfer(plan, {});
        BatchRunner runner;
        run(transfer, runner);
        QCOMPARE(readAll(to.filePath(QStringLiteral("a.jpg"))), target);
        QCOMPARE(readAll(to.filePath(QStringLiteral("a (2).jpg"))), kept);
        // A skipped file stays where it was; a moved one has gone.
        QCOMPARE(QFile::exists(from.filePath(QStringLiteral("a.jpg"))), choice == int(ConflictChoice::Skip));
    }

    void sameNameFromTwoFoldersKeepsBoth() {
        QTemporaryDir one;
        QTemporaryDir two;
        QTemporaryDir to;
        writeBytes(one.filePath(QStringLiteral("a.jpg")), "one");
        writeBytes(two.filePath(QStringLiteral("a.jpg")), "two");
        BatchPlan plan = BatchPlan::copyOrMove(
            BatchOperation::Move,
            {one.filePath(QStringLiteral("a.jpg")), two.filePath(QStringLiteral("a.jpg"))}, to.path());
        QCOMPARE(plan.conflicts(), QList<int>{1});
        // Even "replace" never lets one file of the run overwrite another.
        plan.settle(ConflictChoice::Replace);
        BatchTransfer transfer(plan, {});
        BatchRunner runner;
        run(transfer, runner);
        QCOMPARE(readAll(to.filePath(QStringLiteral("a.jpg"))), QByteArray("one"));
        QCOMPARE(readAll(to.filePath(QStringLiteral("a (2).jpg"))), QByteArray("two"));
        QVERIFY(filesIn(one.path()).isEmpty());
        QVERIFY(filesIn(two.path()).isEmpty());
    }

    void renameSwapsNames_data() {
        QTest::addColumn<bool>("reencode");
        QTest::newRow("bytes") << false;
        QTest::newRow("re-encoded") << true;
    }
    void renameSwapsNames() {
        QFETCH(bool, reencode);
        QTemporaryDir dir;
        const QString trip1 = dir.filePath(QStringLiteral("Trip1.png"));
        const QString trip2 = dir.filePath(QStringLiteral("Trip2.png"));
        QVERIFY(filled(0xFFFF0000).save(trip1));
        QVERIFY(filled(0xFF0000FF).save(trip2));
        const QByteArray bytes1 = readAll(trip1);
        const QByteArray bytes2 = readAll(trip2);
        // Listed the other way round: Trip2 becomes Trip1 and Trip1 becomes Trip2.
        BatchPlan plan = BatchPlan::rename({trip2, trip1}, dir.path(), QStringLiteral("Trip"));
        QVERIFY(plan.conflicts().isEmpty());
        QVERIFY(plan.items[0].staged && plan.items[1].staged);
        BatchTransfer transfer(plan, reencode ? PictureAdjuster(unchanged) : PictureAdjuster());
        BatchRunner runner;
        const RunOutcome outcome = run(transfer, runner);
        QCOMPARE(states(outcome), QList<ItemResult::State>(2, ItemResult::State::Done));
        QCOMPARE(filesIn(dir.path()),
                 (QStringList{QStringLiteral("Trip1.png"), QStringLiteral("Trip2.png")}));
        QCOMPARE(QImage(trip1).pixel(3, 3), 0xFF0000FFu);
        QCOMPARE(QImage(trip2).pixel(3, 3), 0xFFFF0000u);
        if (!reencode) {
            QCOMPARE(readAll(trip1), bytes2);
            QCOMPARE(readAll(trip2), bytes1);
        }
    }

    void renameTakesTheExtensionFromTheFileName() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("my.photos")));
        const QString noExtension = dir.filePath(QStringLiteral("my.photos/IMG"));
        const QString png = dir.filePath(QStringLiteral("my.photos/b.PNG"));
        writeBytes(noExtension, "x");
        writeBytes(png, "y");
        const BatchPlan plan = BatchPlan::rename({noExtension, png}, dir.path(), QStringLiteral("Trip"));
        QCOMPARE(QFileInfo(plan.items[0].target).fileName(), QStringLiteral("Trip1"));
        QCOMPARE(QFileInfo(plan.items[1].target).fileName(), QStringLiteral("Trip2.PNG"));
    }

    void moveAcrossFileSystemsKeepsBytesTimeAndMode() {
        test::FullDisk other(4096);
        if (!other.isMounted()) {
            QSKIP("mounting a second file system needs root");
        }
        QTemporaryDir from;
        const QString source = from.filePath(QStringLiteral("old.jpg"));
        const QByteArray bytes = randomBytes(200000, 5);
        writeBytes(source, bytes);
        QVERIFY(::chmod(QFile::encodeName(source).constData(), 0600) == 0);
        const struct utimbuf times { 1000000000, 1234567890 };
        QVERIFY(::utime(QFile::encodeName(source).constData(), &times) == 0);
        BatchTransfer transfer(BatchPlan::copyOrMove(BatchOperation::Move, {source}, other.path()), {});
        BatchRunner runner;
        const RunOutcome outcome = run(transfer, runner);
        QCOMPARE(states(outcome), QList<ItemResult::State>{ItemResult::State::Done});
        const QString target = other.filePath(QStringLiteral("old.jpg"));
        QCOMPARE(readAll(target), bytes);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(target).constData(), &info) == 0);
        QCOMPARE(static_cast<qint64>(info.st_mtime), qint64(1234567890));
        QCOMPARE(info.st_mode & 07777, 0600u);
        QVERIFY(!QFile::exists(source));
        QCOMPARE(filesIn(other.path()), QStringList{QStringLiteral("old.jpg")});
    }

    void fullDiskLosesNothing_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("reencode");
        QTest::newRow("copy") << int(BatchOperation::Copy) << false;
        QTest::newRow("move") << int(BatchOperation::Move) << false;
        QTest::newRow("move re-encoded") << int(BatchOperation::Move) << true;
    }
    void fullDiskLosesNothing() {
        QFETCH(int, operation);
        QFETCH(bool, reencode);
        test::FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("a full disk needs root to mount");
        }
        QTemporaryDir from;
        QStringList sources;
        QList<QByteArray> contents;
        for (int i = 0; i < 3; ++i) {
            sources.append(from.filePath(QStringLiteral("n%1.bmp").arg(i)));
            // Bitmaps of noise: as large re-encoded as copied.
            QImage picture(300, 300, QImage::Format_RGB32);
            QRandomGenerator random(i);
            for (int y = 0; y < picture.height(); ++y) {
                random.fillRange(reinterpret_cast<quint32*>(picture.scanLine(y)), picture.width());
            }
            QVERIFY(picture.save(sources.last()));
            contents.append(readAll(sources.last()));
        }
        QVERIFY(disk.leaveFree(contents[0].size() + contents[0].size() / 2));
        BatchTransfer transfer(
            BatchPlan::copyOrMove(static_cast<BatchOperation>(operation), sources, disk.path()),
            reencode ? PictureAdjuster(unchanged) : PictureAdjuster());
        BatchRunner runner;
        const RunOutcome outcome = run(transfer, runner);
        // Pictures are written on every core at once, so which file the disk runs out on varies;
        // what must hold is the same for each file.
        int done = 0;
        bool noSpace = false;
        for (int i = 0; i < 3; ++i) {
            const QString target = disk.filePath(QFileInfo(sources[i]).fileName());
            if (outcome.results[i].state == ItemResult::State::Done) {
                ++done;
                QCOMPARE(QImage(target).size(), QSize(300, 300));
                QCOMPARE(QFile::exists(sources[i]), operation == int(BatchOperation::Copy));
            } else {
                QCOMPARE(outcome.results[i].state, ItemResult::State::Failed);
                noSpace = noSpace || outcome.results[i].reason.contains(QStringLiteral("No space left"));
                QVERIFY(!QFile::exists(target));
                QCOMPARE(readAll(sources[i]), contents[i]);
            }
        }
        QVERIFY(noSpace);
        QVERIFY(done < 3);
        for (const QString& name : filesIn(disk.path())) {
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        }
        if (!reencode) {
            // One file at a time: the first fits, the rest are named in the summary.
            QCOMPARE(done, 1);
            const QString summary = batchSummary(QStringLiteral("moved"), sources, outcome.results, false);
            QVERIFY2(summary.startsWith(QStringLiteral("1 moved, 2 failed:\nn1.bmp failed: ")),
                     qPrintable(summary));
        }
    }

    void cancelStopsAndLeavesNoTemporaryFile() {
        QTemporaryDir from;
        QTemporaryDir to;
        QStringList sources;
        for (int i = 0; i < 6; ++i) {
            sources.append(from.filePath(QStringLiteral("p%1.png").arg(i)));
            QVERIFY(filled(0xFF112233).save(sources.last()));
        }
        // The adjuster stands for a long filter: every picture's runs until the run is cancelled, so
        // the first one started (on whichever core) cannot finish.
        PictureAdjuster slow = [&](const QImage& picture, const std::function<void()>& check) {
            for (;;) {
                check();
                QThread::msleep(1);
            }
            return picture;
        };
        BatchTransfer transfer(BatchPlan::copyOrMove(BatchOperation::Move, sources, to.path()), slow);
        BatchRunner runner;
        const RunOutcome outcome = run(transfer, runner, [&] { runner.cancel(); });
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.results[0].state, ItemResult::State::Unreached);
        // Files another core finished before the cancel are complete; every other source is in place.
        for (int i = 0; i < sources.size(); ++i) {
            const bool done = outcome.results[i].state == ItemResult::State::Done;
            QCOMPARE(QFile::exists(sources[i]), !done);
            QCOMPARE(QFile::exists(to.filePath(QFileInfo(sources[i]).fileName())), done);
        }
        for (const QString& name : filesIn(to.path())) {
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        }
    }

    void sheetRowsAndSizes() {
        // Sizes: large (quarter), middle (as is), small (four times), and one too wide.
        QCOMPARE(ContactSheet::drawnSize(QSize(800, 600)), QSize(200, 150));
        QCOMPARE(ContactSheet::drawnSize(QSize(200, 100)), QSize(200, 100));
        QCOMPARE(ContactSheet::drawnSize(QSize(100, 50)), QSize(400, 200));
        QCOMPARE(ContactSheet::drawnSize(QSize(4000, 3000)), QSize(840, 630));
        // Five 200-wide pictures: the fifth starts a new row instead of crossing the edge at x 850.
        const QList<QRect> places =
            ContactSheet::layOut(QList<QSize>(5, QSize(800, 400)) + QList<QSize>{QSize(800, 800)});
        QCOMPARE(places[0], QRect(10, 10, 200, 100));
        QCOMPARE(places[3], QRect(640, 10, 200, 100));
        QCOMPARE(places[4], QRect(10, 130, 200, 100));
        QCOMPARE(places[5], QRect(220, 130, 200, 200));
        // A row is as tall as its tallest picture; what does not fit below is left off.
        const QList<QRect> tall =
            ContactSheet::layOut({QSize(800, 2000), QSize(300, 300), QSize(3360, 1600)});
        QCOMPARE(tall[1], QRect(220, 10, 300, 300));
        QVERIFY(tall[2].isEmpty());
    }
};

QTEST_GUILESS_MAIN(BatchEngineTest)
#include "tst_batchengine.moc"
