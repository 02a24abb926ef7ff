// The flat slide-show window at 1920 x 1080 (run under Xvfb: bench/run slideshow).
//
// slideshow.transition_frames_1080p: frames the window paints during one 3-s transition between two
//   4000 x 3000 JPEGs, for Fade, Dissolve, Ripple, Swirl, Pixelate and Water; the value is the fewest
//   (median over the rounds). Reference: FadeTransition rendered at the window's size and painted
//   bare on a window of the same size. Bar: value >= 0.6 x reference.
// slideshow.first_picture_flat: from Run (the window being created) to the first paint that shows
//   the first picture (a 4000 x 3000 JPEG), median of 5 after a warm-up. Reference: the scaled
//   decode of that JPEG plus a bare window's show-to-first-paint. Bar: ratio <= 2.0.
#include "BenchSupport.h"
#include "ManualTicker.h"
#include "ShowFixture.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "filters/FilterRegistry.h"
#include "slideshow/FlatShowPlayer.h"
#include "slideshow/SlideCanvas.h"
#include "slideshow/SlideLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace lumetra;

namespace {

// A photo-like 4000 x 3000 picture: smooth colour fields with fine grain, saved as a quality-90 JPEG.
void writePhoto(const QString& path, int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double u = x / 4000.0;
            const double v = y / 3000.0;
            const int grain = static_cast<int>(random.bounded(24)) - 12;
            const int r = std::clamp(static_cast<int>(128 + 100 * std::sin(6 * u + seed)) + grain, 0, 255);
            const int g = std::clamp(static_cast<int>(30 + 200 * v) + grain, 0, 255);
            const int b =
                std::clamp(static_cast<int>(60 + 150 * u * v + 40 * std::cos(9 * v)) + grain, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    image.save(path, "JPG", 90);
}

// Runs the event loop until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void closeAndFree(QPointer<FlatShowPlayer>& player) {
    if (player) {
        player->close();
    }
    waitFor([&] { return player.isNull(); });
    QCoreApplication::processEvents();
}

// A plain window that renders FadeTransition between two canvases at its own size on each paint
// that a 3-s animation asks for, and paints the frame as it is.
class BareFade : public QWidget {
public:
    BareFade(const QImage& from, const QImage& to)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , fade_(*FilterRegistry::instance().create(QStringLiteral("FadeTransition"))) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        fade_.setInput(QStringLiteral("Input"), from);
        fade_.setInput(QStringLiteral("Target"), to);
        animation_.setStartValue(0);
        animation_.setEndValue(100);
        animation_.setDuration(3000);
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toInt();
            update();
        });
    }
    int run() {
        paints_ = 0;
        rendered_ = -1;
        animation_.start();
        waitFor([this] { return animation_.state() == QAbstractAnimation::Stopped; });
        return paints_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (progress_ != rendered_) {
            fade_.setFloat(QStringLiteral("Progress"), progress_);
            frame_ = fade_.output();
            rendered_ = progress_;
        }
        QPainter painter(this);
        painter.drawImage(0, 0, frame_);
        if (animation_.state() == QAbstractAnimation::Running) {
            ++paints_;
        }
    }

private:
    Filter fade_;
    QVariantAnimation animation_;
    QImage frame_;
    int progress_ = 0;
    int rendered_ = -1;
    int paints_ = 0;
};

// A plain window, to time its show-to-first-paint.
class BareWindow : public QWidget {
public:
    BareWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::black);
        painted = true;
    }
};

ShowPlaySettings showSettings(const ShowFixture& fixture, const QString& show) {
    ShowPlaySettings settings;
    settings.show = show;
    settings.picturesFile = fixture.picturesFile;
    settings.audioFile = fixture.audioFile;
    settings.sizeChoice = 3; // 100 percent: the whole screen
    settings.outerFrameSize = 6;
    settings.innerFrameSize = 3;
    return settings;
}

