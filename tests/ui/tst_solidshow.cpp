// The 3-D slide show on a real display with OpenGL: each solid shows the picture and turns once per
// 20 seconds, pictures and transitions reach the texture, and the keys close the window. Time is
// fake: the show's ticks come from a hand-moved ticker and the animations from a driver whose clock
// the test moves.
#include "FakeAnimationDriver.h"
#include "FakeShowMusic.h"
#include "ManualTicker.h"
#include "ShowFixture.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "slideshow/SlideCanvas.h"
#include "slideshow/SolidScene.h"
#include "slideshow/SolidShowPlayer.h"

#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>

using namespace lumetra;

namespace {

// Answers yes at once, so a question can't block a test, and keeps the texts so that tests can
// check that no warning was given.
class RecordingPrompter : public Prompter {
public:
    bool askYesNo(const QString& text) override {
        asked.append(text);
        return true;
    }
    void warn(const QString& text) override { warnings.append(text); }
    QStringList asked;
    QStringList warnings;
};

// Handed to the player as its picker colour. It is far from the red and blue of the pictures, so a
// pixel near it counts as background.
const QColor kWindowColour(0xD8, 0xBF, 0xD8);
const QString kShow = QStringLiteral("Holiday");

// A picture whose colour runs across its width, so that a turn shows even on a round solid.
QString writeGradientPicture(const QString& path, QColor left, QColor right) {
    QImage image(400, 300, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        // Dividing by the width less one makes both ends exact: column 0 gives t = 0 and column
        // 399 gives t = 1.
        const double t = static_cast<double>(x) / (image.width() - 1);
        const QColor c = QColor::fromRgbF(left.redF() * (1 - t) + right.redF() * t,
                                          left.greenF() * (1 - t) + right.greenF() * t,
                                          left.blueF() * (1 - t) + right.blueF() * t);
        for (int y = 0; y < image.height(); ++y) {
            image.setPixel(x, y, c.rgb());
        }
    }
    image.save(path, "PNG");
    return path;
}

// Each channel must be within the tolerance by itself. With 20, a background red of 216 matches
// anything from 196 to 236.
bool near(QRgb a, QRgb b, int tolerance = 3) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The frame the scene shows now: one fresh frame is drawn and read back.
QImage frame(SolidScene* scene) {
    // The spy is connected before the update is requested, so the swap can't be missed. If none
    // comes within five seconds the result is a null image.
    QSignalSpy swapped(scene, &QOpenGLWindow::frameSwapped);
    scene->update();
    if (!swapped.wait(5000)) {
        return {};
    }
    return scene->grabFramebuffer();
}

QRgb centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

// Qt Test calls init() before each test function and each data row, so these start with a fresh
// folder, session, fixture and fakes. Only the animation driver lives through the whole run, which
// is why the tests move its clock by differences.
class TestSolidShow : public QObject {
    Q_OBJECT

private:
    FakeAnimationDriver* driver_ = nullptr;
    // Members are destroyed in reverse order, so at the end of the run the fixture and session go
    // before the folder they point into.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ShowFixture> fixture_;
    // The three fakes are held by value and reset by assignment, so the addresses given to a
    // player stay valid for as long as the test object lives.
    FakeShowMusic music_;
    ManualTicker ticker_;
    RecordingPrompter prompter_;

    QString file(const QString& name) const { return folder_->filePath(name); }

    // The defaults give the cube in the 50 percent window. geomDisp runs from 1 to 4 for cube,
    // sphere, cone and cylinder, and sizeChoice from -1 for none to 3 for 100 percent.
    ShowPlaySettings settings(int geomDisp = 1, int sizeChoice = 1, bool stretch = false) const {
        ShowPlaySettings s;
        s.show = kShow;
        s.picturesFile = fixture_->picturesFile;
        s.audioFile = fixture_->audioFile;
        s.geomDisp = geomDisp;
        s.sizeChoice = sizeChoice;
        s.stretch = stretch;
        s.pickerColor = kWindowColour;
        return s;
    }

    // Shows a player and waits until its first picture is on the solid.
    SolidShowPlayer* makePlayer(const ShowPlaySettings& s) {
        // Built but not shown, so a test can look at the caption and the session flag before the
        // first picture. The player works with this object's fakes, which must outlive it.
        return new SolidShowPlayer(*session_, s, {&music_, &ticker_, &prompter_});
    }

