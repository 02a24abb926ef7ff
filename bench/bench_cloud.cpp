// A whole album downloaded from a photo service (the local stand-in) into the download folder and the
// album table, at the size of a real album.
//
//   cloud.album_download: DownloadAlbum of 30 photos (2000 x 1500 JPEG, about 23 MB) — the engine with
//                         the client on its cloud thread, each file written safely, a preview decoded
//                         at 320 x 240, each photo added to the album table, the header at the end —
//                         vs the same 30 GETs with a plain QNetworkAccessManager written to files and
//                         each decoded once at 320 x 240; interleaved runs, medians; bar 1.5
//   cloud.ui_stall:       the longest gap between ticks of a 5 ms timer on the UI thread during those
//                         downloads (the worst run); bar 50 ms
#include "BenchSupport.h"
#include "CloudMock.h"
#include "GoogleAlbumFixture.h"
#include "StallMeter.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "cloud/CloudAlbumDownload.h"
#include "cloud/CloudEndpoint.h"
#include "cloud/CloudThread.h"
#include "organizer/AlbumStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace lumetra;
using namespace lumetra::cloud;

namespace {

constexpr int kPhotos = 30;
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kRuns = 5;

QByteArray photoBytes(int seed) {
    std::vector<unsigned char> rgb = syntheticPhoto(kWidth, kHeight, unsigned(seed) + 1);
    const QImage image(rgb.data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return buffer.data();
}

struct EngineRun {
    double ms = 0;
    double stallMs = 0;
    bool ok = false;
};

// The real path: a fresh data folder and album table, the engine with the client on its thread.
EngineRun engineRun(CloudClient* client, const QList<Photo>& photos) {
    QTemporaryDir data;
    AppPaths paths;
    paths.rootPath = data.path();
    paths.createDataFolders();
    Session session(paths);
    AlbumStore albums(session);
    albums.OpenAlbumFile(paths.dataPath(QStringLiteral("Favorites/Favorites.cds")));
    CloudAlbumDownload engine(client, albums, session);
    QSignalSpy finished(&engine, &CloudAlbumDownload::finished);

    EngineRun run;
    StallMeter meter;
    QElapsedTimer timer;
    timer.start();
    engine.start(photos, {paths.picturesFolder(), QStringLiteral("Bench Album"),
                          QStringLiteral("https://lh3.googleusercontent.com/cover"), QStringLiteral("Normal"),
                          QStringLiteral("Family")});
    finished.wait(600000);
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.stallMs = meter.longestMs();
    if (finished.size() == 1) {
        const auto result = finished.first().first().value<AlbumDownloadResult>();
        run.ok = result.saved == kPhotos && !result.failure;
        if (result.failure) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(result.failure->message));
        }
    }
    return run;
}

// The anchor: every GET given to one QNetworkAccessManager, each answer written to a file and decoded
// once at 320 x 240, all on this thread.
double plainRun(const QList<Photo>& photos) {
    QTemporaryDir folder;
    QNetworkAccessManager network;
    QElapsedTimer timer;
    timer.start();
    int left = photos.size();
    QEventLoop loop;
    for (int i = 0; i < photos.size(); ++i) {
        // The photo's picture address, as the client asks for it.
        QNetworkReply* reply = network.get(QNetworkRequest(cloudUrl(photos[i].pictureUrl)));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, i] {
            const QByteArray bytes = reply->readAll();
            reply->deleteLater();
            QFile file(folder.filePath(QStringLiteral("%1.jpg").arg(i)));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
            }
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setScaledSize(QSize(320, 240));
            if (reader.read().isNull()) {
                std::fprintf(stderr, "the plain run could not decode photo %d\n", i);
            }
            if (--left == 0) {
                loop.quit();
            }
        });
    }
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    registerCloudTypes();
    test::CloudMock mock({QStringLiteral("google")});
    const QString started = mock.start();
    if (!started.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(started));
        return 1;
    }

    std::vector<QByteArray> bytes(kPhotos);
    onEveryCore(kPhotos, [&](int i) { bytes[i] = photoBytes(i); });
    qint64 total = 0;
    for (const QByteArray& picture : bytes) {
        total += picture.size();
    }
    CloudThread thread;
    test::GoogleAlbumFixture album(thread, mock.issueTokens());
    QList<test::GoogleAlbumFixture::Item> items;
    for (int i = 0; i < kPhotos; ++i) {
        items.append({QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')), bytes[i],
                      QStringLiteral("Photo %1").arg(i + 1)});
    }
    if (!album.fill(QStringLiteral("Bench Album"), items)) {
        std::fprintf(stderr, "the album could not be made at the service: %s\n", qPrintable(album.failure()));
        return 1;
    }
    const QList<Photo> photos = album.photos();
    CloudClient* client = album.client();
    std::printf("%d photos of %dx%d, %.1f MB, at the Google Photos stand-in\n", kPhotos, kWidth, kHeight,
                double(total) / 1e6);

    std::vector<double> engine;
    std::vector<double> plain;
    double stall = 0;
    // Run 0 warms both paths up (connections, plugin loading, first allocations) and is not counted.
    for (int run = 0; run <= kRuns; ++run) {
        const EngineRun measured = engineRun(client, photos);
        if (!measured.ok) {
            return 1;
        }
        const double reference = plainRun(photos);
        std::printf("run %d%s: download %.0f ms (longest UI gap %.1f ms), plain %.0f ms\n", run,
                    run == 0 ? " (warm-up)" : "", measured.ms, measured.stallMs, reference);
        std::fflush(stdout);
        if (run > 0) {
            engine.push_back(measured.ms);
            plain.push_back(reference);
            stall = std::max(stall, measured.stallMs);
        }
    }
    printRatioResult("cloud", "album_download", median(engine), median(plain), 1.5);
    std::printf("RESULT cloud.ui_stall value=%.1fms bar=50ms %s\n", stall, stall <= 50 ? "PASS" : "FAIL");
    return 0;
}
