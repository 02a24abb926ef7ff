// The thumbnail loader on a folder of 500 camera-sized photos, beside libjpeg-turbo's own 1/8-scale
// decode of the same files on all cores (the floor: no loader can make a thumbnail of a photo without
// an embedded one faster than that).
//
// The photos (4000 x 3000, JPEG quality 90; every other one carries a 160 x 120 EXIF thumbnail and an
// orientation tag) are made once into /tmp/lumetra-bench-thumbnails-photos-v1 and reused by later runs.
//
// Figures (medians over the rounds; bars in brackets):
//   cold_plain   cold cache, the 250 photos without an EXIF thumbnail, all arrived  (within 1.2x their floor)
//   cold_exif    cold cache, the 250 photos with one                                 (20x faster than their
//   floor) cold_all     cold cache, all 500 in display order                                (within 1.2x the
//   floor)
//   *_first30    time until the first 30 thumbnails arrived                          (0.5 s)
//   *_stall      the longest late wake-up of a 5 ms timer on the receiving thread   (50 ms); the reference
//                is the same timer while the floor decodes on the other threads
//   warm_all     all 500 again from a warm cache                                     (10x faster than
//   cold_all) peak_memory  resident memory at its highest during a whole-folder run, thumbnails kept as a
//   view
//                would keep them (400 MB); the reference is the resident memory before the run
//
// The ThumbNails tab on a folder of 10,000 small photos (320 x 240, made once into
// /tmp/lumetra-bench-thumbnails-folder-v1), shown in a window, cold cache, rounds interleaved with the
// reference: listing the folder with QDir and filling a plain QListWidget with the names, then painting.
//   folder_listed  from ScanThumbFolder() to every entry in the list and painted    (within 3x the reference)
//   folder_stall   the longest gap between ticks of a 5 ms timer on the UI thread, from the scan until
//                  every thumbnail arrived (50 ms); the reference is the gap the plain fill makes
// Usage: bench_thumbnails [ROUNDS] [loader|folder]   (both sets of figures by default)
// With BENCH_GAPS set, every gap over 25 ms is printed with the UI thread's own work inside it.
#include "BenchSupport.h"
#include "BenchWidgets.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "browser/ThumbnailsTab.h"
#include "organizer/AlbumStore.h"
#include "slideshow/SlideShowStore.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <time.h>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kPhotos = 500;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kFirstScreen = 30;
constexpr int kTickMs = 5;
const char* const kPhotoDir = "/tmp/lumetra-bench-thumbnails-photos-v1";

bool hasExifThumbnail(int index) {
    return index % 2 == 0;
}

// ----- making the photos -----

QByteArray compress(const std::vector<uchar>& rgb, int width, int height, int quality) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality,
                    TJFLAG_FASTDCT) != 0) {
        std::fprintf(stderr, "compress: %s\n", tjGetErrorStr2(handle));
        std::exit(1);
    }
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// An APP1 Exif segment, little-endian TIFF: IFD0 with the orientation, IFD1 with the JPEG thumbnail.
QByteArray exifSegment(int orientation, const QByteArray& thumbnail) {
    QByteArray tiff;
    const auto u16 = [&](quint32 v) { tiff.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xFFFF), u16(v >> 16); };
    tiff.append("II");
    u16(42), u32(8);
    u16(1); // IFD0: one entry
    u16(0x0112), u16(3), u32(1), u16(quint32(orientation)), u16(0);
    u32(8 + 2 + 12 + 4); // next: IFD1
    u16(2);              // IFD1: two entries
    const quint32 thumbAt = 8 + 2 + 12 + 4 + 2 + 24 + 4;
    u16(0x0201), u16(4), u32(1), u32(thumbAt);
    u16(0x0202), u16(4), u32(1), u32(quint32(thumbnail.size()));
    u32(0);
    tiff += thumbnail;
    const int length = 2 + 6 + int(tiff.size());
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append("Exif\0\0", 6);
    return segment + tiff;
}

QString photoPath(int index) {
    return QStringLiteral("%1/photo_%2.jpg")
        .arg(QString::fromLatin1(kPhotoDir))
        .arg(index, 3, 10, QChar(u'0'));
}