    QPointer<SolidShowPlayer> play(const ShowPlaySettings& s, bool waitForPicture = true) {
        return play(makePlayer(s), waitForPicture);
    }

    // Returns a null pointer if the window is not exposed or no picture arrives in time, so
    // callers verify the result before using it. The QPointer also turns null when the player is
    // deleted, which is how tests see that it has closed.
    QPointer<SolidShowPlayer> play(SolidShowPlayer* made, bool waitForPicture = true) {
        QPointer<SolidShowPlayer> player = made;
        player->show();
        if (!QTest::qWaitForWindowExposed(player->scene())) {
            return {};
        }
        QCoreApplication::processEvents(); // the turn's start is queued
        if (waitForPicture && !QTest::qWaitFor([&] { return !player->texturePicture().isNull(); })) {
            return {};
        }
        return player;
    }

    // The deletion that follows close() may come later through the event loop, so the wait keeps
    // events running until the pointer is null. A pointer that is already null passes at once.
    static void closeAndWait(QPointer<SolidShowPlayer>& player) {
        if (player) {
            player->close();
        }
        QTRY_VERIFY(player.isNull());
    }

private slots:
    void initTestCase() {
        driver_ = new FakeAnimationDriver;
        // Installed before any player exists, so that every animation runs on the fake clock from
        // its start.
        driver_->install();
    }

    void cleanupTestCase() {
        // Qt's animation timer lets go of the driver before it is deleted.
        driver_->uninstall();
        delete driver_;
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        AppPaths paths;
        paths.rootPath = folder_->path();
        session_ = std::make_unique<Session>(paths);
        fixture_ = std::make_unique<ShowFixture>(folder_->path());
        // Assigning new fakes clears what the last test left in them, such as the count of stops,
        // the interval and the warnings.
        music_ = FakeShowMusic();
        ticker_ = ManualTicker();
        prompter_ = RecordingPrompter();
    }

    void eachSolidShowsAndTurnsOncePer20Seconds_data() {
        QTest::addColumn<int>("geomDisp");
        QTest::newRow("cube") << 1;
        QTest::newRow("sphere") << 2;
        QTest::newRow("cone") << 3;
        QTest::newRow("cylinder 12x11x12") << 4;
    }

    void eachSolidShowsAndTurnsOncePer20Seconds() {
        QFETCH(int, geomDisp);
        // One picture only, and the ticker is never advanced here, so a difference between frames
        // can come only from the turn.
        fixture_->addPicture(kShow, writeGradientPicture(file("a.png"), Qt::red, Qt::blue),
                             QStringLiteral(" 5"));
        QPointer<SolidShowPlayer> player = play(settings(geomDisp));
        QVERIFY(player);
        SolidScene* scene = player->scene();
        QCOMPARE(static_cast<int>(scene->solid()), geomDisp);

        const QImage start = frame(scene);
        QVERIFY(!start.isNull());
        // A pixel near the corner lies outside the solid in this window.
        QVERIFY2(near(start.pixel(3, 3), kWindowColour.rgb()), "the window's colour around the solid");
        QVERIFY2(!near(centre(start), kWindowColour.rgb(), 20), "the solid in the middle");
        const QRgb c = centre(start);
        // The gradient from red to blue holds no green, so red or blue must stand well above it
        // whichever part faces the viewer. The background would fail this, as its red of 216 is
        // only 25 above its green of 191.
        QVERIFY2(qRed(c) > qGreen(c) + 40 || qBlue(c) > qGreen(c) + 40, "the picture on the solid");

        // A quarter turn after 5 s, half after 10 s; the cube looks alike every quarter turn, so its
        // frames are compared only at angles no symmetry of the solids maps onto the start.
        QList<qint64> times = {3000, 7000, 13000, 17000};
        if (geomDisp != 1) {
            times += {5000, 10000};
        }
        // The two extra times were appended at the end. Without sorting, the difference taken in
        // the loop would turn negative and move the clock backwards.
        std::sort(times.begin(), times.end());
        qint64 now = 0;
        for (qint64 t : times) {
            driver_->advanceBy(t - now);
            now = t;
            QCOMPARE(scene->angle(), 360.0 * t / 20000);
            QVERIFY2(frame(scene) != start, qPrintable(QStringLiteral("turned at %1 ms").arg(t)));
        }
        // The loop ends at 17000, so this moves the last 3000 ms. The angle then reads 0 and not
        // 360, and the animation keeps running into its next turn.
        driver_->advanceBy(20000 - now);
        QCOMPARE(scene->angle(), 0.0);
        QCOMPARE(frame(scene), start); // one whole turn
        QVERIFY(player->turnAnimation()->state() == QAbstractAnimation::Running);
        closeAndWait(player);
    }

