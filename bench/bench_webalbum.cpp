// A web album of 200 camera-sized photos made from the web album panel (box 100 x 80, keep the aspect,
// local use, no zip), beside libjpeg-turbo's own 1/8-scale decode of the same files on all cores (the
// floor: no album can have its thumbnails sooner than its photos are decoded that small).
//
// The photos (4000 x 3000, JPEG quality 90, no embedded thumbnail) are made once into
// /tmp/lumetra-bench-webalbum-photos-v1 and reused by later runs. Rounds alternate the two, with the same
// files in the same cache state; the album is written into a fresh folder each round and checked.
//
// Figure (medians over the rounds):
//   batch.web_album   from run() to the panel's finished signal, pages and 200 thumbnails on disk
//                     (within 1.5x the floor)
// Usage: bench_webalbum [ROUNDS]   (3 by default)
#include "BenchSupport.h"
#include "PhotoFolder.h"
#include "app/Prompter.h"
#include "batch/PageOpener.h"
#include "batch/WebAlbumPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <turbojpeg.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kPhotos = 200;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const char* const kPhotoDir = "/tmp/lumetra-bench-webalbum-photos-v1";

const PhotoFolder kPhotoFolder{kPhotoDir, kPhotos, kWidth, kHeight, 3, TJFLAG_FASTDCT};

QString photoPath(int index) {
    return kPhotoFolder.path(index);
}

void makePhotos() {
    kPhotoFolder.makeOnce();
}

// libjpeg-turbo at 1/8 scale, reading each file whole, one thread per core with the files split between
// them, while this thread waits in its event loop as the panel's run does.
double decodeFloorMs(const QStringList& paths) {
    std::atomic<int> running{0};
    std::atomic<bool> failed{false};
    const int threadCount = std::max(1, QThread::idealThreadCount());
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    running = threadCount;
    threads.reserve(size_t(threadCount));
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
                if (tjDecompress2(handle, data, size, pixels.data(), w, 0, h, TJPF_BGRA, TJFLAG_FASTDCT) !=
                    0) {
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
    return total;
}

class SilentPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return true; }
    void warn(const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
};

class CountingOpener : public PageOpener {
public:
    QStringList opened;
    bool openPage(const QString& path) override {
        opened.append(path);
        return true;
    }
};

// The album from the panel, as the Batch tab's OK button starts it.
double albumMs(WebAlbumPanel& panel, CountingOpener& opener, const QStringList& paths) {
    QTemporaryDir site(qEnvironmentVariable("SITE_BASE", QStringLiteral("/tmp")) +
                       QStringLiteral("/lumetra-bench-webalbum-site-XXXXXX"));
    const QString location = site.filePath(QStringLiteral("album.Htm"));
    QEventLoop loop;
    bool succeeded = false;
    const auto connection =
        QObject::connect(&panel, &WebAlbumPanel::finished, &loop, [&](bool ok, const QString&) {
            succeeded = ok;
            loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    if (panel.run(paths, location) != WebAlbumPanel::Start::Started) {
        std::fprintf(stderr, "the album did not start\n");
        std::exit(1);
    }
    loop.exec();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    const int thumbnails =
        int(QDir(site.filePath(QStringLiteral("ZVNQ_ThumbNails"))).entryList(QDir::Files).size());
    const QSize first = QImageReader(site.filePath(QStringLiteral("ZVNQ_ThumbNails/_photo_000.jpg"))).size();
    if (!succeeded || thumbnails != kPhotos || first != QSize(100, 60) || !QFile::exists(location) ||
        opener.opened.value(opener.opened.size() - 1) != location) {
        std::fprintf(stderr, "the album is not complete (%d thumbnails, first %dx%d)\n", thumbnails,
                     first.width(), first.height());
        std::exit(1);
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    makePhotos();
    QStringList paths;
    for (int i = 0; i < kPhotos; ++i) {
        paths.append(photoPath(i));
    }
    SilentPrompter prompter;
    CountingOpener opener;
    WebAlbumPanel panel(QDir::tempPath(), prompter, opener);
    panel.show();

    std::vector<double> floor;
    std::vector<double> album;
    decodeFloorMs(paths); // the files into the page cache for both
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(decodeFloorMs(paths));
        album.push_back(albumMs(panel, opener, paths));
        std::printf("round %d: turbo 1/8 decode %.0f ms, album %.0f ms\n", round + 1, floor.back(),
                    album.back());
        std::fflush(stdout);
    }
    printRatioResult("batch", "web_album", median(album), median(floor), 1.5);
    return 0;
}
