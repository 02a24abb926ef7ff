#include "slideshow/SolidScene.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace lumetra;

static QImage frame(SolidScene* scene) {
    QSignalSpy swapped(scene, &QOpenGLWindow::frameSwapped);
    scene->update();
    swapped.wait(5000);
    return scene->grabFramebuffer();
}

class TestSolidShow : public QObject {
    Q_OBJECT
private slots:
    void sceneDraws() {
        QWidget host;
        host.resize(800, 450);
        auto* scene = new SolidScene;
        auto* container = QWidget::createWindowContainer(scene, &host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(container);
        scene->setBackground(QColor(0xD8, 0xBF, 0xD8));
        QImage pic(400, 300, QImage::Format_RGB32);
        pic.fill(Qt::red);
        scene->setPicture(pic);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(scene));
        QTest::qWait(200);
        for (int a : {0, 30, 60}) {
            scene->setAngle(a);
            QImage img = frame(scene);
            img.save(QStringLiteral("/tmp/s3d/scene%1.png").arg(a));
            qDebug() << img.size() << QColor(img.pixel(img.width() / 2, img.height() / 2))
                     << QColor(img.pixel(2, 2));
        }
        for (int k = 1; k <= 4; ++k) {
            scene->setSolid(SolidKind(k), false);
            scene->setAngle(20);
            frame(scene).save(QStringLiteral("/tmp/s3d/solid%1.png").arg(k));
        }
    }
};

QTEST_MAIN(TestSolidShow)
#include "tst_solidshow.moc"
