#include "app/IoError.h"
#include "sharing/AttachmentNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

class AttachmentNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleansNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "photo.jpg"
                               << "photo.jpg";
        QTest::newRow("unix folders") << "../../etc/passwd"
                                      << "passwd";
        QTest::newRow("windows folders") << "C:\\Users\\x\\..\\evil.exe"
                                         << "evil.exe";
        QTest::newRow("mixed folders") << "a\\b/c\\d.txt"
                                       << "d.txt";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        QTest::newRow("dots and blanks") << " . ..profile "
                                         << "profile";
        QTest::newRow("dot dot") << ".."
                                 << "attachment";
        QTest::newRow("ends in a folder") << "dir/"
                                          << "attachment";
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("controls") << QStringLiteral("a\r\nb\tc\x01\x7f.txt") << "abc.txt";
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b.txt", 7) << "ab.txt";
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Egpj.exe") << QStringLiteral("invoicegpj.exe");
        QTest::newRow("unicode kept") << QStringLiteral("Grüße 😀.png") << QStringLiteral("Grüße 😀.png");
    }
    void cleansNames() {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(cleanAttachmentName(name), clean);
    }

    void longNamesKeepTheirExtensionWithinTheLimit_data() {
        QTest::addColumn<QString>("stemUnit");
        QTest::newRow("ascii") << "a";
        QTest::newRow("two-byte") << QStringLiteral("ü");
        QTest::newRow("four-byte") << QStringLiteral("😀");
    }
    void longNamesKeepTheirExtensionWithinTheLimit() {
        QFETCH(QString, stemUnit);
        const QString clean = cleanAttachmentName(stemUnit.repeated(300) + QStringLiteral(".jpeg"));
        QVERIFY(clean.toUtf8().size() <= maxAttachmentNameBytes);
        QVERIFY(clean.toUtf8().size() > maxAttachmentNameBytes - 4);
        QVERIFY(clean.endsWith(QStringLiteral(".jpeg")));
        // Whole characters only: the name survives a round trip through UTF-8.
        QCOMPARE(QString::fromUtf8(clean.toUtf8()), clean);
        QVERIFY(!clean.contains(QChar::ReplacementCharacter));
    }

    void savesInsideTheFolderUnderUnusedNames() {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/EMailAttm");
        QVERIFY(QDir().mkpath(folder));
        const QStringList hostile{QStringLiteral("../outside.txt"), QStringLiteral("/tmp/../outside.txt"),
                                  QStringLiteral("..\\outside.txt"), QStringLiteral("outside.txt")};
        QStringList written;
        for (const QString& name : hostile) {
            written.append(saveAttachment(folder, name, name.toUtf8()));
        }
        QCOMPARE(written, QStringList({folder + QStringLiteral("/outside.txt"),
                                       folder + QStringLiteral("/outside (2).txt"),
                                       folder + QStringLiteral("/outside (3).txt"),
                                       folder + QStringLiteral("/outside (4).txt")}));
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/outside.txt")));
        QFile first(written.first());
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("../outside.txt")); // the first file was not replaced
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporary left
    }

    void aDanglingLinkIsNotWrittenThrough() {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/EMailAttm");
        QVERIFY(QDir().mkpath(folder));
        const QString outside = root.path() + QStringLiteral("/planted");
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/a.txt")));
        const QString path = saveAttachment(folder, QStringLiteral("a.txt"), "x");
        QCOMPARE(path, folder + QStringLiteral("/a (2).txt"));
        QVERIFY(!QFile::exists(outside));
    }

    void aLongNameNumberedStaysWithinTheLimit() {
        QTemporaryDir root;
        const QString name = QString(250, u'n') + QStringLiteral(".png");
        const QString first = saveAttachment(root.path(), name, "1");
        const QString second = saveAttachment(root.path(), name, "2");
        QVERIFY(first != second);
        QVERIFY(QFileInfo(second).fileName().toUtf8().size() <= maxAttachmentNameBytes);
        QVERIFY(QFileInfo(second).fileName().endsWith(QStringLiteral(" (2).png")));
    }

    void anUnwritableFolderSaysWhy() {
        QTemporaryDir root;
        try {
            saveAttachment(root.path() + QStringLiteral("/missing"), QStringLiteral("a.txt"), "x");
            QFAIL("no error");
        } catch (const IoError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("No such file or directory")),
                     qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(AttachmentNamesTest)
#include "tst_attachmentnames.moc"
