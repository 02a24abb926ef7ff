#include "FakeShowMusic.h"
#include "ShowFixture.h"
#include "slideshow/ShowSequence.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

const QString kShow = QStringLiteral("Beach");

class ShowSequenceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString file(const QString& name) const { return dir_.filePath(name); }
    QString picture(const QString& name) const {
        return ShowFixture::writePicture(file(name), QSize(64, 48), Qt::darkCyan);
    }
    QString musicFile(const QString& name) const {
        QFile out(file(name));
        out.open(QIODevice::WriteOnly);
        out.write("RIFF");
        return out.fileName();
    }

    // Every file of the folder with its bytes' hash and change time.
    QStringList folderState() const {
        QStringList state;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile in(path);
            QByteArray hash;
            if (QFileInfo(path).isFile() && in.open(QIODevice::ReadOnly)) {
                hash = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256).toHex();
            }
            state.append(path + u' ' + QString::fromLatin1(hash) + u' ' +
                         QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
        }
        state.sort();
        return state;
    }

    // A small PNG whose header declares width x height pixels.
    static QByteArray pngDeclaring(quint32 width, quint32 height) {
        auto be32 = [](quint32 v) {
            QByteArray bytes(4, '\0');
            for (int i = 0; i < 4; ++i) {
                bytes[i] = static_cast<char>(v >> (24 - 8 * i));
            }
            return bytes;
        };
        auto crc32 = [](const QByteArray& bytes) {
            quint32 crc = 0xffffffffu;
            for (const char byte : bytes) {
                crc ^= static_cast<quint8>(byte);
                for (int k = 0; k < 8; ++k) {
                    crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
                }
            }
            return ~crc;
        };
        auto chunk = [&](const char* type, const QByteArray& data) -> QByteArray {
            const QByteArray body = QByteArray(type) + data;
            return be32(static_cast<quint32>(data.size())) + body + be32(crc32(body));
        };
        const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
               chunk("IDAT", qCompress(QByteArray(100, '\0')).mid(4)) + chunk("IEND", {});
    }

    // Runs a show to its end on simulated time: the music plays on for each interval. Gives each
    // tick's record path, "close" at the end.
    static QStringList runToEnd(ShowSequence& sequence, FakeShowMusic& music, ShowStep step) {
        QStringList seen{QFileInfo(step.recordPath).fileName()};
        for (int ticks = 0; ticks < 50; ++ticks) {
            music.elapse(step.intervalMs / 1000.0);
            step = sequence.next();
            if (step.close) {
                seen.append(QStringLiteral("close"));
                return seen;
            }
            seen.append(QFileInfo(step.recordPath).fileName());
        }
        return seen;
    }

