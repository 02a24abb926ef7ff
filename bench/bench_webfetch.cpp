// A 12 MP JPEG (about 3.6 MB) fetched from a loopback server onto the turning cube of the real window.
//
//   webfetch.to_texture: from Enter in the address field to the first frame that shows the picture,
//                        median of rounds, against QNetworkAccessManager fetching the same address plus
//                        QImageReader decoding it at 2048 x 1536 on the UI thread (rounds interleaved).
//                        The window decodes the JPEG at 2000 x 1500, the size its decoder makes directly.
//   webfetch.ui_stall:   the longest gap between ticks of a 5 ms timer on the UI thread during the
//                        window's fetches.
#include "BenchSupport.h"
#include "WebPictureServer.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "sharing/CubeView.h"
#include "sharing/GetUrlWindow.h"
#include "web/PictureFetcher.h"

#include "app/Prompter.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class QuietPrompter : public lumetra::Prompter {
public:
    bool askYesNo(const QString&) override { return true; }
    void warn(const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
};

double anchorRound(QNetworkAccessManager& network, const QString& url) {
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QByteArray bytes = reply->readAll();
    reply->deleteLater();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(2048, 1536));
    const QImage picture = reader.read();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (picture.size() != QSize(2048, 1536)) {
        std::fprintf(stderr, "anchor decoded %dx%d\n", picture.width(), picture.height());
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir root;
    {
        const std::vector<unsigned char> rgb = syntheticPhoto(4000, 3000, 7);
        const QImage photo(rgb.data(), 4000, 3000, 4000 * 3, QImage::Format_RGB888);
        if (!photo.save(folder.filePath(QStringLiteral("photo.jpg")), "JPEG", 90)) {
            std::fprintf(stderr, "could not write the photo\n");
            return 1;
        }
    }
    std::printf("photo: %.1f MB\n",
                double(QFileInfo(folder.filePath(QStringLiteral("photo.jpg"))).size()) / 1e6);
    lumetra::test::WebPictureServer server;
    const QString failure = server.start(folder.path());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }

    lumetra::AppPaths paths = lumetra::AppPaths::fromWorkingDirectory();
    paths.rootPath = root.path();
    lumetra::Session session(paths);
    QuietPrompter prompter;
    lumetra::GetUrlWindow window(paths, session, prompter, {});
    window.resize(1200, 800);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("cube drawn with %s\n", window.Viewport3D1->usesOpenGL() ? "OpenGL" : "the flat picture");

    QElapsedTimer tickClock;
    qint64 lastTick = -1;
    double longestGap = 0;
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed();
        if (measuring && lastTick >= 0) {
            longestGap = std::max(longestGap, double(now - lastTick) / 1e6);
        }
        lastTick = now;
    });
    tickClock.start();
    ticker.start();

    QNetworkAccessManager network;
    std::vector<double> ours;
    std::vector<double> anchors;
    constexpr int kRounds = 7;
    for (int round = 0; round < kRounds; ++round) {
        // Each round a new address, so the window fetches again.
        const QString url = server.url(QStringLiteral("/files/photo.jpg?round=%1").arg(round));
        anchors.push_back(anchorRound(network, url));

        QEventLoop shown;
        QElapsedTimer clock;
        QMetaObject::Connection drawn =
            QObject::connect(window.Viewport3D1, &lumetra::CubeView::textureShown, &shown, &QEventLoop::quit);
        QMetaObject::Connection failed =
            QObject::connect(&window, &lumetra::GetUrlWindow::fetchFailed, &shown, &QEventLoop::quit);
        lastTick = -1;
        measuring = true;
        clock.start();
        window.CMBURL->setEditText(url);
        window.CMBURLKeyDown();
        shown.exec();
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        measuring = false;
        QObject::disconnect(drawn);
        QObject::disconnect(failed);
        if (window.shownAddress() != url) {
            std::fprintf(stderr, "round %d: the picture did not arrive\n", round);
            return 1;
        }
        std::printf("round %d: window %.1f ms, anchor %.1f ms, texture %dx%d\n", round, ours.back(),
                    anchors.back(), window.picture().width(), window.picture().height());
    }
    printRatioResult("webfetch", "to_texture", median(ours), median(anchors), 1.5);
    constexpr double kStallBar = 50;
    std::printf("RESULT webfetch.ui_stall value=%.1fms reference=%.1fms ratio=%.2f bar=%.0fms %s\n",
                longestGap, 5.0, longestGap / 5.0, kStallBar, longestGap <= kStallBar ? "PASS" : "FAIL");
    return 0;
}