    void stretchPhotoSetsTheCubeHalfAUnitLower() {
        fixture_->addPicture(kShow, ShowFixture::writePicture(file("a.jpg"), {400, 300}, Qt::red),
                             QStringLiteral(" 5"));
        // The cube's middle row, in window heights below the window's middle, and its height.
        const auto measure = [&](bool stretch, double* offset, double* height) {
            QPointer<SolidShowPlayer> player = play(settings(1, 1, stretch));
            QVERIFY(player);
            const QImage image = frame(player->scene());
            const int column = image.width() / 2;
            int top = -1;
            int bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                if (!near(image.pixel(column, y), kWindowColour.rgb(), 20)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
            // The cube must be found and must touch neither edge, since a cropped cube would give
            // a false height and middle. A top still at -1 fails here too.
            QVERIFY(top > 0 && bottom < image.height() - 1);
            *height = bottom - top + 1;
            *offset = (top + bottom) / 2.0 - image.height() / 2.0;
            closeAndWait(player);
        };
        double offset = 0;
        double height = 0;
        measure(false, &offset, &height);
        // A centred cube measures -0.5 and not 0: rows 300 to 599 of 900 have their middle at
        // 449.5, against 450. The limit of 1.5 leaves one more row for rounding at the edges.
        QVERIFY(std::abs(offset) <= 1.5);
        // Stretching also enlarges the window, so the shift is judged against the height measured
        // in the same frame. A cube 400 rows high should sit 20 rows lower, give or take 2.
        measure(true, &offset, &height);
        // Half a unit of a 10-unit cube: a twentieth of its height, downwards.
        QVERIFY2(std::abs(offset - height / 20) <= 2.0,
                 qPrintable(QStringLiteral("%1 of %2").arg(offset).arg(height)));
    }

    void windowPlacement_data() {
        QTest::addColumn<int>("sizeChoice");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("none") << -1 << false << QRect(400, 50, 800, 800);
        // The percentages are of a 1600 by 900 screen, so 25 percent is 400 by 225 and 75 percent
        // is 1200 by 675. The test needs a display of that size.
        QTest::newRow("25 percent") << 0 << false << QRect(400, 250, 400, 225);
        QTest::newRow("50 percent") << 1 << false << QRect(400, 250, 800, 450);
        QTest::newRow("75 percent") << 2 << false << QRect(200, 150, 1200, 675);
        // Stretch overrides the size choice: the same choice of 1 that gives 800 by 450 above
        // fills the screen here.
        QTest::newRow("stretch photo") << 1 << true << QRect(0, 0, 1600, 900);
        // An empty rectangle stands for a maximized window, whose geometry is compared with the
        // screen's available area instead.
        QTest::newRow("100 percent") << 3 << false << QRect();
    }

    void windowPlacement() {
        QFETCH(int, sizeChoice);
        QFETCH(bool, stretch);
        QFETCH(QRect, geometry);
        // No picture was added, so waiting for one would only time out.
        QPointer<SolidShowPlayer> player = play(settings(1, sizeChoice, stretch), false);
        QVERIFY(player);
        QCOMPARE(player->objectName(), QStringLiteral("TSLSRun2"));
        if (geometry.isNull()) {
            QVERIFY(player->windowState() & Qt::WindowMaximized);
            QCOMPARE(player->geometry(), player->screen()->availableGeometry());
        } else {
            QCOMPARE(player->geometry(), geometry);
        }
        closeAndWait(player);
    }

    void captionAndTextureFollowThePictures_data() {
        // A name that is not known must behave like no name at all, so both rows go through the
        // same checks.
        QTest::addColumn<QString>("transition");
        QTest::newRow("no transition") << QString();
        QTest::newRow("unknown transition") << QStringLiteral("NoSuchTransition");
    }

    void captionAndTextureFollowThePictures() {
        QFETCH(QString, transition);
        const QString first = ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red);
        const QString second = ShowFixture::writePicture(file("2.jpg"), {300, 400}, Qt::blue);
        fixture_->addPicture(kShow, first, QStringLiteral(" 1"));
        fixture_->addPicture(kShow, second, QStringLiteral(" 2"), transition);
        SolidShowPlayer* made = makePlayer(settings());
        QCOMPARE(made->windowTitle(), QStringLiteral("Slide Show 3D"));
        // The flag is already up once the player is constructed, before it is shown.
        QVERIFY(session_->SLIDESHOW2_FLG);
        QPointer<SolidShowPlayer> guard = play(made);
        QVERIFY(guard);
        QCOMPARE(guard->windowTitle(), kShow + QStringLiteral(" - ") + first);
        // The expected image is made for the player's own canvas, so the two can be compared pixel
        // by pixel.
        QCOMPARE(guard->texturePicture(), makeSlide(first, guard->textureCanvas()).still);
        QCOMPARE(ticker_.interval(), qint64(6000)); // the first picture's seconds and five more

        // No transition: the texture takes the picture as soon as it is decoded, no animation step
        // needed.
        QCOMPARE(ticker_.advance(6000), 1);
        QCOMPARE(guard->windowTitle(), kShow + QStringLiteral(" - ") + second);
        // The second and last picture has 2 seconds of its own, yet the interval is a plain 5000
        // and not the 7000 that the first picture's rule would give.
        QCOMPARE(ticker_.interval(), qint64(5000));
        const QImage expected = makeSlide(second, guard->textureCanvas()).still;
        // The caption changes with the tick, but the picture is decoded in the meantime, so the
        // texture has to be waited for.
        QTRY_COMPARE(guard->texturePicture(), expected);
        QCOMPARE(guard->TransitionAni->state(), QAbstractAnimation::Stopped);
        const QRgb shown = centre(frame(guard->scene()));
        QVERIFY2(qBlue(shown) > 150 && qRed(shown) < 60, "the new picture on the solid");
        closeAndWait(guard);
    }

