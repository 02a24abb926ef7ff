#include "media/MediaPlayer.h"
#include "media/MusicPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace lumetra;

namespace {

// Runs the ffmpeg tool; the tests make every file they play.
bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

QStringList lavfi(const QString& source) {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// Waits for the next picture and returns it.
QImage nextFrame(MediaPlayer& player, int timeoutMs = 3000) {
    QSignalSpy frames(&player, &MediaPlayer::frameReady);
    if (!frames.wait(timeoutMs)) {
        return {};
    }
    return frames.last().at(0).value<QImage>();
}

// Plays the open file from its start to its end and returns the seconds its time took to run, from the
// moment it started to move (a sound server may take a moment to start a new stream).
double playThrough(MediaPlayer& player) {
    QSignalSpy finished(&player, &MediaPlayer::finished);
    player.Play();
    QElapsedTimer clock;
    clock.start();
    while (player.Position() == 0.0 && clock.elapsed() < 5000) {
        QTest::qWait(1);
    }
    const double startedAt = player.Position();
    clock.start();
    if (!finished.wait(30000)) {
        return -1;
    }
    // What ran before the clock was read counts at the speed the file plays.
    return clock.nsecsElapsed() / 1e9 + startedAt * player.speedFactor();
}

// Overwrites the payload of every top-level "mdat" box of an MP4 file (its coded pictures and sound)
// with random bytes, leaving the index whole: the file still opens, and nothing in it decodes.
bool scrambleMediaData(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = in.readAll();
    QRandomGenerator random(11);
    bool found = false;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const qsizetype size = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (size < 8 || at + size > bytes.size()) {
            return false;
        }
        if (bytes.mid(at + 4, 4) == "mdat") {
            for (qsizetype i = at + 8; i < at + size; ++i) {
                bytes[i] = char(random.bounded(256));
            }
            found = true;
        }
        at += size;
    }
    QFile out(to);
    return found && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString video = QStringLiteral("testsrc=size=320x240:rate=25");
        const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100");
        QVERIFY(ffmpeg(lavfi(video) + lavfi(tone) +
                       QStringList{"-t", "3", "-shortest", "-pix_fmt", "yuv420p", path("clip.mp4")}));
        QVERIFY(ffmpeg(lavfi(tone) + QStringList{"-t", "3", path("tone.wav")}));
        QVERIFY(ffmpeg(lavfi(tone) + QStringList{"-t", "3", "-c:a", "libmp3lame", path("tone.mp3")}));
        QVERIFY(ffmpeg(lavfi(video) + QStringList{"-t", "3", "-pix_fmt", "yuv420p", path("silent.mp4")}));
        QVERIFY(ffmpeg(
            lavfi(QStringLiteral("testsrc=size=160x120:rate=25")) + lavfi(tone) +
            QStringList{"-t", "2", "-shortest", "-c:v", "mpeg2video", "-c:a", "mp2", path("short.mpg")}));
        QVERIFY(ffmpeg(lavfi(tone) + QStringList{"-t", "2", path("short.wav")}));
        QVERIFY(ffmpeg(lavfi(QStringLiteral("testsrc=size=160x120:rate=25")) +
                       QStringList{"-t", "2", "-pix_fmt", "yuv420p", path("short-silent.mp4")}));
        // An MP4 cut in half loses its index (written last); an MPEG file cut in half still opens.
        for (const auto& [from, to] : {std::pair{"clip.mp4", "cut.mp4"}, std::pair{"short.mpg", "cut.mpg"}}) {
            QFile in(path(QString::fromLatin1(from)));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile out(path(QString::fromLatin1(to)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(in.read(in.size() / 2));
        }
        QFile junk(path(QStringLiteral("junk.mp3")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        // Files that open but hold nothing that decodes: coded data overwritten, or damaged on the way.
        QVERIFY(scrambleMediaData(path(QStringLiteral("clip.mp4")), path(QStringLiteral("scrambled.mp4"))));
        QVERIFY(scrambleMediaData(path(QStringLiteral("silent.mp4")),
                                  path(QStringLiteral("scrambled-silent.mp4"))));
        QVERIFY(ffmpeg(QStringList{"-i", path("silent.mp4"), "-c", "copy", "-bsf:v", "noise=amount=2",
                                   path("noisy.mkv")}));
        QFile noise(path(QStringLiteral("noise.mp4")));
        QVERIFY(noise.open(QIODevice::WriteOnly));
        QByteArray randomBytes(64 * 1024, Qt::Uninitialized);
        QRandomGenerator random(3);
        for (char& c : randomBytes) {
            c = char(random.bounded(256));
        }
        noise.write(randomBytes);
        // The start of an MPEG file only: its header and a few damaged packets.
        QFile mpeg(path(QStringLiteral("short.mpg")));
        QVERIFY(mpeg.open(QIODevice::ReadOnly));
        QFile stub(path(QStringLiteral("stub.mpg")));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write(mpeg.read(6000));
    }

    void opensWithDurationAndPicture_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::newRow("mp4 with sound") << "clip.mp4" << true << true;
        QTest::newRow("wav") << "tone.wav" << false << true;
        QTest::newRow("mp3") << "tone.mp3" << false << true;
        QTest::newRow("mp4 without sound") << "silent.mp4" << true << false;
    }
    void opensWithDurationAndPicture() {
        QFETCH(QString, file);
        QFETCH(bool, video);
        QFETCH(bool, audio);
        MediaPlayer player;
        QCOMPARE(player.Duration(), 0.0);
        QVERIFY2(player.OpenMovie(path(file), 0, true), qPrintable(player.errorString()));
        QVERIFY(std::abs(player.Duration() - 3.0) <= 0.05);
        QCOMPARE(player.hasVideo(), video);
        QCOMPARE(player.hasAudio(), audio);
        QCOMPARE(player.Position(), 0.0);
        QVERIFY(!player.Playing());
        if (video) {
            const QImage first = nextFrame(player);
            QCOMPARE(first.size(), QSize(320, 240));
            QCOMPARE(player.currentFrame(), first);
        } else {
            QVERIFY(player.currentFrame().isNull());
        }
        player.CloseMovie();
        QCOMPARE(player.Duration(), 0.0);
        QVERIFY(!player.isOpen());
    }

    // Speed comes from the filters; the playing time of a whole file follows it.
    void speedChangesPlayingTime_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("sound clock") << "short.wav";
        QTest::newRow("system clock") << "short-silent.mp4";
        QTest::newRow("film with sound") << "short.mpg";
    }
    void speedChangesPlayingTime() {
        QFETCH(QString, file);
        MediaPlayer player;
        QVERIFY(player.OpenMovie(path(file)));
        const double normal = playThrough(player);
        QVERIFY(normal > 0);
        QCOMPARE(player.Position(), player.Duration());
        QVERIFY(!player.Playing());
        struct Speed {
            const char* video;
            const char* audio;
            double factor;
        };
        for (const Speed& speed :
             {Speed{"setpts=2.0*PTS", "atempo=0.5", 2.0}, Speed{"setpts=0.5*PTS", "atempo=2.0", 0.5}}) {
            QVERIFY(player.OpenMovie(path(file)));
            player.setVideoFilters(QString::fromLatin1(speed.video));
            player.setAudioFilters(QString::fromLatin1(speed.audio));
            QCOMPARE(player.speedFactor(), speed.factor);
            const double took = playThrough(player);
            QVERIFY2(std::abs(took / normal / speed.factor - 1.0) <= 0.10,
                     qPrintable(QStringLiteral("%1 at x%2 took %3 s, normal %4 s")
                                    .arg(file)
                                    .arg(speed.factor)
                                    .arg(took)
                                    .arg(normal)));
            QCOMPARE(player.Position(), player.Duration());
        }
    }

    void seekAndPauseKeepThePosition_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("sound clock") << "clip.mp4";
        QTest::newRow("system clock") << "silent.mp4";
    }
    void seekAndPauseKeepThePosition() {
        QFETCH(QString, file);
        MediaPlayer player;
        QVERIFY(player.OpenMovie(path(file)));
        player.Play();
        QVERIFY(player.Playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0.1, 5000);
        player.setPosition(2.0);
        QVERIFY(std::abs(player.Position() - 2.0) <= 0.05);
        player.Pause();
        QVERIFY(player.Paused());
        QVERIFY(!player.Playing());
        const double at = player.Position();
        QVERIFY(std::abs(at - 2.0) <= 0.05);
        QTest::qWait(300);
        QCOMPARE(player.Position(), at);
        // Seeking while paused shows the picture there and stays paused.
        player.setPosition(1.0);
        QVERIFY(!nextFrame(player).isNull());
        QVERIFY(std::abs(player.Position() - 1.0) <= 0.05);
        QVERIFY(player.Paused());
        // Play goes on from there.
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 1.1, 5000);
        QVERIFY(player.Position() < 2.0);
    }

