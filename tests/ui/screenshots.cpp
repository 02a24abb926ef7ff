// Writes a picture of the main window on each tab and of the Options, help and quick-start windows
// into the folder given, for a person to look at: ui_screenshots OUT_DIR (run under xvfb-run).
#include "Fakes.h"

#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"

#include <QListWidget>
#include <QPainter>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString style = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    QTemporaryDir data;
    AppPaths paths;
    paths.rootPath = data.path();
    paths.macAppPath = QStringLiteral(DATA_DIR);
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
    paths.bmpPath = paths.macAppPath + QStringLiteral("Bmps/");
    FakeFileDialogs dialogs;
    FakePrompter prompter;
    MainWindow window(paths, &dialogs, &prompter);
    if (!style.isEmpty()) {
        window.session().STYLE_NAME = style;
    }
    window.resize(1200, 720);
    window.show();
    QTest::qWait(300);
    window.quickStartWindow()->grab().save(out + QStringLiteral("/quickstart.png"));
    window.quickStartWindow()->close();
    // A photo-like picture in the editor with a filter chosen, for the Edit tab's picture.
    QImage photo(1600, 1000, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 600);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(230, 190, 140));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(250, 220, 90));
        painter.drawEllipse(QPoint(1150, 260), 110, 110);
        painter.setBrush(QColor(40, 90, 50));
        painter.drawPolygon(QPolygon({QPoint(0, 1000), QPoint(0, 650), QPoint(500, 420), QPoint(900, 700),
                                      QPoint(1300, 480), QPoint(1600, 640), QPoint(1600, 1000)}));
    }
    photo.save(data.filePath(QStringLiteral("photo.png")));
    window.setActiveTab(MainTab::Edit);
    window.editTab()->openPicture(data.filePath(QStringLiteral("photo.png")));
    const QString filter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Contrast");
    FiltersPanel* filters = window.editTab()->filters;
    for (int i = 0; i < filters->ListBox1->count(); ++i) {
        filters->ListBox1->setCurrentRow(i);
        filters->ListBox1Click();
        const QList<QListWidgetItem*> found =
            filters->ListBox2->findItems(QStringLiteral("  ") + filter, Qt::MatchExactly);
        if (!found.isEmpty()) {
            filters->ListBox2->setCurrentItem(found.first());
            filters->ListBox2Click();
            break;
        }
    }
    QTest::qWait(1500); // the parameter rows fade in

    const char* names[] = {"thumbnails", "edit",       "organize",   "slideshow",
                           "batch",      "multimedia", "cloud-email"};
    for (int tab = 0; tab < 7; ++tab) {
        window.setActiveTab(static_cast<MainTab>(tab));
        QTest::qWait(100);
        window.grab().save(out + QStringLiteral("/tab-%1-%2.png").arg(tab).arg(QLatin1String(names[tab])));
    }
    window.THelpBtnClick();
    QTest::qWait(100);
    window.helpWindow()->grab().save(out + QStringLiteral("/help.png"));
    OptionsWindow* options = window.optionsWindow();
    options->show();
    for (QWidget* tab : {options->TabOptions, options->TabStyles, options->TabEMail, options->TabBackup}) {
        options->TabControl1->setCurrentWidget(tab);
        QTest::qWait(100);
        options->grab().save(out + QStringLiteral("/options-%1.png").arg(tab->objectName()));
    }
    options->close();
    window.close();
    return 0;
}
