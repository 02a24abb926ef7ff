// Start-up time: from launching the program to its main window shown and painted, on an empty data
// folder, beside a bare Qt window started the same way in the same run. Run under an X server
// (bench/run startup starts Xvfb).
//
// The driver starts itself again as a child for every sample, so each figure includes loading the
// program and its libraries; the child reports when the window's first paint is done.
#include "BenchSupport.h"
#include "app/AppPaths.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kBarMs = 300.0;

// Tells the driver once the watched window has been painted, then quits.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

int child(int argc, char* argv[], bool lumetra, const QString& dataDir) {
    if (lumetra) {
        QDir().mkpath(dataDir);
        QDir::setCurrent(dataDir);
    }
    QApplication app(argc, argv);
    FirstPaint watcher;
    if (lumetra) {
        lumetra::MainWindow window(lumetra::AppPaths::fromWorkingDirectory());
        window.installEventFilter(&watcher);
        window.show();
        return QApplication::exec();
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
    if (!process.waitForStarted() || !process.waitForReadyRead(20000)) {
        std::fprintf(stderr, "the child did not report\n");
        std::exit(1);
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(20000);
    return elapsed;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return child(argc, argv, QByteArray(argv[2]) == "lumetra",
                     argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    const QString self = QString::fromLocal8Bit(argv[0]);
    std::vector<double> program;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir data; // an empty data folder every time: the first start
        program.push_back(launchMs(self, {QStringLiteral("--child"), QStringLiteral("lumetra"),
                                          data.filePath(QStringLiteral("d"))}));
        bare.push_back(launchMs(self, {QStringLiteral("--child"), QStringLiteral("bare")}));
    }
    const double value = median(program);
    const double reference = median(bare);
    const bool pass = value <= kBarMs;
    std::printf("RESULT startup.first_start_to_painted_window value=%.1fms reference=%.1fms ratio=%.2f "
                "bar=%.0fms %s\n",
                value, reference, value / reference, kBarMs, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
