#pragma once

#include "app/AppPaths.h"

#include <functional>

namespace lumetra {

class MainWindow;

// The program's run, shared by main() and the start-up benchmark so that both time the same path: the
// main window made progressively (see MainWindow::Build), shown, and the event loop run. watch, when
// given, sees the window before it is shown. A table the user chose to quit over ends the run quietly
// (0); a data file that cannot be made or read ends it with a message box (1).
int runProgram(const AppPaths& paths, const std::function<void(MainWindow&)>& watch = {});

} // namespace lumetra
