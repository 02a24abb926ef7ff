// The Organize tab on a photo album of 10 000 entries, each pointing at a real JPEG file (small ones, made
// once under /tmp: the aim is the window's path, not the decoder). Run under an X server (bench/run
// organizer starts Xvfb).
//
// Figures (medians, each beside a reference timed in the same run):
//   tree   the real window rebuilding its album trees (BuildAlbumTrees, as after every Save or Add) to the
//          organizer tree's next paint, beside a plain SQLite walk of the table in the same order plus a
//          bare QTreeWidget of the same shape (same texts, one shared icon) filled and painted;
//   start  launching the program on a data folder whose current album is that album, to the window's
//          first paint, beside launching it on an empty data folder;
//   stall  the longest gap of a timer ticking every 2 ms while the Organize tab is opened and every entry
//          picture arrives (empty thumbnail cache), beside the same timer on the idle window.
#include "AlbumFixture.h"
#include "BenchSupport.h"
#include "BenchWidgets.h"
#include "app/AppPaths.h"
#include "app/MainTab.h"
#include "app/MainWindow.h"
#include "organizer/AlbumTable.h"
#include "organizer/EntryPictures.h"
#include "store/Table.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kEntries = 10000;
constexpr double kTreeBar = 3.0;
constexpr double kStartBar = 2.0;
constexpr double kStallBarMs = 50.0;
const QString kAlbum = QStringLiteral("Holiday 2026");

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// 10 000 small photos, each of its own colours, made once and kept between runs.
QStringList pictures() {
    const QString folder = QStringLiteral("/tmp/lumetra-bench-organizer/pictures-v1");
    QStringList paths;
    for (int i = 0; i < kEntries; ++i) {
        paths.append(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QChar(u'0')));
    }
    if (QFileInfo::exists(folder + QStringLiteral("/complete"))) {
        return paths;
    }
    std::printf("making %d photos under %s (once)...\n", kEntries, qPrintable(folder));
    std::fflush(stdout);
    QDir().mkpath(folder);
    for (int i = 0; i < kEntries; ++i) {
        QImage photo(i % 3 ? 96 : 64, i % 3 ? 64 : 96, QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QColor::fromHsv(i * 37 % 360, 160, 200));
        painter.fillRect(8, 8, 30, 20, QColor::fromHsv(i * 91 % 360, 220, 120));
        painter.end();
        if (!photo.save(paths[i], "JPEG", 85)) {
            fail("cannot write the photos");
        }
    }
    QFile marker(folder + QStringLiteral("/complete"));
    if (!marker.open(QIODevice::WriteOnly)) {
        fail("cannot write the photos");
    }
    return paths;
}

void makeAlbumFolder(const QString& dataDir, const QStringList& photos) {
    writeAlbumTable(dataDir, kAlbum, photos);
}

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir()) {
            copyFolder(entry.filePath(), target);
        } else if (!QFile::copy(entry.filePath(), target)) {
            fail("cannot copy the data folder");
        }
    }
}

void waitForPaint(PaintCounter& counter, int before) {
    QElapsedTimer clock;
    clock.start();
    while (counter.paints == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (clock.elapsed() > 60000) {
            fail("no paint came");
        }
    }
}

void runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (clock.elapsed() > timeoutMs) {
            fail("timed out");
        }
    }
}

// The longest time between two ticks of a 2 ms timer while work runs in the event loop.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        connect(&timer_, &QTimer::timeout, this, [this] {
            longest_ = std::max(longest_, msSince(clock_));
            clock_.restart();
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

AppPaths pathsFor(const QString& dataDir) {
    AppPaths paths;
    paths.rootPath = dataDir;
    paths.macAppPath = QStringLiteral(DATA_DIR);
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
    return paths;
}

// ----- the plain side of the tree figure -----

QList<QStringList> plainWalk(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        fail("cannot open the album table");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT ID, RecordType, Name, Description, Path, LinkName, Priority, Type, "
            "SearchWord, Comments, LastUpdated FROM records ORDER BY RecordType, LinkName, Path",
            -1, &statement, nullptr) != SQLITE_OK) {
        fail("cannot walk the album table");
    }
    QList<QStringList> rows;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                         sqlite3_column_bytes(statement, c)));
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void plainTree(QTreeWidget& tree, const QList<QStringList>& rows, const QIcon& icon) {
    tree.clear();
    QTreeWidgetItem* top = nullptr;
    for (const QStringList& row : rows) {
        const QString label =
            QStringLiteral("   ") + row[2] + QStringLiteral(" - ") + row[3] + QStringLiteral(" - ") + row[4];
        if (!row[1].startsWith(u'D')) {
            top = new QTreeWidgetItem({label});
            top->setIcon(0, icon);
            tree.addTopLevelItem(top);
            continue;
        }
        auto* item = new QTreeWidgetItem(top, {label});
        item->setIcon(0, icon);
    }
    tree.expandAll();
}

// ----- the start figure: one launch of the program, to its first paint -----

int child(int argc, char* argv[], const QString& dataDir) {
    QDir().mkpath(dataDir);
    QDir::setCurrent(dataDir);
    QApplication app(argc, argv);
    FirstPaint watcher;
    MainWindow window(AppPaths::fromWorkingDirectory());
    window.installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}