    void stepShowsTheNextPicture() {
        MediaPlayer player;
        QVERIFY(player.OpenMovie(path(QStringLiteral("clip.mp4"))));
        QImage shown = nextFrame(player);
        QVERIFY(!shown.isNull());
        player.setPosition(1.0);
        shown = nextFrame(player);
        const double at = player.Position();
        for (int i = 1; i <= 3; ++i) {
            player.StepForward();
            const QImage next = nextFrame(player);
            QVERIFY(!next.isNull());
            QVERIFY(next != shown); // the test pattern's counter moves on every picture
            QVERIFY(std::abs(player.Position() - (at + i * 0.04)) <= 0.041);
            QVERIFY(player.Paused());
            shown = next;
        }
    }

    void volumeScalesTheSamples() {
        MediaPlayer player;
        qint64 handed = 0;
        int loudest = 0;
        player.setSampleTap([&](const qint16* samples, qsizetype count) {
            // On the output thread; the test reads the totals only after closing joined it.
            for (qsizetype i = 0; i < count; ++i) {
                loudest = std::max(loudest, std::abs(int(samples[i])));
            }
            handed += count;
        });
        QMap<double, int> peaks;
        for (const double volume : {1.0, 0.5, 0.0}) {
            handed = 0;
            loudest = 0;
            QVERIFY(player.OpenMovie(path(QStringLiteral("short.wav"))));
            if (!player.audioDeviceActive()) {
                QSKIP("no audio device (scripts/test.sh starts a PulseAudio null sink)");
            }
            player.setVolume(volume);
            player.Play();
            QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0.5, 5000);
            player.CloseMovie();
            QVERIFY(handed > 20000);
            peaks[volume] = loudest;
        }
        QVERIFY(peaks[1.0] > 1000);
        QVERIFY2(std::abs(peaks[0.5] * 2 - peaks[1.0]) <= 4, qPrintable(QString::number(peaks[0.5])));
        QCOMPARE(peaks[0.0], 0);
    }

    void badFilesGiveAnErrorAndLeaveThePlayerUsable_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp4 cut short") << "cut.mp4";
        QTest::newRow("not media") << "junk.mp3";
        QTest::newRow("missing") << "nowhere.avi";
    }
    void badFilesGiveAnErrorAndLeaveThePlayerUsable() {
        QFETCH(QString, file);
        MediaPlayer player;
        QVERIFY(!player.OpenMovie(path(file)));
        QVERIFY(player.errorString().contains(file));
        QVERIFY(!player.isOpen());
        QCOMPARE(player.Duration(), 0.0);
        player.Play(); // nothing open: nothing happens
        QVERIFY(!player.Playing());
        QVERIFY(player.OpenMovie(path(QStringLiteral("clip.mp4"))));
        QVERIFY(player.errorString().isEmpty());
        QVERIFY(!nextFrame(player).isNull());
    }

    // Files that open but give no picture or sound: the player says so, closes the file and takes the
    // next one as if nothing had happened.
    void undecodableFilesAreReported_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp4 with scrambled pictures and sound") << "scrambled.mp4";
        QTest::newRow("mp4 with scrambled pictures") << "scrambled-silent.mp4";
        QTest::newRow("matroska with damaged packets") << "noisy.mkv";
    }
    void undecodableFilesAreReported() {
        QFETCH(QString, file);
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
        QVERIFY2(player.OpenMovie(path(file)), qPrintable(player.errorString()));
        player.Play();
        QVERIFY(errors.wait(15000));
        const QString message = errors.first().at(0).toString();
        QVERIFY2(message.startsWith(QLatin1Char('"') + file + QStringLiteral("\" cannot be played: ")),
                 qPrintable(message));
        QVERIFY2(message.size() > file.size() + 20, qPrintable(message)); // the reason follows
        QCOMPARE(player.errorString(), message);
        QVERIFY(!player.isOpen());
        QVERIFY(!player.Playing());
        QCOMPARE(player.Duration(), 0.0);
        QVERIFY(player.OpenMovie(path(QStringLiteral("clip.mp4"))));
        QVERIFY(!nextFrame(player).isNull());
        QSignalSpy finished(&player, &MediaPlayer::finished);
        player.setPosition(2.5);
        player.Play();
        QVERIFY(finished.wait(10000));
        QCOMPARE(errors.size(), 1);
    }

    // Whatever a damaged file holds, the player either refuses it at once or plays it to an end or an
    // error: it never sits there playing nothing.
    void damagedFilesNeverHang_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("random bytes") << "noise.mp4";
        QTest::newRow("start of an mpeg file") << "stub.mpg";
        QTest::newRow("mpeg file cut in half") << "cut.mpg";
        QTest::newRow("mp4 cut in half") << "cut.mp4";
    }
    void damagedFilesNeverHang() {
        QFETCH(QString, file);
        MediaPlayer player;
        player.setStartTimeout(2000);
        if (!player.OpenMovie(path(file))) {
            QVERIFY2(player.errorString().contains(file + QStringLiteral("\" cannot be played: ")),
                     qPrintable(player.errorString()));
            return;
        }
        QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
        QSignalSpy finished(&player, &MediaPlayer::finished);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() || !finished.isEmpty(), 15000);
        QVERIFY(!player.Playing());
    }

    void fileCutShortPlaysWhatIsThere() {
        MediaPlayer player;
        QVERIFY2(player.OpenMovie(path(QStringLiteral("cut.mpg"))), qPrintable(player.errorString()));
        QSignalSpy finished(&player, &MediaPlayer::finished);
        player.setPosition(0.5);
        player.Play();
        QVERIFY(finished.wait(10000));
        QVERIFY(!player.Playing());
    }

    void closingWhilePlayingStopsEverything() {
        auto player = std::make_unique<MediaPlayer>();
        QVERIFY(player->OpenMovie(path(QStringLiteral("clip.mp4"))));
        player->Play();
        QTest::qWait(200);
        player.reset(); // joins the decoder, presenter and output threads (the sanitizers watch this)
        MediaPlayer again;
        QVERIFY(again.OpenMovie(path(QStringLiteral("clip.mp4"))));
        again.Play();
        QTest::qWait(100);
        QVERIFY(again.OpenMovie(path(QStringLiteral("tone.mp3")))); // reopening closes the film
        QVERIFY(!again.hasVideo());
    }

    void musicPlayerForShows() {
        MusicPlayer music;
        QCOMPARE(music.duration(), 0.0);
        QCOMPARE(music.currentTime(), music.duration()); // nothing loaded counts as ended
        music.setFileName(path(QStringLiteral("short.wav")));
        QVERIFY(music.play());
        QVERIFY(music.isPlaying());
        QVERIFY(std::abs(music.duration() - 2.0) <= 0.05);
        QTRY_VERIFY_WITH_TIMEOUT(music.currentTime() > 0.2, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!music.isPlaying(), 5000);
        QCOMPARE(music.currentTime(), music.duration());
        music.clear();
        QVERIFY(music.fileName().isEmpty());
        music.setFileName(path(QStringLiteral("junk.mp3")));
        QVERIFY(!music.play());
        QVERIFY(!music.errorString().isEmpty());
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
