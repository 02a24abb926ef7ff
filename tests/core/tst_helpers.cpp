/*
 * Checks the small helpers around the application: text search, time stamps, opening a target with
 * the desktop's opener, the data folders and the command line. The tests work on real files in
 * temporary folders and change process-wide state, namely PATH, the current directory and
 * XDG_DATA_HOME. Code that depends on such state has to run while the change is in force.
 */
#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/Helpers.h"
#include "app/IoError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

class HelpersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void inStrRev_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        // Positions count from 1: the last slash of "a/b/c" has index 3 and gives 4. A missing
        // delimiter gives -1, not 0.
        QTest::newRow("path") << "a/b/c" << 4;
        QTest::newRow("absent") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("first") << "/abc" << 1;
        QTest::newRow("last") << "/x/y/" << 5;
    }

    void inStrRev() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QCOMPARE(InStrRev(text, FILE_DELIM2), position);
    }

    void flopDate_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("new year") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "20240101000000";
        // Every part is padded to a fixed width, so 9 March 14:05:07 becomes 0309140507 after the
        // year and stamps sort by time as plain text.
        QTest::newRow("afternoon") << QDateTime(QDate(2021, 3, 9), QTime(14, 5, 7)) << "20210309140507";
        QTest::newRow("last second") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "19991231235959";
    }

    void flopDate() {
        QFETCH(QDateTime, when);
        QFETCH(QString, stamp);
        QCOMPARE(FlopDate(when), stamp);
    }

    // The opener gets the target as one argument, whatever characters it holds.
    void shellOpenPassesOneArgument() {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("args.txt"));
        const QString opener = dir.filePath(QStringLiteral("xdg-open"));
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                .arg(record)
                .toUtf8());
        // Closing flushes the script and must come before it is run, as Linux refuses to execute a
        // file that is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The folder goes in front so that this xdg-open is found first; the rest of PATH stays
        // because the script needs mv.
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + oldPath);

        const QStringList targets = {QStringLiteral("/tmp/My Photos/a; rm -rf ~ $(id) `x`.jpg"),
                                     QStringLiteral("https://example.org/?a=1&b=2"), QStringLiteral("-h")};
        // A target that starts with a dash gets "./" in front, so the opener cannot take it for an
        // option.
        const QStringList expected = {targets[0], targets[1], QStringLiteral("./-h")};
        for (int i = 0; i < targets.size(); ++i) {
            // The old record must go, or the wait below would succeed at once on the previous
            // target's result.
            QFile::remove(record);
            QVERIFY(ShellOpen(targets[i]));
            // Polling lets the test work even if ShellOpen returns before the opener has finished.
            QTRY_VERIFY(QFile::exists(record));
            QFile out(record);
            QVERIFY(out.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines, (QStringList{QStringLiteral("1"), expected[i]}));
        }
        qputenv("PATH", oldPath);
    }

    void dataFoldersAreCreatedInOrder() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // fromWorkingDirectory takes the root from the current directory, which is put back before
        // the first check can leave the test.
        QDir::setCurrent(dir.path());
        const AppPaths paths = AppPaths::fromWorkingDirectory(QStringLiteral("/opt/lumetra/share"));
        QDir::setCurrent(old);
        QCOMPARE(paths.rootPath, QDir(dir.path()).canonicalPath());
        QCOMPARE(paths.stylePath, QStringLiteral("/opt/lumetra/share/Styles/"));
        QCOMPARE(paths.bmpPath, QStringLiteral("/opt/lumetra/share/Bmps/"));
        QCOMPARE(paths.pictFolder(), paths.rootPath + QStringLiteral("/Temp/"));
        QCOMPARE(paths.picturesFolder(), paths.rootPath + QStringLiteral("/Pictures/"));

        paths.createDataFolders();
        QStringList made;
        for (const QFileInfo& info : QDir(paths.rootPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            made.append(info.fileName());
        }
        // The directory listing and DATA_FOLDERS are ordered differently, so both are sorted; the
        // creation order is checked separately below.
        made.sort();
        QStringList expected = DATA_FOLDERS;
        expected.sort();
        QCOMPARE(made, expected);
        QCOMPARE(DATA_FOLDERS,
                 (QStringList{"SlideShow", "Favorites", "EMailAttm", "Temp", "Styles", "Pictures"}));
        paths.createDataFolders(); // present already: nothing to do

        // A file where a folder should be stops the start with a clear error naming it.
        QTemporaryDir blocked;
        QFile file(blocked.filePath(QStringLiteral("Temp")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Only the root changes. With Temp fourth in the order, SlideShow, Favorites and EMailAttm
        // can be made before the error, and Styles is not reached.
        AppPaths other = paths;
        other.rootPath = blocked.path();
        try {
            other.createDataFolders();
            QFAIL("no error");
        } catch (const IoError& error) {
            QVERIFY(error.message().contains(QStringLiteral("Temp")));
        }
        // The folders before it in the order were made.
        QVERIFY(QFileInfo(blocked.filePath(QStringLiteral("EMailAttm"))).isDir());
        QVERIFY(!QFileInfo::exists(blocked.filePath(QStringLiteral("Styles"))));
    }

    void dataDirArgument() {
        QString error;
        QCOMPARE(dataDirFromArguments({"lumetra", "--data-dir", "/a/b"}, &error), QStringLiteral("/a/b"));
        QCOMPARE(dataDirFromArguments({"lumetra", "--data-dir=/c"}, &error), QStringLiteral("/c"));
        QVERIFY(dataDirFromArguments({"lumetra", "--data-dir"}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // Fixing the variable makes the default predictable: without an argument the result is
        // this folder plus "/Lumetra".
        qputenv("XDG_DATA_HOME", "/home/someone/.local/share");
        QCOMPARE(dataDirFromArguments({"lumetra"}), QStringLiteral("/home/someone/.local/share/Lumetra"));
    }
};

QTEST_GUILESS_MAIN(HelpersTest)
#include "tst_helpers.moc"
