// The turning cube drawn with OpenGL (under Xvfb, Mesa): the picture is on the face turned to the
// viewer, the chosen background around it, and a turn moves the face.
#include "Fakes.h"
#include "WindowPaths.h"
#include "app/Session.h"
#include "sharing/CubeView.h"
#include "sharing/GetUrlWindow.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

class GetUrlCubeTest : public QObject {
    Q_OBJECT

private slots:
    void textureOnTheCube_data() {
        QTest::addColumn<QColor>("face");
        QTest::addColumn<QColor>("background");
        QTest::newRow("red on grey") << QColor(220, 20, 20) << QColor(105, 105, 105);
        QTest::newRow("blue on pale yellow") << QColor(20, 40, 230) << QColor(250, 240, 200);
    }
    void textureOnTheCube() {
        QFETCH(QColor, face);
        QFETCH(QColor, background);
        QTemporaryDir root;
        const AppPaths paths = pathsFor(root.path());
        Session session(paths);
        FakePrompter prompter;
        GetUrlWindow window(paths, session, prompter, {});
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CubeView* view = window.Viewport3D1;
        QVERIFY2(view->usesOpenGL(), "no OpenGL under Xvfb");
        window.FloatAnimation1->stop();
        view->setAngle(0);
        window.ColorPanel1->setColor(background);
        QSignalSpy drawn(view, &CubeView::textureShown);
        QImage picture(256, 256, QImage::Format_RGB32);
        picture.fill(face);
        view->setTexture(picture);
        QTRY_VERIFY_WITH_TIMEOUT(drawn.size() >= 1, 10000);

        QImage frame = view->grabView();
        QVERIFY(!frame.isNull());
        const QPoint centre(frame.width() / 2, frame.height() / 2);
        const QColor middle = frame.pixelColor(centre);
        // The face is lit a little less than full: its colour, a shade darker.
        QVERIFY2(std::abs(middle.red() - face.red()) < 40 && std::abs(middle.green() - face.green()) < 40 &&
                     std::abs(middle.blue() - face.blue()) < 40,
                 qPrintable(middle.name()));
        QCOMPARE(frame.pixelColor(3, 3), background);
        // The cube leaves 75 pixels either side when it faces the viewer.
        QCOMPARE(frame.pixelColor(30, centre.y()), background);

        // Turned a quarter, a side face shows; turned an eighth, both edges of the box stand out past
        // the front face's width.
        view->setAngle(45);
        QTRY_VERIFY(view->grabView().pixelColor(centre) != QColor());
        frame = view->grabView();
        const QVector3D size = view->cubeSize();
        const int halfFace = int(size.x() * CubeView::kPixelsPerUnit / 2);
        int widest = 0;
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixelColor(x, centre.y()) != background) {
                widest = std::max(widest, std::abs(x - centre.x()));
            }
        }
        QVERIFY2(widest > halfFace, qPrintable(QStringLiteral("%1 vs %2").arg(widest).arg(halfFace)));
    }
};

QTEST_MAIN(GetUrlCubeTest)
#include "tst_geturlcube.moc"
