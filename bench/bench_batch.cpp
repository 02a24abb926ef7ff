// The Batch tab's adjusted copy, measured through the real window: 30 photos of 4000 x 3000 copied with
// all four adjustments checked, against a bare pipeline doing the same work with the same libraries
// (libjpeg-turbo decode, one linear tone pass, a 3 x 3 colour transform, a 21-pixel box blur, a
// quality-75 encode), a file per core, interleaved in the same run. Also: how late a 5 ms timer on the
// user-interface thread wakes up while the tab works, and how long Cancel takes to stop a run.
#include "BenchSupport.h"

#include "app/AppPaths.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "batch/BatchTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace lumetra;

namespace {

constexpr int kPhotos = 30;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kAdjustBar = 1.5;
constexpr double kStallBarMs = 50;
constexpr double kCancelBarMs = 500;
const char* const kPhotoDir = "/tmp/lumetra-bench-batch";

// The adjustments the tab runs, and the same numbers for the bare pipeline.
constexpr double kBrightness = 0.05;
constexpr double kContrast = 1.2;
constexpr double kHue = 0.1;
constexpr double kBlur = 10; // a square of 21 pixels

QString photoPath(int i) {
    return QStringLiteral("%1/photo%2.jpg")
        .arg(QString::fromLatin1(kPhotoDir))
        .arg(i, 2, 10, QLatin1Char('0'));
}

void makePhotos() {
    QDir().mkpath(QString::fromLatin1(kPhotoDir));
    if (QFile::exists(photoPath(kPhotos - 1))) {
        return;
    }
    std::printf("making %d photos of %dx%d in %s (once)...\n", kPhotos, kWidth, kHeight, kPhotoDir);
    std::fflush(stdout);
    onEveryCore(kPhotos, [](int i) {
        if (QFile::exists(photoPath(i))) {
            return;
        }
        const std::vector<uchar> rgb = syntheticPhoto(kWidth, kHeight, unsigned(i));
        tjhandle handle = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
        const QString partial = photoPath(i) + QStringLiteral(".partial");
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(out), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(partial));
            std::exit(1);
        }
        file.close();
        tjFree(out);
        tjDestroy(handle);
        QFile::rename(partial, photoPath(i));
    });
}

// ----- the bare pipeline -----

void bareFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::exit(1);
    }
    const QByteArray bytes = in.readAll();
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    tjDecompressHeader3(decoder, data, static_cast<unsigned long>(bytes.size()), &width, &height,
                        &subsampling, &colorspace);
    cv::Mat pixels(height, width, CV_8UC4);
    tjDecompress2(decoder, data, static_cast<unsigned long>(bytes.size()), pixels.data, width,
                  int(pixels.step), height, TJPF_BGRX, 0);
    tjDestroy(decoder);
    // Brightness and contrast in one linear pass, a hue turn as a colour matrix, then the box blur.
    pixels.convertTo(pixels, CV_8U, kContrast, 255.0 * (0.5 - 0.5 * kContrast + kBrightness));
    const double angle = kHue * CV_PI;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const cv::Matx44f turn(float(0.114 + 0.886 * c + 0.203 * s), float(0.587 - 0.587 * c + 0.330 * s),
                           float(0.299 - 0.299 * c - 0.500 * s), 0.f, float(0.114 - 0.114 * c - 0.293 * s),
                           float(0.587 + 0.413 * c + 0.035 * s), float(0.299 - 0.299 * c + 0.300 * s), 0.f,
                           float(0.114 - 0.114 * c + 0.889 * s), float(0.587 - 0.588 * c - 0.700 * s),
                           float(0.299 + 0.701 * c + 0.168 * s), 0.f, 0.f, 0.f, 0.f, 1.f);
    cv::transform(pixels, pixels, turn);
    cv::blur(pixels, pixels, cv::Size(21, 21));
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, pixels.data, width, int(pixels.step), height, TJPF_BGRX, &out, &size, TJSAMP_420, 75,
                0);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(out), qint64(size)) != qint64(size)) {
        std::exit(1);
    }
    tjFree(out);
    tjDestroy(encoder);
}

double bareRunMs(const QStringList& sources, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    onEveryCore(int(sources.size()), [&](int i) {
        bareFile(sources[i], folder + QLatin1Char('/') + QFileInfo(sources[i]).fileName());
    });
    return double(clock.nsecsElapsed()) / 1e6;
}

// ----- the real window -----

class QuietPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return false; }
    void warn(const QString& text) override {
        std::fprintf(stderr, "(%s)\n", qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
    }
    int askChoice(const QString&, const QStringList&) override { return 0; }
};

class OpenDialogs : public FileDialogs {
public:
    QStringList files;
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {files, 0}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
};

