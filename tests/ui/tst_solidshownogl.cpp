// The 3-D slide show where there is no OpenGL (the offscreen platform without a display): the user is
// told, and the window closes cleanly.
#include "FakeShowMusic.h"
#include "ManualTicker.h"
#include "ShowFixture.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "slideshow/SolidScene.h"
#include "slideshow/SolidShowPlayer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumetra;

namespace {

class RecordingPrompter : public Prompter {
public:
    bool askYesNo(const QString& text) override {
        warnings.append(text);
        return true;
    }
    void warn(const QString& text) override { warnings.append(text); }
    QStringList warnings;
};

const QString kShow = QStringLiteral("Holiday");
const QString kMessage = QStringLiteral("3-D display is not available on this computer.");

} // namespace

class TestSolidShowNoOpenGL : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;

    ShowPlaySettings settings(ShowFixture& fixture) {
        const QString song = folder_.filePath(QStringLiteral("song.wav"));
        QFile(song).open(QIODevice::WriteOnly);
        fixture.addMusic(kShow, song);
        fixture.addPicture(
            kShow, ShowFixture::writePicture(folder_.filePath(QStringLiteral("1.jpg")), {64, 48}, Qt::red),
            QStringLiteral(" 1"));
        ShowPlaySettings s;
        s.show = kShow;
        s.picturesFile = fixture.picturesFile;
        s.audioFile = fixture.audioFile;
        s.geomDisp = 2;
        return s;
    }

private slots:
    void initTestCase() { QVERIFY(!SolidScene::openGLAvailable()); }

    void warnsAndCloses() {
        ShowFixture fixture(folder_.path());
        AppPaths paths;
        paths.rootPath = folder_.path();
        Session session(paths);
        FakeShowMusic music;
        ManualTicker ticker;
        RecordingPrompter prompter;
        QPointer<SolidShowPlayer> player =
            new SolidShowPlayer(session, settings(fixture), {&music, &ticker, &prompter});
        QVERIFY(session.SLIDESHOW2_FLG);
        QVERIFY(!player->scene());
        player->show();
        QTRY_VERIFY(player.isNull());
        QCOMPARE(prompter.warnings, QStringList{kMessage});
        QVERIFY(!session.SLIDESHOW2_FLG);
        QVERIFY(!music.isPlaying());
        QVERIFY(music.stops > 0);
        QVERIFY(!ticker.isActive());
    }

    // The entry the Slide Show tab uses: a real message box, then the call returns.
    void runShowsTheMessageAndReturns() {
        ShowFixture fixture(folder_.path());
        AppPaths paths;
        paths.rootPath = folder_.path();
        Session session(paths);
        QString shown;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        answer.start();
        SolidShowPlayer::run(session, settings(fixture), nullptr);
        QCOMPARE(shown, kMessage);
        QVERIFY(!session.SLIDESHOW2_FLG);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QVERIFY(window->objectName() != QStringLiteral("TSLSRun2"));
        }
    }
};

int main(int argc, char** argv) {
    // Even with a display about, the offscreen platform must find no OpenGL here.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSolidShowNoOpenGL test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_solidshownogl.moc"
