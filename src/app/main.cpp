#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/ProgramStart.h"

#include <QApplication>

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
    return lumetra::runProgram(lumetra::AppPaths::fromWorkingDirectory());
}