double launchMs(const QString& self, const QString& dataDir) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(self, {QStringLiteral("--child"), dataDir});
    if (!process.waitForStarted() || !process.waitForReadyRead(60000)) {
        fail("the child did not report");
    }
    const double elapsed = msSince(clock);
    process.waitForFinished(60000);
    return elapsed;
}

void result(const char* figure, double value, double reference, double ratioBar) {
    printRatioResult("organizer", figure, value, reference, ratioBar);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir work;
    // The thumbnail cache of every window of this run, the driver's and the children's.
    const QString cacheHome = work.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    const QString self = QString::fromLocal8Bit(argv[0]);
    const QStringList photos = pictures();
    const QString albumTemplate = work.filePath(QStringLiteral("album"));
    makeAlbumFolder(albumTemplate, photos);
    bool pass = true;
    // BENCH_ONLY=start|stall|tree runs one figure (for profiling).
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto runs = [&only](const char* figure) { return only.isEmpty() || only == figure; };

    // ----- start: a returning user whose album is that one, beside a first start -----
    if (runs("start")) {
        const QString returning = work.filePath(QStringLiteral("returning"));
        copyFolder(albumTemplate, returning);
        launchMs(self, returning); // the first start makes the other tables; the timed ones are returns
        std::vector<double> album;
        std::vector<double> empty;
        for (int round = 0; round < rounds; ++round) {
            album.push_back(launchMs(self, returning));
            QTemporaryDir fresh;
            empty.push_back(launchMs(self, fresh.filePath(QStringLiteral("d"))));
        }
        result("start_with_album_to_painted_window", median(album), median(empty), kStartBar);
        pass = pass && median(album) <= kStartBar * median(empty);
    }

    QApplication app(argc, argv);

    // ----- stall: the Organize tab opened, every picture arriving from an empty cache -----
    if (runs("stall")) {
        std::vector<double> busy;
        std::vector<double> idle;
        std::vector<double> arrival;
        for (int round = 0; round < std::max(1, rounds / 2); ++round) {
            QDir(cacheHome).removeRecursively();
            QTemporaryDir data;
            copyFolder(albumTemplate, data.path());
            MainWindow window(pathsFor(data.path()));
            window.show();
            auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
            auto* pictures = window.findChild<EntryPictures*>();
            PaintCounter painted(tree->viewport());
            runUntil([&] { return window.isVisible(); }, 10000);
            QCoreApplication::processEvents();
            if (!pictures) {
                fail("no entry pictures");
            }
            StallMeter meter;
            QElapsedTimer clock;
            meter.start();
            clock.start();
            QTimer::singleShot(0, &window, [&window] { window.setActiveTab(MainTab::Organize); });
            runUntil([&] { return painted.paints > 0 && pictures->waiting() == 0; }, 600000);
            const double took = msSince(clock);
            busy.push_back(meter.stop());
            arrival.push_back(took);
            // The same timer on the same window, idle, for as long.
            meter.start();
            QElapsedTimer quiet;
            quiet.start();
            runUntil([&] { return msSince(quiet) >= took; }, 600000);
            idle.push_back(meter.stop());
        }
        const double value = median(busy);
        std::printf("(every picture of the tree and the strip arrived in %.0f ms)\n", median(arrival));
        std::printf("RESULT organizer.longest_stall_while_pictures_arrive value=%.1fms reference=%.1fms "
                    "ratio=%.2f bar=%.0fms %s\n",
                    value, median(idle), value / median(idle), kStallBarMs,
                    value <= kStallBarMs ? "PASS" : "FAIL");
        std::fflush(stdout);
        pass = pass && value <= kStallBarMs;
    }

    // ----- tree: rebuilding both album trees to the next paint -----
    if (runs("tree")) {
        QTemporaryDir data;
        copyFolder(albumTemplate, data.path());
        MainWindow window(pathsFor(data.path()));
        window.show();
        window.setActiveTab(MainTab::Organize);
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        auto* pictures = window.findChild<EntryPictures*>();
        PaintCounter painted(tree->viewport());
        runUntil([&] { return painted.paints > 0 && pictures->waiting() == 0; }, 600000);

        QTreeWidget bare;
        bare.setHeaderHidden(true);
        bare.resize(tree->size());
        bare.move(window.geometry().topRight());
        bare.show();
        PaintCounter barePainted(bare.viewport());
        runUntil([&] { return barePainted.paints > 0; }, 10000);
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        const QString file = data.filePath(QStringLiteral("Favorites/Favorites.cds"));

        std::vector<double> real;
        std::vector<double> plain;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            int before = painted.paints;
            clock.start();
            window.BuildAlbumTrees();
            waitForPaint(painted, before);
            real.push_back(msSince(clock));
            if (tree->topLevelItemCount() != 1 || tree->topLevelItem(0)->childCount() != kEntries) {
                fail("the organizer tree is not the album");
            }

            before = barePainted.paints;
            clock.start();
            plainTree(bare, plainWalk(file), icon);
            waitForPaint(barePainted, before);
            plain.push_back(msSince(clock));
        }
        result("tree_built_and_painted", median(real), median(plain), kTreeBar);
        pass = pass && median(real) <= kTreeBar * median(plain);
    }
    return pass ? 0 : 1;
}