void makePhotos() {
    const QString marker = QString::fromLatin1(kPhotoDir) + QStringLiteral("/.complete");
    if (QFile::exists(marker)) {
        return;
    }
    std::printf("making %d photos of %dx%d in %s (once)...\n", kPhotos, kWidth, kHeight, kPhotoDir);
    std::fflush(stdout);
    QDir().mkpath(QString::fromLatin1(kPhotoDir));
    onEveryCore(kPhotos, [](int i) {
        QByteArray jpeg = compress(syntheticPhoto(kWidth, kHeight, unsigned(i)), kWidth, kHeight, 90);
        if (hasExifThumbnail(i)) {
            const int orientations[] = {1, 6, 8, 3};
            const QByteArray thumbnail = compress(syntheticPhoto(160, 120, unsigned(i)), 160, 120, 85);
            jpeg.insert(2, exifSegment(orientations[(i / 2) % 4], thumbnail));
        }
        QFile file(photoPath(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    });
    QFile done(marker);
    done.open(QIODevice::WriteOnly);
}

// ----- measuring -----

double threadCpuMs() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// The longest late wake-up of a 5 ms timer on this thread while `running` holds; events are processed.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, double(now - last_) / 1e6 - kTickMs);
            gap_ = std::max(gap_, double(now - last_) / 1e6);
            const double cpuMs = threadCpuMs();
            busy_ = std::max(busy_, cpuMs - lastCpu_);
            if (qEnvironmentVariableIsSet("BENCH_GAPS") && double(now - last_) / 1e6 > 25) {
                std::printf("    gap %.1f ms (UI thread busy %.1f ms) at %.0f ms\n",
                            double(now - last_) / 1e6, cpuMs - lastCpu_, double(now) / 1e6);
            }
            lastCpu_ = cpuMs;
            last_ = now;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    double worstMs() const { return std::max(0.0, worst_); }
    // The most processor time the UI thread used between two ticks: the part of a gap that is this
    // thread's own work rather than waiting for a core.
    double busyMs() const { return busy_; }
    // The longest time between two ticks, including the time the tick ends early.
    double gapMs() const { return std::max(gap_, double(clock_.nsecsElapsed() - last_) / 1e6); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worst_ = 0;
    double gap_ = 0;
    double lastCpu_ = threadCpuMs();
    double busy_ = 0;
};

qint64 statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later); false where that is not allowed.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Floor {
    double totalMs = 0;
    double stallMs = 0;
};

// libjpeg-turbo at 1/8 scale, reading each file whole, one thread per core with the files split
// between them, while this thread runs its event loop.
Floor decodeFloor(const QStringList& paths) {
    std::atomic<int> running{0};
    std::atomic<bool> failed{false};
    const int threadCount = std::max(1, QThread::idealThreadCount());
    StallWatch watch;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    running = threadCount;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            tjhandle handle = tjInitDecompress();
            std::vector<uchar> pixels;
            for (int i = t; i < paths.size(); i += threadCount) {
                QFile file(paths[i]);
                if (!file.open(QIODevice::ReadOnly)) {
                    failed = true;
                    continue;
                }
                const QByteArray jpeg = file.readAll();
                int width = 0, height = 0, subsampling = 0, colorspace = 0;
                const auto* data = reinterpret_cast<const uchar*>(jpeg.constData());
                const auto size = static_cast<unsigned long>(jpeg.size());
                if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) !=
                    0) {
                    failed = true;
                    continue;
                }
                const tjscalingfactor eighth{1, 8};
                const int w = TJSCALED(width, eighth);
                const int h = TJSCALED(height, eighth);
                pixels.resize(size_t(w) * h * 4);
                if (tjDecompress2(handle, data, size, pixels.data(), w, 0, h, TJPF_BGRA, 0) != 0) {
                    failed = true;
                }
            }
            tjDestroy(handle);
            --running;
        });
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (running == 0) {
            loop.quit();
        }
    });
    poll.start(1);
    loop.exec();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    for (auto& thread : threads) {
        thread.join();
    }
    if (failed) {
        std::fprintf(stderr, "the floor could not decode every file\n");
        std::exit(1);
    }
    return {total, watch.worstMs()};
}

struct Run {
    double firstMs = 0;
    double totalMs = 0;
    double stallMs = 0;
    double peakMb = 0;
    double baselineMb = 0;
    ThumbnailLoader::Counts counts;
};

