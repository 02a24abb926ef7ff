#include "app/MainWindow.h"

#include <QDir>
#include <QLabel>

namespace lumetra {

MainWindow::MainWindow(const AppPaths& paths, QWidget* parent)
    : QMainWindow(parent)
    , paths_(paths) {
    setObjectName(QStringLiteral("TLumetra1"));
    setWindowTitle(QStringLiteral("Lumetra"));
    paths_.createDataFolders();

    auto* label =
        new QLabel(QStringLiteral("Data folder: %1").arg(QDir::toNativeSeparators(paths_.rootPath)), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(969, 628);
}

} // namespace lumetra
