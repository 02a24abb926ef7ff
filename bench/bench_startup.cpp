// Start-up time: from launching the program to its main window shown and painted. Run under an X server
// (bench/run startup starts Xvfb).
//
// Figures (medians of starts interleaved in the same run):
//   first_start      an empty data folder, beside a bare Qt window started the same way;
//   returning_user   a data folder whose last picture is a 4000 x 3000 JPEG and whose album holds 1 000
//                    photos, beside the first start.
// The driver starts itself again as a child for every sample, so each figure includes loading the
// program and its libraries; the child reports when the window's first paint is done.
#include "AlbumFixture.h"
#include "BenchSupport.h"
#include "BenchWidgets.h"
#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/OptionsTable.h"
#include "app/ProgramStart.h"
#include "store/Table.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kFirstStartBar = 1.5;    // x the bare window
constexpr double kReturningUserBar = 2.0; // x the first start
constexpr int kAlbumPhotos = 1000;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// A JPEG of 4000 x 3000 with the grain of a photo (the decoder's work depends on it), and 1 000 smaller
// photos; made once and kept between runs.
struct Photos {
    QString last;
    QStringList album;
};

Photos photos() {
    const QString folder = QStringLiteral("/tmp/lumetra-bench-startup/photos-v1");
    Photos made{folder + QStringLiteral("/last.jpg"), {}};
    for (int i = 0; i < kAlbumPhotos; ++i) {
        made.album.append(folder + QStringLiteral("/DSC_%1.jpg").arg(i, 4, 10, QChar(u'0')));
    }
    if (QFileInfo::exists(folder + QStringLiteral("/complete"))) {
        return made;
    }
    std::printf("making the photos under %s (once)...\n", qPrintable(folder));
    std::fflush(stdout);
    QDir().mkpath(folder);
    QRandomGenerator random(7);
    const auto photo = [&random](int width, int height, int seed) {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromHsv(seed * 29 % 360, 120, 230));
        sky.setColorAt(1, QColor::fromHsv(seed * 53 % 360, 180, 90));
        painter.fillRect(image.rect(), sky);
        for (int i = 0; i < 60; ++i) {
            painter.fillRect(random.bounded(width), random.bounded(height), random.bounded(width / 4 + 1),
                             random.bounded(height / 4 + 1),
                             QColor::fromRgb(random.generate() | 0xff000000u));
        }
        painter.end();
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int grain = static_cast<int>(random.bounded(24)) - 12;
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                               std::clamp(qBlue(p) + grain, 0, 255));
            }
        }
        return image;
    };
    if (!photo(4000, 3000, 1).save(made.last, "JPEG", 90)) {
        fail("cannot write the photos");
    }
    for (int i = 0; i < kAlbumPhotos; ++i) {
        if (!photo(640, 480, i).save(made.album[i], "JPEG", 85)) {
            fail("cannot write the photos");
        }
    }
    QFile marker(folder + QStringLiteral("/complete"));
    if (!marker.open(QIODevice::WriteOnly)) {
        fail("cannot write the photos");
    }
    return made;
}

int child(int argc, char* argv[], bool lumetra, const QString& dataDir) {
    if (lumetra) {
        QDir().mkpath(dataDir);
        QDir::setCurrent(dataDir);
    }
    QApplication app(argc, argv);
    FirstPaint watcher;
    if (lumetra) {
        // The program's own run, as main() starts it.
        return lumetra::runProgram(
            lumetra::AppPaths::fromWorkingDirectory(),
            [&watcher](lumetra::MainWindow& window) { window.installEventFilter(&watcher); });
    }
    QWidget window;
    window.resize(969, 628);
    window.installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}

double launchMs(const QString& self, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(self, arguments);
    if (!process.waitForStarted() || !process.waitForReadyRead(60000)) {
        fail("the child did not report");
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(60000);
    return elapsed;
}

// A data folder as a returning user leaves it: every table there, the album, the last picture.
QString returningUser(const QString& self, const QString& dataDir, const Photos& made) {
    writeAlbumTable(dataDir, QStringLiteral("Summer"), made.album);
    // The first start makes the other tables, the second fills the options with their defaults.
    for (int i = 0; i < 2; ++i) {
        launchMs(self, {QStringLiteral("--child"), QStringLiteral("lumetra"), dataDir});
    }
    lumetra::Table options(lumetra::optionsTableSchema());
    options.setFileName(dataDir + QStringLiteral("/Options.cds"));
    options.open();
    options.first();
    if (options.isEmpty()) {
        fail("no options were written");
    }
    options.edit();
    options.setValue(QStringLiteral("LastPicture"), made.last);
    options.post();
    options.close();
    return dataDir;
}

void result(const char* figure, double value, double reference, double ratioBar) {
    printRatioResult("startup", figure, value, reference, ratioBar);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return child(argc, argv, QByteArray(argv[2]) == "lumetra",
                     argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    const QString self = QString::fromLocal8Bit(argv[0]);
    QTemporaryDir work;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
    const Photos made = photos();
    const QString returning = returningUser(self, work.filePath(QStringLiteral("returning")), made);
    std::vector<double> first;
    std::vector<double> bare;
    std::vector<double> back;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir data; // an empty data folder every time: the first start
        first.push_back(launchMs(self, {QStringLiteral("--child"), QStringLiteral("lumetra"),
                                        data.filePath(QStringLiteral("d"))}));
        bare.push_back(launchMs(self, {QStringLiteral("--child"), QStringLiteral("bare")}));
        back.push_back(launchMs(self, {QStringLiteral("--child"), QStringLiteral("lumetra"), returning}));
    }
    result("first_start_to_painted_window", median(first), median(bare), kFirstStartBar);
    result("returning_user_to_painted_window", median(back), median(first), kReturningUserBar);
    const bool pass =
        median(first) <= kFirstStartBar * median(bare) && median(back) <= kReturningUserBar * median(first);
    return pass ? 0 : 1;
}
