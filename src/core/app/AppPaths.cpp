#include "app/AppPaths.h"

#include "app/IoError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumetra {

#ifndef LUMETRA_SOURCE_DATA_DIR
#define LUMETRA_SOURCE_DATA_DIR ""
#endif

QString AppPaths::installedDataDir() {
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumetra");
        if (QFileInfo(beside).isDir()) {
            return QDir(beside).canonicalPath();
        }
    }
    // Run from somewhere else (a test runner, a debugger): the data as it stands in the sources.
    return QStringLiteral(LUMETRA_SOURCE_DATA_DIR);
}

AppPaths AppPaths::fromWorkingDirectory(const QString& installDataDir) {
    AppPaths paths;
    paths.rootPath = QDir::currentPath();
    if (paths.rootPath.size() > 1 && paths.rootPath.endsWith(FILE_DELIM)) {
        paths.rootPath.chop(1);
    }
    paths.macAppPath = installDataDir.endsWith(FILE_DELIM) ? installDataDir : installDataDir + FILE_DELIM;
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles") + FILE_DELIM;
    paths.bmpPath = paths.macAppPath + QStringLiteral("Bmps") + FILE_DELIM;
    return paths;
}

void AppPaths::createDataFolders() const {
    for (const QString& name : DATA_FOLDERS) {
        const QString folder = dataPath(name);
        if (QFileInfo(folder).isDir()) {
            continue;
        }
        if (!QDir().mkdir(folder)) {
            throw IoError(
                QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
        }
    }
}

} // namespace lumetra
