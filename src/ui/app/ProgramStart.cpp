#include "app/ProgramStart.h"

#include "app/IoError.h"
#include "app/MainWindow.h"
#include "app/TableRecovery.h"
#include "store/TableError.h"

#include <QApplication>
#include <QMessageBox>

namespace lumetra {

int runProgram(const AppPaths& paths, const std::function<void(MainWindow&)>& watch) {
    try {
        MainWindow window(paths, MainWindow::Build::Progressive);
        if (watch) {
            watch(window);
        }
        window.show();
        const int code = QApplication::exec();
        // A failure after the window appeared ended the event loop; it is reported like one before.
        if (window.startFailure()) {
            std::rethrow_exception(window.startFailure());
        }
        return code;
    } catch (const QuitRequested&) {
        return 0; // the user chose to quit over a table file that cannot be read
    } catch (const IoError& failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumetra"), failure.message());
        return 1;
    } catch (const TableError& failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumetra"), failure.message());
        return 1;
    }
}

} // namespace lumetra