// The longest late wake-up of a 5 ms timer on this thread while it runs.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const double since = double(clock_.nsecsElapsed()) / 1e6;
            worst_ = std::max(worst_, since - 5.0);
            clock_.restart();
        });
    }
    void start() {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return worst_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double worst_ = 0;
};

void runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        dir.remove(name);
    }
}

int hiddenFiles(const QString& folder) {
    int count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        count += name.startsWith(QLatin1Char('.')) ? 1 : 0;
    }
    return count;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    makePhotos();
    QStringList sources;
    for (int i = 0; i < kPhotos; ++i) {
        sources.append(photoPath(i));
    }

    QTemporaryDir data;
    QTemporaryDir out;
    AppPaths paths;
    paths.rootPath = data.path();
    paths.macAppPath = QStringLiteral(DATA_DIR);
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
    OpenDialogs dialogs;
    QuietPrompter prompter;
    MainWindow window(paths, &dialogs, &prompter);
    window.resize(1200, 800);
    window.move(0, 0);
    window.show();
    runUntil([] { return false; }, 500);
    window.setActiveTab(MainTab::Batch);
    auto* tab = window.findChild<BatchTab*>(QStringLiteral("TabBatch"));
    auto* open = window.findChild<QToolButton*>(QStringLiteral("TOpenBtn"));
    const auto fillList = [&] {
        tab->MenuItem22Click();
        dialogs.files = sources;
        open->click();
        tab->setSliderValue(tab->TrackBar6, kBrightness);
        tab->setSliderValue(tab->TrackBar7, kContrast);
        tab->setSliderValue(tab->TrackBar8, kHue);
        tab->setSliderValue(tab->TrackBar9, kBlur);
        for (QCheckBox* box : {tab->CHKBRIGHT, tab->CHKCONTRAST, tab->CHKHUE, tab->CHKBLUR}) {
            box->setChecked(true);
        }
        tab->Edit4->setText(out.path());
        emptyFolder(out.path());
    };

    StallMeter meter;
    std::vector<double> tabMs;
    std::vector<double> bareMs;
    std::vector<double> busyStall;
    std::vector<double> idleStall;
    for (int round = 0; round < rounds; ++round) {
        emptyFolder(out.path());
        bareMs.push_back(bareRunMs(sources, out.path()));
        fillList();
        meter.start();
        QElapsedTimer clock;
        clock.start();
        tab->BTOKBtn->click();
        runUntil([&] { return !tab->isRunning(); }, 900000);
        tabMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        busyStall.push_back(meter.stop());
        if (QDir(out.path()).entryList(QDir::Files).size() != kPhotos || tab->ListBox11->count() != 0) {
            std::fprintf(stderr, "the tab did not copy every photo\n");
            return 1;
        }
        // The same timer with nothing to do, for as long again, as the reference.
        meter.start();
        QElapsedTimer idle;
        idle.start();
        runUntil([&] { return idle.elapsed() >= 2000; }, 3000);
        idleStall.push_back(meter.stop());
        std::printf("round %d: tab %.0f ms, bare pipeline %.0f ms, worst timer delay %.1f ms\n", round + 1,
                    tabMs.back(), bareMs.back(), busyStall.back());
        std::fflush(stdout);
    }
    printRatioResult("batch", "adjust_copy", median(tabMs), median(bareMs), kAdjustBar);

    // Cancel: a run is cancelled once its second file has started.
    std::vector<double> cancelMs;
    int leftovers = 0;
    for (int round = 0; round < 5; ++round) {
        fillList();
        tab->BTOKBtn->click();
        runUntil([&] { return tab->progressLabel->text().startsWith(QStringLiteral("2 of")); }, 120000);
        QElapsedTimer clock;
        clock.start();
        tab->cancelButton->click();
        runUntil([&] { return !tab->isRunning(); }, 60000);
        cancelMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        leftovers += hiddenFiles(out.path());
    }
    const double perFile = median(tabMs) / kPhotos * std::max(1, QThread::idealThreadCount());
    const double cancel = median(cancelMs);
    std::printf("(cancel: %.0f ms at most; %d temporary files left)\n",
                *std::max_element(cancelMs.begin(), cancelMs.end()), leftovers);
    const bool cancelPass = cancel <= kCancelBarMs && leftovers == 0;
    std::printf("RESULT batch.cancel value=%.1fms reference=%.1fms ratio=%.2f bar=%.0fms %s\n", cancel,
                perFile, cancel / perFile, kCancelBarMs, cancelPass ? "PASS" : "FAIL");
    const double stall = median(busyStall);
    std::printf("RESULT batch.ui_stall value=%.1fms reference=%.1fms ratio=%.2f bar=%.0fms %s\n", stall,
                median(idleStall), stall / std::max(0.1, median(idleStall)), kStallBarMs,
                stall <= kStallBarMs ? "PASS" : "FAIL");
    std::fflush(stdout);
    return 0;
}