private Q_SLOTS:
    void init() {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void secondsTakeTheLeadingNumberClamped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("leading blank") << " 3" << 3;
        QTest::newRow("two digits") << "10" << 10;
        QTest::newRow("blank item") << "" << 0;
        QTest::newRow("blanks") << "   " << 0;
        QTest::newRow("item text") << " 7 Seconds" << 7;
        QTest::newRow("decimal") << "2.5" << 2;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("hour") << "3600" << 3600;
        QTest::newRow("over an hour") << "3601" << 3600;
        QTest::newRow("twenty digits") << "99999999999999999999" << 3600;
    }
    void secondsTakeTheLeadingNumberClamped() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(ShowSequence::seconds(text), seconds);
        QCOMPARE(ShowSequence::intervalMs(text, ShowSequence::kLaterExtraMs), seconds * 1000LL + 3000);
    }

    void intervalsThenTheEndRuleThenClose() {
        ShowFixture fixture(dir_.path());
        // Written out of order: play order is path order.
        fixture.addPicture(kShow, picture(QStringLiteral("c.jpg")), QStringLiteral("10"));
        fixture.addPicture(kShow, picture(QStringLiteral("a.jpg")), QStringLiteral(" 3"));
        fixture.addPicture(kShow, picture(QStringLiteral("b.jpg")), QStringLiteral(" 5"));
        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);

        ShowStep step = sequence.start(fixture.picturesFile, fixture.audioFile, kShow);
        QCOMPARE(step.path, file(QStringLiteral("a.jpg")));
        QCOMPARE(step.intervalMs, 7000);
        QList<qint64> intervals;
        QStringList paths;
        QList<bool> flags;
        while (!(step = sequence.next()).close && intervals.size() < 10) {
            intervals.append(step.intervalMs);
            paths.append(QFileInfo(step.path).fileName());
            flags.append(sequence.closeFlag());
        }
        QCOMPARE(intervals, (QList<qint64>{8000, 13000, 13000}));
        QCOMPARE(paths, (QStringList{"b.jpg", "c.jpg", "c.jpg"}));
        QCOMPARE(flags, (QList<bool>{false, false, true}));
        QVERIFY(step.close);
        QVERIFY(music.played.isEmpty());
    }

    void keysAndClicksCloseOnlyAtTheEndEscapeAlways() {
        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kSolidFirstExtraMs);
        const ShowStep first = sequence.start({{picture(QStringLiteral("a.jpg")), QString(), QString()}}, {});
        QCOMPARE(first.intervalMs, 5000);
        QVERIFY(sequence.closesOnKey(Qt::Key_Escape));
        QVERIFY(!sequence.closesOnKey(Qt::Key_A));
        QVERIFY(!sequence.closesOnClick());
        const ShowStep again = sequence.next(); // passes the end: the picture again, blank time
        QCOMPARE(again.path, first.path);
        QCOMPARE(again.intervalMs, 3000);
        QVERIFY(sequence.closesOnKey(Qt::Key_A));
        QVERIFY(sequence.closesOnClick());
        QVERIFY(sequence.next().close);

        ShowSequence exited(music, ShowSequence::kFlatFirstExtraMs);
        exited.start({{picture(QStringLiteral("a.jpg")), QString(), QString()}}, {});
        exited.requestClose();
        QVERIFY(exited.closesOnKey(Qt::Key_Space));
    }

    void picturesRepeatWhileMusicPlaysEachFileOnce() {
        ShowFixture fixture(dir_.path());
        fixture.addPicture(kShow, picture(QStringLiteral("p1.jpg")), QStringLiteral(" 1"));
        fixture.addPicture(kShow, picture(QStringLiteral("p2.jpg")), QStringLiteral(" 1"));
        fixture.addMusic(kShow, musicFile(QStringLiteral("a.wav")));
        fixture.addMusic(kShow, file(QStringLiteral("b-missing.wav")));
        fixture.addMusic(kShow, musicFile(QStringLiteral("c.wav")));
        fixture.addMusic(QStringLiteral("Other"), musicFile(QStringLiteral("other.wav")));
        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);

        const ShowStep first = sequence.start(fixture.picturesFile, fixture.audioFile, kShow);
        QCOMPARE(first.intervalMs, 5000);
        QCOMPARE(music.played, QStringList{file(QStringLiteral("a.wav"))});
        // Ten seconds of music per file: a.wav covers three slots, c.wav (after the missing one) three
        // more, then the end rule.
        QCOMPARE(runToEnd(sequence, music, first), (QStringList{"p1.jpg", "p2.jpg", "p1.jpg", "p2.jpg",
                                                                "p1.jpg", "p2.jpg", "p2.jpg", "close"}));
        QCOMPARE(music.played, (QStringList{file(QStringLiteral("a.wav")), file(QStringLiteral("c.wav"))}));
        QCOMPARE(sequence.mediaCount(), 3);
    }

    void upcomingPathFollowsTheRun() {
        FakeShowMusic music;
        music.length = 100;
        const QString a = picture(QStringLiteral("a.jpg"));
        const QString b = picture(QStringLiteral("b.jpg"));
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);
        sequence.start({{a, QString(), QString()}, {b, QString(), QString()}},
                       {musicFile(QStringLiteral("m.wav"))});
        QCOMPARE(sequence.upcomingPath(), b);
        QCOMPARE(sequence.next().path, b);
        QCOMPARE(sequence.upcomingPath(), a); // music plays on: back to the first
        music.stop();
        QCOMPARE(sequence.upcomingPath(), b); // all music played: the last again
    }

    void aShowWithoutPicturesClosesAfterTwoTicks() {
        FakeShowMusic music;
        music.length = 1000;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);
        const ShowStep first =
            sequence.start(file(QStringLiteral("none.cds")), file(QStringLiteral("none.cds")), kShow);
        QVERIFY(first.path.isEmpty());
        QCOMPARE(first.intervalMs, ShowSequence::kEmptyShowIntervalMs);
        const ShowStep second = sequence.next();
        QVERIFY(!second.close);
        QVERIFY(second.path.isEmpty());
        QVERIFY(sequence.closeFlag());
        QVERIFY(sequence.next().close);

        // Music or not.
        ShowSequence withMusic(music, ShowSequence::kFlatFirstExtraMs);
        withMusic.start({}, {musicFile(QStringLiteral("long.wav"))});
        QVERIFY(music.isPlaying());
        QVERIFY(!withMusic.next().close);
        QVERIFY(withMusic.next().close);
    }

    void unknownOrBlankTransitionsSwitchAtOnce() {
        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs,
                              [](const QString& name) { return name == QLatin1String("FadeTransition"); });
        sequence.start(
            {{picture(QStringLiteral("a.jpg")), QStringLiteral(" 1"), QString()},
             {picture(QStringLiteral("b.jpg")), QStringLiteral(" 1"), QStringLiteral("FadeTransition")},
             {picture(QStringLiteral("c.jpg")), QStringLiteral(" 1"), QStringLiteral("Bogus")},
             {picture(QStringLiteral("d.jpg")), QStringLiteral(" 1"), QStringLiteral("   ")}},
            {});
        QCOMPARE(sequence.next().transition, QStringLiteral("FadeTransition"));
        const ShowStep unknown = sequence.next();
        QCOMPARE(unknown.path, file(QStringLiteral("c.jpg")));
        QVERIFY(unknown.transition.isEmpty());
        QVERIFY(sequence.next().transition.isEmpty());
    }

    void picturesThatCannotBeShownCountAsMissing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("device") << "device";
        QTest::newRow("video type") << "video";
        QTest::newRow("not a picture") << "garbage";
        QTest::newRow("over the size limit") << "huge";
    }
    void picturesThatCannotBeShownCountAsMissing() {
        QFETCH(QString, kind);
        QString path = file(QStringLiteral("bad.jpg"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // opening it would hang
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/zero");
        } else if (kind == QLatin1String("video")) {
            path = file(QStringLiteral("clip.mp4"));
            ShowFixture::writePicture(path, QSize(32, 32), Qt::red, "JPG");
        } else if (kind == QLatin1String("garbage")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("huge")) {
            path = file(QStringLiteral("huge.png"));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(pngDeclaring(20000, 20000));
        }
        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);
        const QString good = picture(QStringLiteral("good.jpg"));
        const ShowStep first =
            sequence.start({{good, QStringLiteral(" 1"), QString()},
                            {path, QStringLiteral(" 2"), QStringLiteral("FadeTransition")}},
                           {});
        QCOMPARE(first.path, good);
        const ShowStep bad = sequence.next();
        QVERIFY2(bad.path.isEmpty(), qPrintable(bad.path));
        QVERIFY(bad.transition.isEmpty());
        QCOMPARE(bad.recordPath, path);
        QCOMPARE(bad.intervalMs, 5000); // its slot still runs
    }

    void onlyTheShowsRecordsAreRead() {
        ShowFixture fixture(dir_.path());
        const QString quoted = QStringLiteral("Ann's \"best\"");
        fixture.addPicture(quoted, picture(QStringLiteral("z.jpg")), QStringLiteral(" 1"));
        fixture.addPicture(kShow, picture(QStringLiteral("x.jpg")), QStringLiteral(" 1"));
        fixture.addPicture(quoted, picture(QStringLiteral("y.jpg")), QStringLiteral(" 1"));
        const QList<ShowSlide> slides = ShowSequence::readPictures(fixture.picturesFile, quoted);
        QCOMPARE(slides.size(), 2);
        QCOMPARE(slides[0].path, file(QStringLiteral("y.jpg")));
        QCOMPARE(slides[1].path, file(QStringLiteral("z.jpg")));
        QVERIFY(ShowSequence::readMusic(fixture.audioFile, quoted).isEmpty()); // no music file at all
    }

    void tableFilesAreNeverCreatedOrChanged() {
        ShowFixture fixture(dir_.path());
        fixture.addPicture(kShow, picture(QStringLiteral("a.jpg")), QStringLiteral(" 1"));
        fixture.addPicture(kShow, picture(QStringLiteral("b.jpg")), QStringLiteral(" 1"));
        QFile::remove(fixture.audioFile);
        // A leftover of an interrupted save beside the table: a reader must leave it alone.
        QFile leftover(fixture.picturesFile + QStringLiteral(".partial"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("old");
        leftover.close();
        QTest::qWait(20); // lets a change show in the modification times
        const QStringList before = folderState();

        FakeShowMusic music;
        ShowSequence sequence(music, ShowSequence::kFlatFirstExtraMs);
        ShowStep step = sequence.start(fixture.picturesFile, fixture.audioFile, kShow);
        while (!step.close) {
            step = sequence.next();
        }
        QCOMPARE(folderState(), before);
        QVERIFY(!QFile::exists(fixture.audioFile));

        // A file that is not a table reads as no records and stays as it was.
        QFile damaged(fixture.audioFile);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(100, 'j'));
        damaged.close();
        const QStringList withDamaged = folderState();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not a table file")));
        QVERIFY(ShowSequence::readMusic(fixture.audioFile, kShow).isEmpty());
        QCOMPARE(folderState(), withDamaged);
    }
};

} // namespace

QTEST_GUILESS_MAIN(ShowSequenceTest)
#include "tst_showsequence.moc"
