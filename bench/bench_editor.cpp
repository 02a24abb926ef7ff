// The Edit tab on a camera-sized photo (4000 x 3000, JPEG quality 90, made once into
// /tmp/lumetra-bench-editor-v1/photo.jpg), beside plain work of the same kind in the same run, rounds
// interleaved, medians reported:
//
//   open          opening the photo in the Edit tab until its first paint is done,
//                 against libjpeg-turbo's full decode of the same file (read from the page cache) (1.2x)
//   undo          Undo after an edit, until the restored picture is painted, against a copy of the
//                 picture in memory painted by a plain widget of the same size (1.2x)
//   undo_error    the largest difference of any channel of any pixel between the picture Undo shows
//                 and the one that was recorded (0)
//   filter_stall  the longest late wake-up of a 2 ms timer on the UI thread, from choosing a filter
//                 until its result is painted and recorded, against the same timer while the UI
//                 thread has nothing to do for as long (50 ms)
//
// The snapshot files an edit leaves to be written are finished between rounds, so that one round's
// background work does not land in the next round's figure.
//
// Usage: bench_editor [ROUNDS]   (run under an X server: bench/run editor starts Xvfb)
#include "BenchSupport.h"
#include "app/AppPaths.h"
#include "app/FileDialogs.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"
#include "editor/PictureView.h"
#include "filters/FilterRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kTickMs = 2;
const char* const kPhotoDir = "/tmp/lumetra-bench-editor-v1";

// ----- the photo -----

QString photoPath() {
    return QString::fromLatin1(kPhotoDir) + QStringLiteral("/photo.jpg");
}

void makePhoto() {
    if (QFile::exists(photoPath())) {
        return;
    }
    std::printf("making a %dx%d photo in %s (once)...\n", kWidth, kHeight, kPhotoDir);
    std::fflush(stdout);
    QDir().mkpath(QString::fromLatin1(kPhotoDir));
    const std::vector<uchar> rgb = syntheticPhoto(kWidth, kHeight, 1);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) != 0) {
        std::fprintf(stderr, "compress: %s\n", tjGetErrorStr2(handle));
        std::exit(1);
    }
    const QString partial = photoPath() + QStringLiteral(".partial");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(out), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(partial));
        std::exit(1);
    }
    file.close();
    tjFree(out);
    tjDestroy(handle);
    QFile::rename(partial, photoPath());
}

// ----- the plain references -----

// libjpeg-turbo decoding the whole file into 32-bit pixels, the layout the editor shows.
double turboDecodeMs(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::exit(1);
    }
    const QByteArray bytes = file.readAll();
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    QImage pixels;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) == 0) {
        pixels = QImage(width, height, QImage::Format_RGB32);
        tjDecompress2(handle, data, size, pixels.bits(), width, int(pixels.bytesPerLine()), height, TJPF_BGRX,
                      0);
    }
    tjDestroy(handle);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (pixels.isNull()) {
        std::fprintf(stderr, "turbo decode failed\n");
        std::exit(1);
    }
    return ms;
}

// A widget that paints one picture at its pixel size, nothing else.
class PlainPicture : public QWidget {
public:
    void setPicture(const QImage& picture) {
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), picture_);
    }

private:
    QImage picture_;
};

// ----- measuring -----

// Notes when a widget has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* target)
        : target_(target) {
        target->installEventFilter(this);
    }
    void arm() { painted_ = false; }
    // Runs the event loop until the widget was painted; the paint itself is done when this returns.
    void wait() {
        while (!painted_) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == QEvent::Paint) {
            painted_ = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* target_;
    bool painted_ = false;
};

// The longest late wake-up of a short timer on this thread while it runs.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, double(now - last_) / 1e6 - kTickMs);
            last_ = now;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    double worstMs() const { return std::max(0.0, worst_); }
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worst_ = 0;
};

