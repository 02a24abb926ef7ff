// The flat slide-show window on fake time: a hand-moved ticker drives the show, and an animation
// driver whose clock the test moves steps the fade-in and the transitions.
#include "FakeAnimationDriver.h"
#include "FakeShowMusic.h"
#include "ManualTicker.h"
#include "ShowFixture.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "media/MusicPlayer.h"
#include "slideshow/FlatShowPlayer.h"
#include "slideshow/SlideCanvas.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace lumetra;

namespace {

// Key that ties the fixture's pictures and music to the settings: what is added under another name
// would not belong to the show being played.
const QString kShow = QStringLiteral("Holiday");
const QColor kBack(10, 20, 30);
// The frame colours are opaque and differ from the red, blue and yellow pictures of the frame
// test, so a pixel that equals one of them there can only come from a frame.
const QRgb kOuter = 0xFF00FF00;
const QRgb kInner = 0xFFFF00FF;

// Compares channel by channel and ignores alpha; the limit is inclusive, so with the default 3 a
// red of 252 still matches 255. Blended or scaled pixels need this, settled ones are compared
// exactly.
bool near(QRgb a, QRgb b, int tolerance = 3) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class FlatShowPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
    // Built anew on the same root folder as the session for each test run; it supplies the picture
    // and audio file paths that settings() hands to the player.
    std::unique_ptr<ShowFixture> fixture_;
    // One driver serves the whole run. It moves only animations, while the ticker moves only the
    // show, so a test has to step both to get past a fade and on to the next picture.
    FakeAnimationDriver driver_;
    FakeShowMusic music_;
    // Not owned: open() moves the ticker into the player and keeps this pointer to drive it. It
    // may be used only while that player lives, and the next open() replaces it.
    ManualTicker* ticker_ = nullptr;

    // Writes PNG data whatever suffix the name has, and returns the path to add to the show. The
    // default 160 x 90 has the proportions of the 400 x 225 window, so a fitted picture leaves no
    // background at the sides.
    QString picture(const QString& name, QColor color, QSize size = QSize(160, 90)) {
        return ShowFixture::writePicture(dir_.filePath(name), size, color, "PNG");
    }

    // Size choice 0 is the 400 x 225 window that most pixel positions in these tests rely on.
    // Frame sizes and stretching stay at their defaults; a test that needs them sets them on the
    // returned copy.
    ShowPlaySettings settings(int sizeChoice = 0) const {
        ShowPlaySettings s;
        s.show = kShow;
        s.picturesFile = fixture_->picturesFile;
        s.audioFile = fixture_->audioFile;
        s.sizeChoice = sizeChoice;
        s.backColor = kBack.rgb();
        s.outerFrameColor = kOuter;
        s.innerFrameColor = kInner;
        return s;
    }

    // A shown player whose first picture has begun to fade in (when it has one).
    QPointer<FlatShowPlayer> open(const ShowPlaySettings& s, ShowMusic* music = nullptr) {
        auto ticker = std::make_unique<ManualTicker>();
        // The address has to be taken before the unique_ptr is moved into the player, since the
        // local one is empty afterwards.
        ticker_ = ticker.get();
        // No owner is kept here because the player frees itself once closed. That is why tests
        // hold it in a QPointer, which turns null at that moment.
        auto* player = new FlatShowPlayer(*session_, s, music ? music : &music_, std::move(ticker));
        // The spy is attached before show() so that a picture arriving early is counted. The wait
        // below runs only while a picture is still due; otherwise it would sit out the full five
        // seconds for a signal already sent.
        QSignalSpy shown(player, &FlatShowPlayer::pictureShown);
        player->show();
        if (player->waitingForPicture()) {
            shown.wait(5000);
        }
        settle();
        return player;
    }