    void missingPictureLeavesThePreviousTexture() {
        const QString first = ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red);
        const QString gone = file("gone.jpg");
        fixture_->addPicture(kShow, first, QStringLiteral(" 1"));
        // A transition is asked for on purpose, to show that none starts when there is no picture
        // to lead to.
        fixture_->addPicture(kShow, gone, QStringLiteral(" 1"), QStringLiteral("FadeTransition"));
        QPointer<SolidShowPlayer> player = play(settings());
        QVERIFY(player);
        const QImage shown = player->texturePicture();
        ticker_.advance(6000);
        QCOMPARE(player->windowTitle(), kShow + QStringLiteral(" - ") + gone);
        QTest::qWait(100); // no decode is coming
        // Three seconds cover a whole transition, so one started by mistake would have changed the
        // texture by now.
        driver_->advanceBy(3000);
        QCOMPARE(player->texturePicture(), shown);
        QCOMPARE(player->TransitionAni->state(), QAbstractAnimation::Stopped);
        QVERIFY(prompter_.warnings.isEmpty());
        closeAndWait(player);
    }

    void transitionIsRenderedIntoTheTexture() {
        const QString first = ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red);
        const QString second = ShowFixture::writePicture(file("2.jpg"), {400, 300}, Qt::blue);
        fixture_->addPicture(kShow, first, QStringLiteral(" 1"), QStringLiteral("FadeTransition"));
        fixture_->addPicture(kShow, second, QStringLiteral(" 1"), QStringLiteral("FadeTransition"));
        QPointer<SolidShowPlayer> player = play(settings(2));
        QVERIFY(player);
        const QImage outgoing = player->texturePicture();
        // Worked out before the tick, for the same canvas, so that the end of the fade can be
        // checked exactly.
        const QImage incoming = makeSlide(second, player->textureCanvas()).still;

        ticker_.advance(6000);
        // The fade can start only once the second picture is decoded, so its start is waited for
        // and not assumed after the tick.
        QTRY_COMPARE(player->TransitionAni->state(), QAbstractAnimation::Running);
        QCoreApplication::processEvents();
        // The fake clock stands still, so the fade is held at its first moment and the texture
        // must still be the old picture.
        QCOMPARE(player->texturePicture(), outgoing);
        driver_->advanceBy(1500);
        // The fade lasts 3000 ms, so 1500 ms put the bar at 50 of 100.
        QCOMPARE(player->TrackBar1->value(), 50);
        // Half way the texture holds a frame of the fade: half of each picture.
        QTRY_VERIFY(qBlue(centre(player->texturePicture())) > 60);
        const QRgb middle = centre(player->texturePicture());
        QVERIFY2(qRed(middle) > 60 && qBlue(middle) < 200, "half of each picture");
        const QRgb onSolid = centre(frame(player->scene()));
        QVERIFY2(qRed(onSolid) > 40 && qBlue(onSolid) > 40, "the frame on the solid");