void spinFor(double ms) {
    QElapsedTimer clock;
    clock.start();
    while (double(clock.nsecsElapsed()) / 1e6 < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

int maxChannelError(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 255;
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max(
                {worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                 std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}

class QuietPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return false; }
    void warn(const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
};

class NoDialogs : public FileDialogs {
public:
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
};

struct Figure {
    const char* name;
    std::vector<double> value;
    std::vector<double> reference;
    const char* unit;
    double ratioBar;    // > 0: PASS needs value <= ratioBar x reference
    double absoluteBar; // >= 0 with ratioBar 0: PASS needs value <= absoluteBar
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    makePhoto();

    QTemporaryDir data;
    AppPaths paths;
    paths.rootPath = data.path();
    paths.createDataFolders();
    Session session(paths);
    EditSession edit(session);
    QuietPrompter prompter;
    NoDialogs dialogs;
    const auto settle = [&] {
        edit.waitForSnapshotFiles();
        QCoreApplication::processEvents();
    };

    QWidget window;
    auto* tab = new EditTab(session, edit, prompter, dialogs, [](const QString&) { return false; });
    tab->fillFilterCategories();
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab);
    window.resize(1400, 900);
    window.move(0, 0);
    window.show();
    spinFor(300);

    // The plain reference: a window whose scroll area shows as much as the editor's.
    QScrollArea plainArea;
    auto* plain = new PlainPicture;
    plain->resize(kWidth, kHeight);
    plainArea.setWidget(plain);
    plainArea.setWidgetResizable(false);
    plainArea.setFrameShape(tab->ScrollBox1->frameShape());
    plainArea.resize(tab->ScrollBox1->size());
    plainArea.move(0, 0);
    plainArea.show();
    spinFor(300);

    PaintWatch editorPaint(tab->Image1);
    PaintWatch plainPaint(plain);

    Figure open{"open", {}, {}, "ms", 1.2, 0};
    Figure undo{"undo", {}, {}, "ms", 1.2, 0};
    Figure undoError{"undo_error", {}, {}, "", 0, 0};
    Figure stall{"filter_stall", {}, {}, "ms", 0, 50};
    const QStringList filters = {QStringLiteral("Sepia"), QStringLiteral("Contrast"),
                                 QStringLiteral("GaussianBlur")};

    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d...\n", round + 1, rounds);
        std::fflush(stdout);

        // Open.
        open.reference.push_back(turboDecodeMs(photoPath()));
        settle();
        {
            QElapsedTimer clock;
            editorPaint.arm();
            clock.start();
            if (!tab->openPicture(photoPath())) {
                return 1;
            }
            editorPaint.wait();
            open.value.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        if (tab->Image1->picture().size() != QSize(kWidth, kHeight)) {
            std::fprintf(stderr, "the editor shows %dx%d\n", tab->Image1->picture().width(),
                         tab->Image1->picture().height());
            return 1;
        }
        settle();

        // Undo: an edit is recorded, then undone.
        const QImage recorded = edit.Image1;
        QImage changed = recorded.copy();
        changed.invertPixels();
        edit.Image1 = changed;
        edit.SaveUndoImage();
        editorPaint.arm();
        tab->showPicture();
        editorPaint.wait();
        settle();
        {
            QElapsedTimer clock;
            editorPaint.arm();
            clock.start();
            tab->UndoBtnClick();
            editorPaint.wait();
            undo.value.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        undoError.value.push_back(maxChannelError(edit.Image1, recorded));
        undoError.reference.push_back(0);
        plain->setPicture(changed);
        plainPaint.arm();
        plainPaint.wait();
        {
            QElapsedTimer clock;
            plainPaint.arm();
            clock.start();
            plain->setPicture(recorded.copy());
            plainPaint.wait();
            undo.reference.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        settle();

        // Choosing filters: the worst stall of the round.
        double worst = 0;
        double busyMs = 0;
        for (const QString& name : filters) {
            QListWidget* categories = tab->filters->ListBox1;
            QListWidget* names = tab->filters->ListBox2;
            const QString category =
                QStringLiteral("  ") + FilterRegistry::instance().describe(name)->category;
            const QList<QListWidgetItem*> c = categories->findItems(category, Qt::MatchExactly);
            if (c.isEmpty()) {
                std::fprintf(stderr, "no category %s\n", qPrintable(category));
                return 1;
            }
            categories->setCurrentItem(c.first());
            Q_EMIT categories->itemClicked(c.first());
            const QList<QListWidgetItem*> f = names->findItems(QStringLiteral("  ") + name, Qt::MatchExactly);
            if (f.isEmpty()) {
                std::fprintf(stderr, "no filter %s\n", qPrintable(name));
                return 1;
            }
            const int before = session.IMAGE_ARRPOS;
            StallWatch watch;
            editorPaint.arm();
            names->setCurrentItem(f.first());
            Q_EMIT names->itemClicked(f.first());
            while (session.IMAGE_ARRPOS == before || tab->filters->busy()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            editorPaint.wait();
            worst = std::max(worst, watch.worstMs());
            busyMs += watch.elapsedMs();
            settle();
        }
        stall.value.push_back(worst);
        {
            StallWatch idle;
            spinFor(busyMs);
            stall.reference.push_back(idle.worstMs());
        }
        // Back to the photo as loaded for the next round.
        edit.ClearUndoImages();
        session.IMAGE_ARRPOS = 0;
    }

    bool allPass = true;
    for (const Figure* f : {&open, &undo, &undoError, &stall}) {
        const bool error = f == &undoError;
        // The error: the worst round, not the middle one.
        const double value = error ? *std::max_element(f->value.begin(), f->value.end()) : median(f->value);
        const double reference = median(f->reference);
        const double ratio = reference > 0 ? value / reference : 0;
        const bool pass = f->ratioBar > 0 ? ratio <= f->ratioBar : value <= f->absoluteBar;
        allPass = allPass && pass;
        char bar[32];
        if (f->ratioBar > 0) {
            std::snprintf(bar, sizeof bar, "%.3gx", f->ratioBar);
        } else {
            std::snprintf(bar, sizeof bar, "%.0f%s", f->absoluteBar, f->unit);
        }
        std::printf("RESULT editor.%s value=%.*f%s reference=%.*f%s ratio=%.3f bar=%s %s\n", f->name,
                    error ? 0 : 1, value, f->unit, error ? 0 : 1, reference, f->unit, ratio, bar,
                    pass ? "PASS" : "FAIL");
    }
    return allPass ? 0 : 1;
}