// The frames the window paints during the transition into the second picture.
int transitionFrames(Session& session, const ShowPlaySettings& settings, const QString& second) {
    auto ticker = std::make_unique<ManualTicker>();
    ManualTicker* tick = ticker.get();
    QPointer<FlatShowPlayer> player = new FlatShowPlayer(session, settings, nullptr, std::move(ticker));
    player->show();
    // As a user sees it: the first picture has faded in and the next one has been decoded ahead.
    waitFor([&] {
        return !player->shownPath().isEmpty() &&
               player->fadeAnimation()->state() == QAbstractAnimation::Stopped &&
               player->loader().ready(second);
    });
    int frames = 0;
    QObject::connect(player, &FlatShowPlayer::framePainted, [&] {
        if (player->transitionRunning()) {
            ++frames;
        }
    });
    tick->fire();
    waitFor([&] { return player->transitionRunning(); });
    waitFor([&] { return !player->transitionRunning(); });
    closeAndFree(player);
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.jpg"));
    const QString second = dir.filePath(QStringLiteral("second.jpg"));
    onEveryCore(2, [&](int i) { writePhoto(i == 0 ? first : second, i + 1); });

    AppPaths paths;
    paths.rootPath = dir.path();
    Session session(paths);
    ShowFixture fixture(dir.path());
    const QStringList transitions = {
        QStringLiteral("FadeTransition"),     QStringLiteral("DissolveTransition"),
        QStringLiteral("RippleTransition"),   QStringLiteral("SwirlTransition"),
        QStringLiteral("PixelateTransition"), QStringLiteral("WaterTransition")};
    for (const QString& name : transitions) {
        fixture.addPicture(name, first, QStringLiteral(" 1"));
        fixture.addPicture(name, second, QStringLiteral(" 1"), name);
    }
    fixture.addPicture(QStringLiteral("First"), first, QStringLiteral(" 5"));
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    std::printf("screen %dx%d\n", screen.width(), screen.height());

    // One figure alone: "transitions" or "first".
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    // ---- transition frames
    if (only.isEmpty() || only == QLatin1String("transitions")) {
        SlideCanvasSpec spec{screen, {}, SlideFit::Fitted, 0xFF000000};
        BareFade bare(makeSlide(first, spec).still, makeSlide(second, spec).still);
        bare.setGeometry(QRect(QPoint(0, 0), screen));
        const int rounds = 3;
        std::vector<double> reference;
        QMap<QString, std::vector<double>> frames;
        for (int round = 0; round < rounds; ++round) {
            bare.show();
            waitFor([] { return false; }, 300);
            reference.push_back(bare.run());
            bare.hide();
            for (const QString& name : transitions) {
                frames[name].push_back(transitionFrames(session, showSettings(fixture, name), second));
            }
        }
        const double referenceFrames = median(reference);
        double fewest = 1e9;
        for (const QString& name : transitions) {
            const double value = median(frames[name]);
            std::printf("  %-20s %5.0f frames (rounds:", qPrintable(name), value);
            for (const double f : frames[name]) {
                std::printf(" %.0f", f);
            }
            std::printf(")\n");
            fewest = std::min(fewest, value);
        }
        const double frameRatio = fewest / referenceFrames;
        std::printf(
            "RESULT slideshow.transition_frames_1080p value=%.0fframes reference=%.0fframes ratio=%.2f "
            "bar=>=0.6x %s\n",
            fewest, referenceFrames, frameRatio, frameRatio >= 0.6 ? "PASS" : "FAIL");
        std::fflush(stdout);
    }

    // ---- first picture
    if (!only.isEmpty() && only != QLatin1String("first")) {
        return 0;
    }
    std::vector<double> runMs;
    std::vector<double> referenceMs;
    const QSize fitted = slidePictureRect(QSize(4000, 3000), screen, SlideFit::Fitted).size();
    for (int round = 0; round <= 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        QImageReader reader(first);
        reader.setScaledSize(fitted);
        const QImage decoded = reader.read();
        const double decodeMs = clock.nsecsElapsed() / 1e6;

        auto* window = new BareWindow;
        window->setGeometry(QRect(QPoint(0, 0), screen));
        clock.restart();
        window->show();
        waitFor([&] { return window->painted; });
        const double showMs = clock.nsecsElapsed() / 1e6;
        delete window;
        waitFor([] { return false; }, 200);

        clock.restart();
        QPointer<FlatShowPlayer> player =
            FlatShowPlayer::start(session, showSettings(fixture, QStringLiteral("First")), nullptr);
        // Where the time goes: the window's first paint, the picture ready to fade in.
        double windowMs = 0;
        double pictureMs = 0;
        QObject::connect(player, &FlatShowPlayer::pictureShown,
                         [&] { pictureMs = clock.nsecsElapsed() / 1e6; });
        QObject::connect(player, &FlatShowPlayer::framePainted, [&] {
            if (windowMs == 0) {
                windowMs = clock.nsecsElapsed() / 1e6;
            }
        });
        bool shown = false;
        double firstMs = 0;
        QObject::connect(player, &FlatShowPlayer::framePainted, [&] {
            if (!shown && player->lastPaintShowedPicture()) {
                shown = true;
                firstMs = clock.nsecsElapsed() / 1e6;
            }
        });
        waitFor([&] { return shown; });
        closeAndFree(player);
        waitFor([] { return false; }, 200);
        if (decoded.isNull() || !shown) {
            std::printf("round %d failed\n", round);
            return 1;
        }
        std::printf(
            "  round %d: run %.1f ms (window painted %.1f, picture ready %.1f); reference: decode %.1f ms "
            "+ window %.1f ms\n",
            round, firstMs, windowMs, pictureMs, decodeMs, showMs);
        if (round > 0) {
            runMs.push_back(firstMs);
            referenceMs.push_back(decodeMs + showMs);
        }
    }
    printRatioResult("slideshow", "first_picture_flat", median(runMs), median(referenceMs), 2.0);
    return 0;
}
