#include "app/ProgramStart.h"

#include "app/IoError.h"
#include "app/MainWindow.h"
#include "app/TableRecovery.h"
#include "lan/TlsLanService.h"
#include "secrets/KeychainSecretStore.h"
#include "store/TableError.h"

#include <QApplication>
#include <QMessageBox>

namespace lumetra {

int runProgram(const AppPaths& paths, const std::function<void(MainWindow&)>& watch) {
    try {
        // The LAN identity's private key lives in the keyring; the certificate and the peers the user
        // accepted sit in the data folder. The keyring outlives the window and its LAN service.
        KeychainSecretStore lanKeyring;
        MainWindow window(paths, MainWindow::Build::Progressive);
        if (watch) {
            watch(window);
        }
        window.show();
        // The copy joins the LAN once the Options window and its user list exist.
        window.whenBuilt([&window, &lanKeyring, &paths] {
            lan::TlsLanService::Config lan;
            lan.dataFolder = paths.rootPath;
            lan.secrets = &lanKeyring;
            window.startLan(std::make_unique<lan::TlsLanService>(lan));
        });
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
