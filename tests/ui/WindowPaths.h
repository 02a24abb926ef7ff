#pragma once

#include "app/AppPaths.h"

// The folders of a main window under test: its data in root, its styles, help and stock pictures from
// the source tree (DATA_DIR, defined by each test target).
inline lumetra::AppPaths pathsFor(const QString& root) {
    lumetra::AppPaths paths;
    paths.rootPath = root;
    paths.macAppPath = QStringLiteral(DATA_DIR);
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
    paths.bmpPath = paths.macAppPath + QStringLiteral("Bmps/");
    return paths;
}
