#pragma once

#include "app/AppPaths.h"

#include <QMainWindow>

namespace lumetra {

// The program's main window. For now it sets up the data folders and shows where they are; the
// toolbar, tabs and status bar come with the tabs they serve.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const AppPaths& paths, QWidget* parent = nullptr);

    const AppPaths& paths() const { return paths_; }

private:
    AppPaths paths_;
};

} // namespace lumetra