Run loadAll(const QStringList& paths, const QString& cacheRoot) {
    Run run;
    run.baselineMb = double(statusKb("VmRSS:")) / 1024;
    const bool peakReset = resetPeak();
    qint64 sampledKb = 0;
    std::vector<QImage> kept; // as a view keeps what it shows
    kept.reserve(size_t(paths.size()));
    int failed = 0;
    {
        ThumbnailLoader loader(cacheRoot);
        StallWatch watch;
        QEventLoop loop;
        QElapsedTimer clock;
        const auto arrived = [&] {
            if (kept.size() + size_t(failed) == size_t(kFirstScreen)) {
                run.firstMs = double(clock.nsecsElapsed()) / 1e6;
            }
            if (kept.size() % 25 == 0) {
                sampledKb = std::max(sampledKb, statusKb("VmRSS:"));
            }
            if (kept.size() + size_t(failed) == size_t(paths.size())) {
                run.totalMs = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        };
        QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, [&](const QString&, const QImage& image) {
            kept.push_back(image);
            arrived();
        });
        QObject::connect(&loader, &ThumbnailLoader::thumbnailFailed, [&](const QString& path) {
            std::fprintf(stderr, "no thumbnail for %s\n", qPrintable(path));
            ++failed;
            arrived();
        });
        clock.start();
        loader.request(paths);
        loader.prioritize(paths.mid(0, kFirstScreen));
        loop.exec();
        run.stallMs = watch.worstMs();
        run.counts = loader.counts();
    }
    if (failed) {
        std::exit(1);
    }
    const qint64 peakKb = peakReset ? statusKb("VmHWM:") : 0;
    run.peakMb = double(std::max(peakKb, sampledKb)) / 1024;
    return run;
}

// ----- the ThumbNails tab on a big folder -----

constexpr int kFolderFiles = 10000;
const char* const kFolderDir = "/tmp/lumetra-bench-thumbnails-folder-v1";
constexpr QSize kWindowSize(969, 628);

QString folderFile(int index) {
    return QStringLiteral("%1/IMG_%2.jpg")
        .arg(QString::fromLatin1(kFolderDir))
        .arg(index, 5, 10, QChar(u'0'));
}

