#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/IoError.h"
#include "app/MainWindow.h"
#include "app/TableRecovery.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The data folder is entered before anything else: every data path is relative to it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QString error;
    const QString dataDir = lumetra::dataDirFromArguments(arguments, &error);
    if (dataDir.isEmpty() || !lumetra::enterDataDir(dataDir, &error)) {
        std::fprintf(stderr, "lumetra: %s\n", qPrintable(error));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));
    try {
        lumetra::MainWindow window(lumetra::AppPaths::fromWorkingDirectory());
        window.show();
        return QApplication::exec();
    } catch (const lumetra::QuitRequested&) {
        return 0; // the user chose to quit over a table file that cannot be read
    } catch (const lumetra::IoError& failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumetra"), failure.message());
        return 1;
    } catch (const lumetra::TableError& failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumetra"), failure.message());
        return 1;
    }
}
