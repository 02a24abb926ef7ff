// Writes a picture of the main window on each tab and of the Options, help and quick-start windows
// into the folder given, for a person to look at: ui_screenshots OUT_DIR (run under xvfb-run).
#include "Fakes.h"

#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"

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
