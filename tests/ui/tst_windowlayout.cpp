#include "Fakes.h"
#include "WindowPaths.h"

#include "app/MainWindow.h"
#include "browser/ThumbnailsTab.h"

#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

class WindowLayoutTest : public QObject {
    Q_OBJECT
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;

private Q_SLOTS:
    void probe() {
        QTemporaryDir dir;
        MainWindow window(pathsFor(dir.path()), &dialogs_, &prompter_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        qInfo() << "min" << window.minimumSizeHint() << window.minimumSize();
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("TabControl1"));
        for (int i = 0; i < tabs->count(); ++i) {
            qInfo() << tabs->tabText(i) << tabs->widget(i)->minimumSizeHint();
        }
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (w->minimumSizeHint().width() > 250 || w->minimumWidth() > 250) {
                qInfo() << w->metaObject()->className() << w->objectName() << w->minimumSizeHint() << w->minimumWidth();
            }
        }
        window.setActiveTab(MainTab::ThumbNails);
        for (int i = 0; i < 12; ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            window.thumbnailsTab()->AddThumbNailBitmap(picture, QStringLiteral("picture %1.jpg").arg(i));
        }
        QListWidget* list = window.thumbnailsTab()->ListBox7;
        for (int w : {299, 300, 449, 450, 599, 600, 749, 750, 1600}) {
            window.resize(w, 600);
            QTest::qWait(50);
            list->doItemsLayout();
            const int top = list->visualItemRect(list->item(0)).top();
            int columns = 0;
            for (int i = 0; i < list->count(); ++i) {
                columns += list->visualItemRect(list->item(i)).top() == top;
            }
            qInfo() << w << window.width() << columns << list->visualItemRect(list->item(0));
        }
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