    // An animation's start goes through two queued calls before the driver steps it.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Moves the show's clock on, waiting for any picture it brings in to come on screen.
    void advance(FlatShowPlayer* player, qint64 ms) {
        // The tick may close the player, and the raw pointer would then dangle. The guard turns
        // null when the player is freed, so the check after the tick never touches a dead window.
        QPointer<FlatShowPlayer> guard = player;
        ticker_->advance(ms);
        if (guard && guard->waitingForPicture()) {
            QSignalSpy shown(player, &FlatShowPlayer::pictureShown);
            // A picture that cannot be loaded ends the wait with this signal instead of
            // pictureShown; without it, a skipped picture would run into the timeout.
            QSignalSpy skipped(player, &FlatShowPlayer::pictureSkipped);
            QTRY_VERIFY(!shown.isEmpty() || !skipped.isEmpty());
        }
        settle();
    }

    // Coordinates are those of the Image1 widget, and grab() paints it afresh, so the result is
    // what is on screen at the driver's current time.
    static QRgb pixel(FlatShowPlayer* player, int x, int y) {
        return player->findChild<QWidget*>(QStringLiteral("Image1"))->grab().toImage().pixel(x, y);
    }
    // QImage equality also compares the format, so the grab is converted to RGB32 before whole
    // screens are compared with each other or with a computed slide.
    static QImage screen(FlatShowPlayer* player) {
        return player->findChild<QWidget*>(QStringLiteral("Image1"))
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Taken by reference so that the caller's own pointer is watched. The retry loop runs the
    // event loop, which a deferred deletion needs to take place.
    static void closed(QPointer<FlatShowPlayer>& player) {
        QTRY_VERIFY(player.isNull()); // freed on close
    }

private Q_SLOTS:
    // Done once, before any player exists, so that every fade and transition runs on the test's
    // clock from its start.
    void initTestCase() { driver_.install(); }

    // Qt Test calls this before each data row too, so rows never see each other's pictures or
    // session.
    void init() {
        QDir(dir_.path()).removeRecursively();
        // The wipe removes the folder itself and not just its contents, so it has to be made again
        // before the session and the fixture use it.
        QDir().mkpath(dir_.path());
        AppPaths paths;
        paths.rootPath = dir_.path();
        session_ = std::make_unique<Session>(paths);
        fixture_ = std::make_unique<ShowFixture>(dir_.path());
        // Assigned in place, which keeps the address that open() passes to players while dropping
        // the state of the previous test.
        music_ = FakeShowMusic();
    }

    void intervalsAndTheEndThroughTheWindow_data() {
        QTest::addColumn<QString>("closer");
        QTest::newRow("next tick") << "tick";
        QTest::newRow("any key") << "key";
        QTest::newRow("click") << "click";
    }
    // Plays three pictures to the end, then closes the window in the way the row names. The flag
    // in the session has to be up while the show runs and down once the window is gone.
    void intervalsAndTheEndThroughTheWindow() {
        QFETCH(QString, closer);
        // Added as c, a, b but expected on screen as a, b, c. The last argument is the display
        // time in seconds, padded to two characters.
        fixture_->addPicture(kShow, picture("c.png", Qt::blue), QStringLiteral("10"));
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 3"));
        fixture_->addPicture(kShow, picture("b.png", Qt::green), QStringLiteral(" 5"));
        QPointer<FlatShowPlayer> player = open(settings());
        QVERIFY(session_->SLIDESHOW_FLG);
        QCOMPARE(player->objectName(), QStringLiteral("TSSRun1"));
        QVERIFY(player->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(QFileInfo(player->shownPath()).fileName(), QStringLiteral("a.png"));

        // Before the end neither a key nor a click closes.
        QTest::keyClick(player, Qt::Key_A);
        QTest::mouseClick(player->findChild<QWidget*>(QStringLiteral("Image1")), Qt::LeftButton);
        // Closing frees the window later, so events are run first; otherwise the pointer could
        // still be set although the click had closed it.
        QCoreApplication::processEvents();
        QVERIFY(player);

        // The first picture is recorded before the loop, so three rounds give four entries: a, b,
        // c and c once more.
        QList<qint64> intervals{ticker_->remaining()};
        QStringList shown{QFileInfo(player->shownPath()).fileName()};
        for (int i = 0; i < 3; ++i) {
            // Stops one millisecond short of the tick, checks that nothing changed, then crosses
            // it. For the first picture that is 6999 and then 1.
            advance(player, ticker_->remaining() - 1);
            QCOMPARE(QFileInfo(player->shownPath()).fileName(), shown.last()); // not a moment early
            advance(player, 1);
            intervals.append(ticker_->remaining());
            shown.append(QFileInfo(player->shownPath()).fileName());
        }
        // The first picture gets four seconds on top of its own time and later ones three: 3 + 4 =
        // 7, 5 + 3 = 8, 10 + 3 = 13. The tick after the last picture leaves c up for another 13
        // seconds and sets the close flag; only from then on do a key, a click or the next tick
        // close the window.
        QCOMPARE(intervals, (QList<qint64>{7000, 8000, 13000, 13000}));
        QCOMPARE(shown, (QStringList{"a.png", "b.png", "c.png", "c.png"}));
        QVERIFY(player->sequence().closeFlag());
        QVERIFY(player->isVisible());

        if (closer == QLatin1String("tick")) {
            ticker_->advance(13000);
        } else if (closer == QLatin1String("key")) {
            QTest::keyClick(player, Qt::Key_A);
        } else {
            QTest::mouseClick(player->findChild<QWidget*>(QStringLiteral("Image1")), Qt::LeftButton);
        }
        closed(player);
        QVERIFY(!session_->SLIDESHOW_FLG);
    }

    void escapeOrTheExitButtonCloseAtOnce_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("Escape") << false;
        QTest::newRow("ExitBtn") << true;
    }
    // Unlike other keys and clicks, these two work while the show is still running; closing must
    // also stop the music and clear the session flag.
    void escapeOrTheExitButtonCloseAtOnce() {
        QFETCH(bool, button);
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 3"));
        fixture_->addMusic(kShow, picture("song.wav", Qt::black)); // plays in the fake player
        QPointer<FlatShowPlayer> player = open(settings(1));
        QVERIFY(music_.isPlaying());
        auto* exit = player->findChild<QToolButton*>(QStringLiteral("ExitBtn"));
        QVERIFY(exit);
        QCOMPARE(exit->size(), QSize(28, 28));
        // The button sits 35 pixels in from the right and bottom edges, which leaves 7 beside its
        // 28. On the 800 x 450 window that is (765, 415); after the resize below it has to follow
        // to (605, 365).
        QCOMPARE(exit->pos(), QPoint(player->width() - 35, player->height() - 35));
        player->resize(640, 400);
        QCOMPARE(exit->pos(), QPoint(640 - 35, 400 - 35));
        if (button) {
            QTest::mouseClick(exit, Qt::LeftButton);
        } else {
            QTest::keyClick(player, Qt::Key_Escape);
        }
        closed(player);
        QVERIFY(!music_.isPlaying());
        QVERIFY(!session_->SLIDESHOW_FLG);
    }

    void theFirstPictureFadesInOverTwoSeconds() {
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 3"));
        QPointer<FlatShowPlayer> player = open(settings());
        const QPoint middle(player->width() / 2, player->height() / 2);
        // Before the driver is stepped, the fade is at its start and only the background shows.
        QVERIFY(near(pixel(player, middle.x(), middle.y()), kBack.rgb()));
        driver_.step(1000);
        const QRgb half = pixel(player, middle.x(), middle.y());
        // Half of two seconds mixes red and the background evenly: (255 + 10) / 2 = 132, 20 / 2 =
        // 10, 30 / 2 = 15. The tolerance of 8 allows for rounding in the blend.
        QVERIFY2(near(half, qRgb((255 + 10) / 2, 20 / 2, 30 / 2), 8), qPrintable(QString::number(half, 16)));
        driver_.step(1000);
        QCOMPARE(player->fadeAnimation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(pixel(player, middle.x(), middle.y()), qRgb(255, 0, 0));
        QVERIFY(!player->framesShown());
        player->close();
    }

    void aTransitionEndsExactlyOnTheNextPicture() {
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 1"));
        // Portrait on purpose: fitted to a height of 225 it is about 127 wide, so background stays
        // visible at both sides once the transition is over.
        fixture_->addPicture(kShow, picture("b.png", Qt::blue, QSize(90, 160)), QStringLiteral(" 1"),
                             QStringLiteral("FadeTransition"));
        QPointer<FlatShowPlayer> player = open(settings());
        // Finishes the two-second fade first, so that the later steps move nothing but the
        // transition.
        driver_.step(2000);
        // One second of display time plus the four extra of the first picture brings the next one
        // in.
        advance(player, 5000);
        QVERIFY(player->transitionRunning());
        QCoreApplication::processEvents();
        auto* trackBar = player->findChild<QSlider*>(QStringLiteral("TrackBar1"));
        QCOMPARE(player->transitionAnimation()->duration(), 3000);
        QCOMPARE(player->transitionAnimation()->state(), QAbstractAnimation::Running);
        driver_.step(1500);
        // The slider carries the progress in percent: 1500 of 3000 ms is 50. Red and blue are then
        // mixed evenly in the middle, where both pictures have content.
        QCOMPARE(trackBar->value(), 50);
        const QPoint middle(player->width() / 2, player->height() / 2);
        const QRgb mixed = pixel(player, middle.x(), middle.y());
        QVERIFY2(near(mixed, qRgb(128, 0, 128), 8), qPrintable(QString::number(mixed, 16)));
        driver_.step(1500);
        QVERIFY(!player->transitionRunning());
        QCOMPARE(trackBar->value(), 100);
        // The still picture: the portrait picture fitted on its canvas, the background beside it.
        SlideCanvasSpec spec;
        spec.size = player->size();
        spec.background = kBack.rgb();
        // The same slide is built directly from the file and compared pixel for pixel, so a trace
        // of the old picture or a transition frame left behind would fail here.
        const QImage expected = makeSlide(dir_.filePath("b.png"), spec).still;
        QCOMPARE(screen(player), expected);
        QCOMPARE(pixel(player, 5, middle.y()), kBack.rgb());
        player->close();
    }

    void framesOnTransitionFramesOnly_data() {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::newRow("both") << 10 << 6;
        QTest::newRow("none") << 0 << 0;
    }
    void framesOnTransitionFramesOnly() {
        QFETCH(int, outer);
        QFETCH(int, inner);
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 1"));
        fixture_->addPicture(kShow, picture("b.png", Qt::blue), QStringLiteral(" 1"),
                             QStringLiteral("DissolveTransition"));
        fixture_->addPicture(kShow, picture("c.png", Qt::yellow), QStringLiteral(" 1"));
        ShowPlaySettings s = settings();
        s.outerFrameSize = outer;
        s.innerFrameSize = inner;
        // Stretching removes the background from the window, which matters because the edge pixels
        // are the ones probed.
        s.stretch = true; // the picture covers the window: what is not picture is frame
        QPointer<FlatShowPlayer> player = open(s);
        driver_.step(2000);
        const int w = player->width();
        const int h = player->height();
        QImage shot = screen(player);
        QCOMPARE(shot.pixel(1, h / 2), qRgb(255, 0, 0)); // no frames on the first picture

        advance(player, 5000);
        // A third of the three-second transition: frames are drawn only while it runs, so the grab
        // has to fall inside it.
        driver_.step(1000);
        shot = screen(player);
        if (outer > 0) {
            // The outer square frame straddles the window's edge; the inner one is centred on
            // (o, o) with its size reduced by round(1.9 o) = 19.
            QCOMPARE(shot.pixel(2, h / 2), kOuter);
            QCOMPARE(shot.pixel(w - 3, h / 2), kOuter);
            QCOMPARE(shot.pixel(w / 2, 2), kOuter);
            QCOMPARE(shot.pixel(w / 2, h - 3), kOuter);
            QCOMPARE(shot.pixel(outer, h / 2), kInner);
            QCOMPARE(shot.pixel(outer + w - 19, h / 2), kInner);
            QCOMPARE(shot.pixel(w / 2, outer + h - 19), kInner);
            QVERIFY(shot.pixel(outer + 4, h / 2) != kInner);
        } else {
            // A pen of width 0 would still leave a hairline.
            for (const QPoint p :
                 {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
                QVERIFY(shot.pixel(p) != kOuter && shot.pixel(p) != kInner);
            }
        }
        // True for the row without frames as well: the flag follows the transition and says
        // nothing about whether a frame had any width.
        QVERIFY(player->framesShown() == true);
        // With the 1000 above this completes the 3000 ms, so the next picture does not arrive
        // during a running transition.
        driver_.step(2000);
        // No transition: the picture switches at once, without frames.
        advance(player, 4000);
        QVERIFY(!player->transitionRunning());
        QVERIFY(!player->framesShown());
        shot = screen(player);
        // The driver has not been stepped since the switch, so yellow at the edge and in the
        // middle proves that no animation was involved.
        QCOMPARE(shot.pixel(2, h / 2), qRgb(255, 255, 0));
        QCOMPARE(shot.pixel(w / 2, h / 2), qRgb(255, 255, 0));
        player->close();
    }

    void displayModesAndTheDoubleClick() {
        // A wide picture with a dark band along its top on a 400 x 225 window.
        fixture_->addPicture(kShow, picture("a.png", Qt::red, QSize(100, 50)), QStringLiteral(" 3"));
        QPointer<FlatShowPlayer> player = open(settings(0));
        driver_.step(2000);
        QCOMPARE(player->size(), QSize(400, 225));
        const QRgb band = QColor(Qt::red).darker(300).rgb();
        // Two probes tell the three modes apart. (200, 4) lies above a fitted picture but in the
        // dark band of a stretched one; (120, 112) lies left of an unscaled picture, which spans x
        // 150 to 250. The player is captured by reference, so the lambda also serves the second
        // window.
        auto look = [&] {
            const QImage shot = screen(player);
            return QStringList{near(shot.pixel(200, 4), kBack.rgb()) ? "back"
                               : near(shot.pixel(200, 4), band)      ? "band"
                                                                     : "picture",
                               near(shot.pixel(120, 112), kBack.rgb()) ? "back" : "picture"};
        };
        QCOMPARE(player->fit(), SlideFit::Fitted);
        QCOMPARE(look(), (QStringList{"back", "picture"})); // 400 x 200 from y 12
        auto* image = player->findChild<QWidget*>(QStringLiteral("Image1"));
        QSignalSpy loaded(player, &FlatShowPlayer::pictureShown);
        QTest::mouseDClick(image, Qt::LeftButton);
        QCOMPARE(player->fit(), SlideFit::Unscaled);
        // The mode changes at once but the repainted picture may come later, hence the retrying
        // comparison.
        QTRY_COMPARE(look(), (QStringList{"back", "back"})); // 100 x 50 in the middle
        QCOMPARE(screen(player).pixel(200, 112), qRgb(255, 0, 0));
        QTest::mouseDClick(image, Qt::LeftButton);
        QCOMPARE(player->fit(), SlideFit::Stretched);
        QTRY_COMPARE(look(), (QStringList{"band", "picture"}));
        player->close();
        // Waits until the first window is gone, as the next one uses the same session and music
        // object.
        closed(player);

        // "Stretch Photo" keeps it stretched.
        ShowPlaySettings s = settings(0);
        s.stretch = true;
        player = open(s);
        driver_.step(2000);
        QCOMPARE(look(), (QStringList{"band", "picture"}));
        QTest::mouseDClick(player->findChild<QWidget*>(QStringLiteral("Image1")), Qt::LeftButton);
        // With stretching set in the settings, a double click has no next mode to go to.
        QCOMPARE(player->fit(), SlideFit::Stretched);
        player->close();
    }

    void windowPlaceBySizeChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QRect>("geometry");
        // Choices 0 to 3 are 25, 50, 75 and 100 percent of 1600 x 900, for example 1600 x 0.75 =
        // 1200 by 900 x 0.75 = 675. Choice -1 gives a square that follows no such scale.
        QTest::newRow("none") << -1 << QRect(350, 150, 800, 800);
        QTest::newRow("25") << 0 << QRect(250, 150, 400, 225);
        QTest::newRow("50") << 1 << QRect(150, 150, 800, 450);
        QTest::newRow("75") << 2 << QRect(80, 80, 1200, 675);
        QTest::newRow("100") << 3 << QRect(0, 0, 1600, 900);
    }
    void windowPlaceBySizeChoice() {
        QFETCH(int, choice);
        QFETCH(QRect, geometry);
        QCOMPARE(FlatShowPlayer::geometryFor(choice), geometry);
        QPointer<FlatShowPlayer> player = open(settings(choice));
        // A maximised window takes its size from the screen, so only its state is checked here;
        // the computed rectangle was compared above.
        if (choice == 3) {
            QVERIFY(player->windowState().testFlag(Qt::WindowMaximized));
        } else {
            QCOMPARE(player->size(), geometry.size());
        }
        QCOMPARE(player->palette().color(QPalette::Window), kBack);
        player->close();
    }

    void aPictureThatCannotBeShownLeavesThePreviousOne() {
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 1"));
        // This path is never written. A transition is named all the same, to show that none starts
        // when there is no picture to change to.
        fixture_->addPicture(kShow, dir_.filePath("b-missing.png"), QStringLiteral(" 1"),
                             QStringLiteral("FadeTransition"));
        fixture_->addPicture(kShow, picture("c.png", Qt::blue), QStringLiteral(" 1"),
                             QStringLiteral("NoSuchTransition"));
        QPointer<FlatShowPlayer> player = open(settings());
        driver_.step(2000);
        const QImage before = screen(player);
        QSignalSpy skipped(player.data(), &FlatShowPlayer::pictureSkipped);
        advance(player, 5000);
        QCOMPARE(skipped.size(), 1);
        QVERIFY(!player->transitionRunning());
        QCOMPARE(QFileInfo(player->shownPath()).fileName(), QStringLiteral("a.png"));
        QCOMPARE(screen(player), before);
        // The skipped picture keeps its one second plus three, so the rest of the show stays on
        // time.
        QCOMPARE(ticker_->remaining(), 4000); // its slot still runs
        advance(player, 4000);                // an unknown transition: at once
        QVERIFY(!player->transitionRunning());
        QCOMPARE(screen(player).pixel(player->width() / 2, player->height() / 2), qRgb(0, 0, 255));
        player->close();
    }

    // With nothing to load, open() does not wait for a picture. The first tick only sets the close
    // flag and the second one closes.
    void aShowWithoutPicturesClosesAfterTwoTicks() {
        QPointer<FlatShowPlayer> player = open(settings());
        QVERIFY(player->shownPath().isEmpty());
        ticker_->advance(ticker_->remaining());
        QVERIFY(player);
        QVERIFY(player->sequence().closeFlag());
        ticker_->advance(ticker_->remaining());
        closed(player);
    }

    void realMusicAdvancesAndStopsOnClose() {
        // Returns false both when the tool cannot be started and when it reports an error, and
        // either way the test is skipped instead of failed.
        auto makeTone = [this](const QString& name, int hz) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-v", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("sine=frequency=%1").arg(hz), "-t", "1", dir_.filePath(name)});
            return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        };
        if (!makeTone("1.wav", 440) || !makeTone("2.wav", 660)) {
            QSKIP("the ffmpeg tool is not there");
        }
        fixture_->addPicture(kShow, picture("a.png", Qt::red), QStringLiteral(" 1"));
        fixture_->addMusic(kShow, dir_.filePath("1.wav"));
        fixture_->addMusic(kShow, dir_.filePath("2.wav"));
        // Declared before the player is opened and still alive when closed() returns, because the
        // player works with a plain pointer to it.
        MusicPlayer music;
        QPointer<FlatShowPlayer> player = open(settings(), &music);
        QVERIFY(music.isPlaying());
        QCOMPARE(music.fileName(), dir_.filePath("1.wav"));
        // The sound plays in real time, which neither the ticker nor the driver can speed up. The
        // second file starts with the show's tick that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!music.isPlaying(), 10000); // one second of sound
        ticker_->advance(ticker_->remaining());
        QCOMPARE(music.fileName(), dir_.filePath("2.wav"));
        QVERIFY(music.isPlaying());
        QVERIFY(player); // the picture repeats while music plays
        QTest::keyClick(player, Qt::Key_Escape);
        closed(player);
        QVERIFY(!music.isPlaying());
    }
};

} // namespace

QTEST_MAIN(FlatShowPlayerTest)
#include "tst_flatshowplayer.moc"