void makeFolder() {
    const QString marker = QString::fromLatin1(kFolderDir) + QStringLiteral("/.complete");
    if (QFile::exists(marker)) {
        return;
    }
    std::printf("making %d photos of 320x240 in %s (once)...\n", kFolderFiles, kFolderDir);
    std::fflush(stdout);
    QDir().mkpath(QString::fromLatin1(kFolderDir));
    onEveryCore(kFolderFiles, [](int i) {
        const QByteArray jpeg = compress(syntheticPhoto(320, 240, unsigned(i)), 320, 240, 85);
        QFile file(folderFile(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    });
    QFile done(marker);
    done.open(QIODevice::WriteOnly);
}

// Runs the event loop until done() holds; false after timeoutMs.
template <typename F>
bool runUntil(F done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool met = done();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        met = done();
        if (met || clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    if (!met) {
        poll.start(1);
        loop.exec();
    }
    return met;
}

// Waits for the widget's next paint after now.
void waitForPaint(QWidget* widget, PaintCounter& counter) {
    const int before = counter.paints;
    widget->update();
    if (!runUntil([&] { return counter.paints > before; }, 10000)) {
        std::fprintf(stderr, "no paint\n");
        std::exit(1);
    }
}

struct FolderRun {
    double listedMs = 0;
    double stallMs = 0;
    double busyMs = 0;
    double picturesMs = 0;
};

// The plain way: list the folder, fill a bare list with the names, paint; all on the UI thread.
FolderRun plainFolder() {
    QWidget window;
    window.resize(kWindowSize);
    auto* list = new QListWidget(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    window.show();
    PaintCounter painted(list->viewport());
    waitForPaint(list->viewport(), painted);
    StallWatch watch;
    QElapsedTimer clock;
    clock.start();
    const QFileInfoList listing =
        QDir(QString::fromLatin1(kFolderDir)).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : listing) {
        list->addItem(file.fileName());
    }
    waitForPaint(list->viewport(), painted);
    FolderRun run;
    run.listedMs = double(clock.nsecsElapsed()) / 1e6;
    run.stallMs = watch.gapMs();
    if (list->count() != kFolderFiles) {
        std::fprintf(stderr, "plain list: %d entries\n", list->count());
        std::exit(1);
    }
    return run;
}

// The ThumbNails tab in a window of the main window's size, on a cold cache.
FolderRun tabFolder() {
    QTemporaryDir data;
    QTemporaryDir cache;
    AppPaths paths;
    paths.rootPath = data.path();
    Session session(paths);
    session.fileTypes.LoadPictureTypes();
    AlbumStore albums(session);
    SlideShowStore shows(session);
    QWidget window;
    window.resize(kWindowSize);
    auto* tab =
        new ThumbnailsTab(session, albums, shows, cache.filePath(QStringLiteral("thumbnails")), &window);
    (new QVBoxLayout(&window))->addWidget(tab);
    window.show();
    QListWidget* list = tab->ListBox7;
    PaintCounter painted(list->viewport());
    waitForPaint(list->viewport(), painted);

    FolderRun run;
    StallWatch watch;
    QElapsedTimer clock;
    clock.start();
    session.SETFOLDER = QString::fromLatin1(kFolderDir);
    tab->ScanThumbFolder();
    if (!runUntil([&] { return list->count() == kFolderFiles && session.TOTLTHMBDSP == kFolderFiles + 1; },
                  120000)) {
        std::fprintf(stderr, "the tab shows %d entries\n", list->count());
        std::exit(1);
    }
    waitForPaint(list->viewport(), painted);
    run.listedMs = double(clock.nsecsElapsed()) / 1e6;
    if (!runUntil([&] { return !tab->loading(); }, 600000)) {
        std::fprintf(stderr, "the pictures did not all arrive\n");
        std::exit(1);
    }
    waitForPaint(list->viewport(), painted);
    run.picturesMs = double(clock.nsecsElapsed()) / 1e6;
    run.stallMs = watch.gapMs();
    run.busyMs = watch.busyMs();
    if (list->count() != kFolderFiles) {
        std::fprintf(stderr, "the tab lost entries: %d\n", list->count());
        std::exit(1);
    }
    return run;
}

struct Figure {
    const char* name;
    std::vector<double> value;
    std::vector<double> reference;
    const char* unit;
    // PASS when value <= ratioBar * reference (ratioBar > 0) and value <= absoluteBar (absoluteBar > 0).
    double ratioBar;
    double absoluteBar;
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const bool loaderFigures = only.isEmpty() || only == QStringLiteral("loader");
    const bool folderFigures = only.isEmpty() || only == QStringLiteral("folder");
    if (loaderFigures) {
        makePhotos();
    }
    if (folderFigures) {
        makeFolder();
    }
    QStringList all, plain, withExif;
    for (int i = 0; i < kPhotos; ++i) {
        all << photoPath(i);
        (hasExifThumbnail(i) ? withExif : plain) << photoPath(i);
    }

    Figure coldPlain{"cold_plain", {}, {}, "ms", 1.2, 0};
    Figure coldExif{"cold_exif", {}, {}, "ms", 1.0 / 20, 0};
    Figure coldAll{"cold_all", {}, {}, "ms", 1.2, 0};
    Figure coldFirst{"cold_first30", {}, {}, "ms", 0, 500};
    Figure coldStall{"cold_stall", {}, {}, "ms", 0, 50};
    Figure warmAll{"warm_all", {}, {}, "ms", 1.0 / 10, 0};
    Figure warmFirst{"warm_first30", {}, {}, "ms", 0, 500};
    Figure warmStall{"warm_stall", {}, {}, "ms", 0, 50};
    Figure memory{"peak_memory", {}, {}, "MB", 0, 400};
    Figure folderListed{"folder_listed", {}, {}, "ms", 3.0, 0};
    Figure folderStall{"folder_stall", {}, {}, "ms", 0, 50};

    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d...\n", round + 1, rounds);
        std::fflush(stdout);
        if (folderFigures) {
            const FolderRun plainRun = plainFolder();
            const FolderRun tabRun = tabFolder();
            std::printf(
                "  folder of %d: listed %.0f ms (plain %.0f ms), every picture in %.0f ms, longest gap "
                "%.1f ms, most UI-thread work between two ticks %.1f ms\n",
                kFolderFiles, tabRun.listedMs, plainRun.listedMs, tabRun.picturesMs, tabRun.stallMs,
                tabRun.busyMs);
            std::fflush(stdout);
            folderListed.value.push_back(tabRun.listedMs);
            folderListed.reference.push_back(plainRun.listedMs);
            folderStall.value.push_back(tabRun.stallMs);
            folderStall.reference.push_back(plainRun.stallMs);
        }
        if (!loaderFigures) {
            continue;
        }
        const Floor floorPlain = decodeFloor(plain);
        const Floor floorExif = decodeFloor(withExif);
        const Floor floorAll = decodeFloor(all);
        {
            QTemporaryDir cache;
            coldPlain.value.push_back(loadAll(plain, cache.filePath(QStringLiteral("thumbnails"))).totalMs);
            coldPlain.reference.push_back(floorPlain.totalMs);
        }
        {
            QTemporaryDir cache;
            coldExif.value.push_back(loadAll(withExif, cache.filePath(QStringLiteral("thumbnails"))).totalMs);
            coldExif.reference.push_back(floorExif.totalMs);
        }
        QTemporaryDir cache;
        const QString root = cache.filePath(QStringLiteral("thumbnails"));
        const Run cold = loadAll(all, root);
        if (cold.counts.decoded != plain.size() || cold.counts.fromExif != withExif.size()) {
            std::fprintf(stderr, "cold run: %d decoded, %d from EXIF\n", cold.counts.decoded,
                         cold.counts.fromExif);
            return 1;
        }
        const Run warm = loadAll(all, root);
        if (warm.counts.fromCache != plain.size() || warm.counts.fromExif != withExif.size()) {
            std::fprintf(stderr, "warm run: %d from cache, %d from EXIF\n", warm.counts.fromCache,
                         warm.counts.fromExif);
            return 1;
        }
        const double floorFirst = floorAll.totalMs * kFirstScreen / kPhotos;
        coldAll.value.push_back(cold.totalMs);
        coldAll.reference.push_back(floorAll.totalMs);
        coldFirst.value.push_back(cold.firstMs);
        coldFirst.reference.push_back(floorFirst);
        coldStall.value.push_back(cold.stallMs);
        coldStall.reference.push_back(floorAll.stallMs);
        warmAll.value.push_back(warm.totalMs);
        warmAll.reference.push_back(cold.totalMs);
        warmFirst.value.push_back(warm.firstMs);
        warmFirst.reference.push_back(floorFirst);
        warmStall.value.push_back(warm.stallMs);
        warmStall.reference.push_back(floorAll.stallMs);
        memory.value.push_back(std::max(cold.peakMb, warm.peakMb));
        memory.reference.push_back(cold.baselineMb);
    }

    bool allPass = true;
    std::vector<const Figure*> figures;
    if (loaderFigures) {
        figures = {&coldPlain, &coldExif,  &coldAll,   &coldFirst, &coldStall,
                   &warmAll,   &warmFirst, &warmStall, &memory};
    }
    if (folderFigures) {
        figures.push_back(&folderListed);
        figures.push_back(&folderStall);
    }
    for (const Figure* f : figures) {
        // Memory: the worst round, not the middle one.
        const double value =
            f == &memory ? *std::max_element(f->value.begin(), f->value.end()) : median(f->value);
        const double reference = median(f->reference);
        const double ratio = reference > 0 ? value / reference : 0;
        const bool pass =
            (f->ratioBar <= 0 || ratio <= f->ratioBar) && (f->absoluteBar <= 0 || value <= f->absoluteBar);
        allPass = allPass && pass;
        char bar[32];
        if (f->ratioBar > 0) {
            std::snprintf(bar, sizeof bar, "%.3gx", f->ratioBar);
        } else {
            std::snprintf(bar, sizeof bar, "%.0f%s", f->absoluteBar, f->unit);
        }
        std::printf("RESULT thumbnails.%s value=%.1f%s reference=%.1f%s ratio=%.3f bar=%s %s\n", f->name,
                    value, f->unit, reference, f->unit, ratio, bar, pass ? "PASS" : "FAIL");
    }
    return allPass ? 0 : 1;
}
