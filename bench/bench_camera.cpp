// Live camera pictures through the real capture window: 1080p NV12 frames at 30 a second for 10 s,
// pushed into the window's video sink from a thread of their own, as a camera back end does.
//
//   camera.ui_stall:      the longest gap between ticks of a 5 ms timer on the UI thread while the
//                         frames come; bar 25 ms. Reference: one 1080p QImage copy (the least a frame
//                         can cost the UI thread), median
//   camera.frames_shown:  distinct frames painted in Image1 per second; bar 27 (of 30 sent)
//   camera.memory_growth: the process's resident memory, highest while running less before; bar 64 MB.
//                         Reference: one converted 1080p frame (RGB32)
//
// Printed for the record: QVideoFrame::toImage() and the window's converter on one such frame.
#include "BenchSupport.h"
#include "CameraFrames.h"
#include "StallMeter.h"

#include "app/AppPaths.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "devices/CameraWindow.h"
#include "devices/VideoFrameConverter.h"
#include "devices/VideoSinkSource.h"
#include "sharing/FittedPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace lumetra;

namespace {

constexpr int kSeconds = 10;
constexpr int kRate = 30;
constexpr int kDistinctFrames = 12;
const QSize kSize(1920, 1080);

class NoDialogs : public FileDialogs {
public:
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
};

class NoPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return true; }
    void warn(const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
};

// A camera-like picture: the synthetic photo shifted per frame, so every frame differs.
QImage cameraPicture(int index) {
    static const std::vector<unsigned char> rgb = syntheticPhoto(kSize.width() + 64, kSize.height(), 7);
    const QImage wide(rgb.data(), kSize.width() + 64, kSize.height(), (kSize.width() + 64) * 3,
                      QImage::Format_RGB888);
    return wide.copy(QRect(QPoint(index * 4, 0), kSize)).convertToFormat(QImage::Format_RGB32);
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Counts paints of the live view that show a frame not painted before.
class FramePaints : public QObject {
public:
    FramePaints(CameraWindow* window)
        : window_(window) {
        window->Image1->installEventFilter(this);
    }
    int distinct = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_->framesShown() != lastShown_) {
            lastShown_ = window_->framesShown();
            ++distinct;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CameraWindow* window_;
    quint64 lastShown_ = 0;
};

template <typename Work>
double medianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    std::printf("making %d distinct %dx%d NV12 frames...\n", kDistinctFrames, kSize.width(), kSize.height());
    std::fflush(stdout);
    std::vector<QVideoFrame> frames(kDistinctFrames);
    onEveryCore(kDistinctFrames, [&](int i) {
        frames[i] = camera_frames::makeFrame(cameraPicture(i), QVideoFrameFormat::Format_NV12,
                                             QVideoFrameFormat::ColorSpace_BT709);
    });

    // For the record: what one frame costs each way.
    const QImage sample = cameraPicture(0);
    // toImage() keeps its result in the frame: each run gets a frame of its own.
    std::vector<QVideoFrame> once;
    for (int i = 0; i < 5; ++i) {
        once.push_back(camera_frames::makeFrame(sample, QVideoFrameFormat::Format_NV12));
    }
    int next = 0;
    const double toImageMs = medianMs(5, [&] {
        volatile bool n = once[next++].toImage().isNull();
        (void)n;
    });
    once.clear();
    VideoFrameConverter converter;
    const double convertMs = medianMs(15, [&] {
        volatile bool n = converter.convert(frames[2]).isNull();
        (void)n;
    });
    std::printf("one 1080p NV12 frame: QVideoFrame::toImage %.1f ms, libswscale converter %.1f ms\n",
                toImageMs, convertMs);

    QTemporaryDir root;
    AppPaths paths;
    paths.rootPath = root.path();
    Session session(paths);
    NoDialogs dialogs;
    NoPrompter prompter;
    CameraWindow window(session, dialogs, prompter, [] { return QImage(); });
    auto source = std::make_unique<VideoSinkSource>();
    VideoSinkSource* sink = source.get();
    window.setFrameSource(std::move(source));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.StrtStpBtn->click();
    // A few frames first, so that one-time set-up (the scaler, the first paint) is not in the figures.
    for (int i = 0; i < 5; ++i) {
        sink->videoSink()->setVideoFrame(frames[i % kDistinctFrames]);
        QTest::qWait(40);
    }
    QTest::qWait(200);

    FramePaints paints(&window);
    const double baseMb = residentMb();
    double peakMb = baseMb;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { peakMb = std::max(peakMb, residentMb()); });
    memory.start(100);

    std::atomic<bool> done{false};
    StallMeter meter;
    const quint64 shownBefore = window.framesShown();
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSeconds * kRate; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / kRate));
            sink->videoSink()->setVideoFrame(frames[i % kDistinctFrames]);
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QTest::qWait(100); // the last frame's paint
    const double stallMs = meter.longestMs();
    feeder.join();
    peakMb = std::max(peakMb, residentMb());
    window.StrtStpBtn->click();

    const double copyMs = medianMs(31, [&] {
        QImage copy = sample.copy();
        volatile uchar first = copy.bits()[0];
        (void)first;
    });
    const double perSecond = double(paints.distinct) / kSeconds;
    const double growthMb = peakMb - baseMb;
    std::printf(
        "frames sent %d, received %llu, skipped before conversion %llu, put in view %llu, painted %d\n",
        kSeconds * kRate, static_cast<unsigned long long>(sink->framesReceived()),
        static_cast<unsigned long long>(sink->framesSkipped()),
        static_cast<unsigned long long>(window.framesShown() - shownBefore), paints.distinct);
    std::printf("RESULT camera.ui_stall value=%.1fms reference=%.2fms ratio=%.1f bar=25ms %s\n", stallMs,
                copyMs, stallMs / copyMs, stallMs <= 25 ? "PASS" : "FAIL");
    std::printf("RESULT camera.frames_shown value=%.1f/s reference=%d/s ratio=%.2f bar=27/s %s\n", perSecond,
                kRate, perSecond / kRate, perSecond >= 27 ? "PASS" : "FAIL");
    // Reference: one converted frame; the ratio says how many frames' worth the window kept.
    const double frameMb = double(sample.sizeInBytes()) / (1024.0 * 1024.0);
    std::printf("resident memory before %.1f MB, highest while running %.1f MB\n", baseMb, peakMb);
    std::printf("RESULT camera.memory_growth value=%.1fMB reference=%.1fMB ratio=%.2f bar=64MB %s\n",
                growthMb, frameMb, growthMb / frameMb, growthMb <= 64 ? "PASS" : "FAIL");
    std::fflush(stdout);
    return 0;
}