        driver_->advanceBy(1500);
        QCOMPARE(player->TransitionAni->state(), QAbstractAnimation::Stopped);
        QCOMPARE(player->texturePicture(), incoming); // the last frame is the picture itself
        QTest::qWait(50);                             // a frame still being made must not come after it
        QCOMPARE(player->texturePicture(), incoming);
        closeAndWait(player);
    }

    // Keys may reach the outer window or the scene inside it, and both routes must treat them
    // alike.
    void escapeClosesAtAnyTime_data() {
        QTest::addColumn<bool>("toScene");
        QTest::newRow("window") << false;
        QTest::newRow("3-D view") << true;
    }

    void escapeClosesAtAnyTime() {
        QFETCH(bool, toScene);
        const QString song = file("song.wav");
        // An empty file will do, because the music player is a fake.
        QFile(song).open(QIODevice::WriteOnly);
        fixture_->addMusic(kShow, song);
        fixture_->addPicture(kShow, ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red),
                             QStringLiteral(" 1"));
        fixture_->addPicture(kShow, ShowFixture::writePicture(file("2.jpg"), {400, 300}, Qt::blue),
                             QStringLiteral(" 1"));
        QPointer<SolidShowPlayer> player = play(settings());
        QVERIFY(player);
        QVERIFY(music_.isPlaying());
        QVERIFY(session_->SLIDESHOW2_FLG);
        if (toScene) {
            // The show has not passed its last picture, so an ordinary key must be ignored; only
            // Escape closes it at this point.
            QTest::keyClick(player->scene(), Qt::Key_A);
            QVERIFY2(player, "another key before the end leaves the show running");
            QTest::keyClick(player->scene(), Qt::Key_Escape);
        } else {
            QTest::keyClick(player, Qt::Key_A);
            QVERIFY(player);
            QTest::keyClick(player, Qt::Key_Escape);
        }
        QTRY_VERIFY(player.isNull());
        // Closing must also lower the session's flag and stop the music, or both would outlive the
        // window.
        QVERIFY(!session_->SLIDESHOW2_FLG);
        QVERIFY(!music_.isPlaying());
        QVERIFY(music_.stops > 0);
    }

    void afterTheLastPictureAnyKeyCloses() {
        fixture_->addPicture(kShow, ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red),
                             QStringLiteral(" 2"));
        QPointer<SolidShowPlayer> player = play(settings(4));
        QVERIFY(player);
        QVERIFY(!player->closeFlag());
        // The picture's 2 seconds and five more make 7000 ms. With a single picture, the first
        // tick already passes the end and raises the close flag.
        QCOMPARE(ticker_.advance(7000), 1); // passes the end: the last picture again
        QVERIFY(player);
        QVERIFY(player->closeFlag());
        QCOMPARE(ticker_.interval(), qint64(5000));
        // Space was chosen as a key with no part in the Escape test, since after the end any key
        // should do.
        QTest::keyClick(player, Qt::Key_Space);
        QTRY_VERIFY(player.isNull());
        QVERIFY(!session_->SLIDESHOW2_FLG);
    }

    void theTickAfterTheEndCloses() {
        fixture_->addPicture(kShow, ShowFixture::writePicture(file("1.jpg"), {400, 300}, Qt::red),
                             QStringLiteral(" 2"));
        QPointer<SolidShowPlayer> player = play(settings(3));
        QVERIFY(player);
        ticker_.advance(7000);
        // The pointer is tested first because a player that had already closed would be null here.
        QVERIFY(player && player->closeFlag());
        // No key is pressed this time; the next tick, 5000 ms after the end, has to close the
        // window by itself.
        ticker_.advance(5000);
        QTRY_VERIFY(player.isNull());
        QVERIFY(prompter_.warnings.isEmpty());
    }
};

// A main of its own takes the place of QTEST_MAIN so that the library is loaded before the
// application exists. Where the library is not at that path, dlopen only returns null and the
// tests run as usual.
int main(int argc, char** argv) {
    // Mesa's software renderer holds a few blocks until the program ends and is unloaded before the
    // leak checker runs, so that they look lost; kept loaded, they stay reachable.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    // Declared before the test object and so destroyed after it, which keeps the application alive
    // while the session, fixture and fakes are torn down.
    QApplication app(argc, argv);
    TestSolidShow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_solidshow.moc"
