#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/IoError.h"
#include "app/MainWindow.h"
#include "app/TableRecovery.h"
#include "lan/TlsLanService.h"
#include "secrets/KeychainSecretStore.h"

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
        const lumetra::AppPaths paths = lumetra::AppPaths::fromWorkingDirectory();
        // The LAN identity's private key lives in the keyring; the certificate and the peers the user
        // accepted sit in the data folder. The keyring outlives the window and its LAN service.
        lumetra::KeychainSecretStore lanKeyring;
        lumetra::MainWindow window(paths);
        window.show();
        lumetra::lan::TlsLanService::Config lan;
        lan.dataFolder = paths.rootPath;
        lan.secrets = &lanKeyring;
        window.startLan(std::make_unique<lumetra::lan::TlsLanService>(lan));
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
