#include "app/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program and checks that it works in the folder it was given.
class StartupTest : public QObject {
    Q_OBJECT

    static void startAndWaitForFolders(QProcess& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment, const QString& dataDir) {
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(LUMETRA_PATH), arguments);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataDir + QStringLiteral("/Pictures")).isDir(), 20000);
        for (const QString& folder : lumetra::DATA_FOLDERS) {
            QVERIFY2(QFileInfo(dataDir + u'/' + folder).isDir(), qPrintable(folder));
        }
        // The table files of a first start are there by the time the window is up.
        for (const char* table :
             {"Favorites/Favorites.cds", "SlideShow/SlideShows.cds", "SlideShow/SlideShowsAUD.cds",
              "SlideShow/SlideShowsHDR.cds", "EMailCfg.cds", "Options.cds"}) {
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(dataDir + u'/' + QLatin1String(table)).isFile(), table,
                                      20000);
        }
        program.kill();
        program.waitForFinished();
    }

private Q_SLOTS:
    void dataDirArgumentIsCreatedAndEntered() {
        QTemporaryDir dir;
        const QString dataDir = dir.filePath(QStringLiteral("new/nested data"));
        QProcess program;
        startAndWaitForFolders(program, {QStringLiteral("--data-dir"), dataDir},
                               QProcessEnvironment::systemEnvironment(), dataDir);
    }

    void defaultIsTheXdgDataFolder() {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        QProcess program;
        startAndWaitForFolders(program, {}, environment,
                               home.filePath(QStringLiteral(".local/share/Lumetra")));
    }

    void missingFolderValueIsRefused() {
        QProcess program;
        program.start(QStringLiteral(LUMETRA_PATH), {QStringLiteral("--data-dir")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains("--data-dir needs a folder"));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
