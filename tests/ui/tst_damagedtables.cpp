// The start with a table file that cannot be read: the user is asked, names the file, and either
// keeps it aside and goes on with an empty table, or quits with the file as it was.
#include "Fakes.h"
#include "WindowPaths.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/TableRecovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;

namespace {

// The table files the start opens, below the data folder.
const QStringList kStartTables = {QStringLiteral("Favorites/Favorites.cds"),
                                  QStringLiteral("SlideShow/SlideShows.cds"),
                                  QStringLiteral("SlideShow/SlideShowsAUD.cds"),
                                  QStringLiteral("SlideShow/SlideShowsHDR.cds"),
                                  QStringLiteral("EMailCfg.cds"),
                                  QStringLiteral("Options.cds"),
                                  QStringLiteral("Groups.cds")};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes of every start table but one.
QHash<QString, QByteArray> otherTables(const QString& root, const QString& except) {
    QHash<QString, QByteArray> bytes;
    for (const QString& table : kStartTables) {
        if (table != except) {
            bytes.insert(table, bytesOf(root + u'/' + table));
        }
    }
    return bytes;
}

QStringList asideCopies(const QString& file) {
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

// Records in a table file read with plain SQLite, or -1 when it is not a table.
int recordsIn(const QString& file) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Two ordinary starts: every table exists and the options hold their record.
void makeDataFolder(const QString& root) {
    for (int i = 0; i < 2; ++i) {
        FakeFileDialogs dialogs;
        FakePrompter prompter;
        MainWindow window(pathsFor(root), &dialogs, &prompter);
        QVERIFY(prompter.questions.isEmpty());
    }
}

QByteArray damaged(const QByteArray& sound, const QString& kind) {
    if (kind == QLatin1String("zero bytes")) {
        return {};
    }
    if (kind == QLatin1String("wrong header")) {
        return QByteArray("Not a table ;-)\n") + sound.mid(16);
    }
    if (kind == QLatin1String("random bytes")) {
        QByteArray noise(8192, Qt::Uninitialized);
        for (char& byte : noise) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        return noise;
    }
    return sound.left(sound.size() / 2); // truncated
}

// Run as another user by unreadableFileAsAnotherUser: starts the window on the data folder named by
// the environment and prints each question; exit code 0 started, 3 quit.
int childStart(int argc, char* argv[]) {
    QApplication app(argc, argv);
    FakeFileDialogs dialogs;
    FakePrompter prompter;
    const bool keep = qEnvironmentVariable("LUMETRA_DAMAGED_ANSWER") == QLatin1String("keep");
    prompter.answer = [keep](const QString&) { return keep; };
    int code = 0;
    try {
        MainWindow window(pathsFor(qEnvironmentVariable("LUMETRA_DAMAGED_CHILD")), &dialogs, &prompter);
    } catch (const QuitRequested&) {
        code = 3;
    }
    for (const QString& question : std::as_const(prompter.questions)) {
        std::printf("%s\n", qPrintable(question));
    }
    return code;
}

} // namespace

class DamagedTablesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startAsksAboutAnUnreadableTable_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("keepAside");
        const QStringList damages = {QStringLiteral("zero bytes"), QStringLiteral("wrong header"),
                                     QStringLiteral("random bytes"), QStringLiteral("truncated")};
        for (int t = 0; t < kStartTables.size(); ++t) {
            for (const QString& damage : damages) {
                QTest::addRow("%s, %s, keep aside", qPrintable(kStartTables[t]), qPrintable(damage))
                    << kStartTables[t] << damage << true;
            }
            const QString damage = damages[t % damages.size()];
            QTest::addRow("%s, %s, quit", qPrintable(kStartTables[t]), qPrintable(damage))
                << kStartTables[t] << damage << false;
        }
    }

    void startAsksAboutAnUnreadableTable() {
        QFETCH(QString, table);
        QFETCH(QString, damage);
        QFETCH(bool, keepAside);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        makeDataFolder(root);
        const QString file = root + u'/' + table;
        const QByteArray bad = damaged(bytesOf(file), damage);
        writeBytes(file, bad);
        const QHash<QString, QByteArray> others = otherTables(root, table);

        FakeFileDialogs dialogs;
        FakePrompter prompter;
        prompter.answer = [keepAside](const QString&) { return keepAside; };
        if (keepAside) {
            MainWindow window(pathsFor(root), &dialogs, &prompter);
            QCOMPARE(prompter.questions.size(), 1);
            QVERIFY2(prompter.questions[0].contains(QDir::toNativeSeparators(file) + u'"'),
                     qPrintable(prompter.questions[0]));
            const QStringList aside = asideCopies(file);
            QCOMPARE(aside.size(), 1);
            QVERIFY2(prompter.questions[0].contains(aside[0]), qPrintable(prompter.questions[0]));
            QCOMPARE(bytesOf(QFileInfo(file).dir().filePath(aside[0])), bad);
            // The window goes on with an empty table in the file's place (the groups get their
            // defaults, as on a first start).
            const int records = recordsIn(file);
            QVERIFY2(table == QLatin1String("Groups.cds") ? records > 0 : records == 0,
                     qPrintable(QString::number(records)));
        } else {
            QVERIFY_THROWS_EXCEPTION(QuitRequested, MainWindow(pathsFor(root), &dialogs, &prompter));
            QCOMPARE(prompter.questions.size(), 1);
            QVERIFY(prompter.questions[0].contains(QDir::toNativeSeparators(file) + u'"'));
            QCOMPARE(bytesOf(file), bad);
            QVERIFY(asideCopies(file).isEmpty());
        }
        QCOMPARE(otherTables(root, table), others);
    }

    // A file the user may not read: the question gives the system's reason. Root reads every file,
    // so the start runs as another user.
    void unreadableFileAsAnotherUser() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        makeDataFolder(root);
        const QString file = root + QStringLiteral("/Favorites/Favorites.cds");
        const QByteArray sound = bytesOf(file);
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(file, {}));
            FakeFileDialogs dialogs;
            FakePrompter prompter;
            prompter.answer = [](const QString&) { return true; };
            MainWindow window(pathsFor(root), &dialogs, &prompter);
            QCOMPARE(prompter.questions.size(), 1);
            QVERIFY2(prompter.questions[0].contains(QStringLiteral("Permission denied")),
                     qPrintable(prompter.questions[0]));
            QCOMPARE(asideCopies(file).size(), 1);
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            QSKIP("setpriv is needed to start as another user");
        }
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("65534:65534"), root}),
                 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0) == 0);
        const auto startAsNobody = [&](const char* answer, QString* output) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LUMETRA_DAMAGED_CHILD"), root);
            environment.insert(QStringLiteral("LUMETRA_DAMAGED_ANSWER"), QLatin1String(answer));
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            child.setProcessEnvironment(environment);
            child.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
            child.waitForFinished(120000);
            *output = QString::fromLocal8Bit(child.readAllStandardOutput());
            return child.exitCode();
        };
        QString output;
        QCOMPARE(startAsNobody("quit", &output), 3);
        QVERIFY2(output.contains(QStringLiteral("Permission denied")), qPrintable(output));
        QVERIFY(output.contains(QDir::toNativeSeparators(file) + u'"'));
        QCOMPARE(bytesOf(file), sound);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 07777, 0u);
        QVERIFY(asideCopies(file).isEmpty());

        QCOMPARE(startAsNobody("keep", &output), 0);
        QVERIFY2(output.contains(QStringLiteral("Permission denied")), qPrintable(output));
        const QStringList aside = asideCopies(file);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(bytesOf(QFileInfo(file).dir().filePath(aside[0])), sound);
        QCOMPARE(recordsIn(file), 0);
    }
};

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet("LUMETRA_DAMAGED_CHILD")) {
        return childStart(argc, argv);
    }
    QApplication app(argc, argv);
    DamagedTablesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damagedtables.moc"
