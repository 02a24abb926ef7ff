// Web addresses in the FFmpeg player, against the local picture server: a film over http plays;
// https with an untrusted certificate, a stalled server and other protocols are refused; and none of
// it keeps the calling thread waiting.
#include "media/MediaPlayer.h"

#include "WebPictureServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using lumetra::MediaPlayer;

class MediaAddressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=10"), QStringLiteral("-t"),
                      QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      folder_.filePath(QStringLiteral("clip.mp4"))});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QString failure = plain_.start(folder_.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = secure_.start(folder_.path(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void addresses_data() {
        QTest::addColumn<QString>("address"); // "~" the http server, "^" the https one
        QTest::addColumn<bool>("plays");
        QTest::addColumn<QString>("reason");
        QTest::newRow("http film") << "~/files/clip.mp4" << true << "";
        QTest::newRow("redirected") << "~/redirect/2/clip.mp4" << true << "";
        QTest::newRow("self-signed https") << "^/files/clip.mp4" << false << "cannot be played";
        QTest::newRow("stalled server") << "~/stall/clip.mp4" << false << "cannot be played";
        QTest::newRow("missing") << "~/files/none.mp4" << false << "cannot be played";
        QTest::newRow("file") << "file:///etc/hostname" << false << "only http and https";
        QTest::newRow("ftp") << "ftp://127.0.0.1/clip.mp4" << false << "only http and https";
    }
    void addresses() {
        QFETCH(QString, address);
        QFETCH(bool, plays);
        QFETCH(QString, reason);
        if (address.startsWith(u'~')) {
            address = plain_.url(address.mid(1));
        } else if (address.startsWith(u'^')) {
            address = secure_.url(address.mid(1));
        }
        MediaPlayer player;
        player.setAddressTimeout(2000);
        int answers = 0;
        bool opened = false;
        player.OpenAddress(address, [&](bool ok) {
            ++answers;
            opened = ok;
        });
        QCOMPARE(answers, 0); // never answered before the call returns
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 30000);
        QCOMPARE(opened, plays);
        QCOMPARE(player.isOpen(), plays);
        QVERIFY(!player.opening());
        if (plays) {
            QCOMPARE(player.fileName(), address);
            QVERIFY(player.hasVideo());
            QVERIFY(player.Duration() > 1.5);
        } else {
            QVERIFY2(player.errorString().contains(reason), qPrintable(player.errorString()));
        }
        player.CloseMovie();
    }

    // A close, a new open or the player's end while an address waits: the wait ends, and only the
    // newest open answers.
    void pendingOpenReplaced() {
        auto player = std::make_unique<MediaPlayer>();
        player->setAddressTimeout(60000);
        int stalledAnswers = 0;
        player->OpenAddress(plain_.url(QStringLiteral("/stall/a.mp4")), [&](bool) { ++stalledAnswers; });
        QVERIFY(player->opening());
        bool opened = false;
        player->OpenAddress(plain_.url(QStringLiteral("/files/clip.mp4")), [&](bool ok) { opened = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(opened, 30000);
        player->OpenAddress(plain_.url(QStringLiteral("/stall/b.mp4")), [&](bool) { ++stalledAnswers; });
        QVERIFY(!player->isOpen());
        player->CloseMovie();
        QVERIFY(!player->opening());
        player->OpenAddress(plain_.url(QStringLiteral("/stall/c.mp4")), [&](bool) { ++stalledAnswers; });
        player.reset(); // must not wait for the server's 60 seconds, nor crash
        QCoreApplication::processEvents();
        QCOMPARE(stalledAnswers, 0);
    }

private:
    QTemporaryDir folder_;
    lumetra::test::WebPictureServer plain_;
    lumetra::test::WebPictureServer secure_;
};

QTEST_MAIN(MediaAddressTest)
#include "tst_mediaaddress.moc"
