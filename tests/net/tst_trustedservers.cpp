/*
 * Checks how TrustedServers keeps a server's key pin under host and port in an ini file. Each case
 * has its own temporary folder, and most open a fresh object on the same path to tell what reached
 * the disk from what is merely held in memory. Other cases feed in pins and host names with line
 * breaks, which must not turn into entries of their own.
 */
#include "mail/TrustedServers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

namespace {
// The two differ only in their first four characters after the prefix, so a mix-up between entries
// is noticed.
const QByteArray kPin = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
const QByteArray kOtherPin = "sha256//AAAAQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
} // namespace

class TrustedServersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsPinsByHostAndPort() {
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("TrustedServers.ini"));
        {
            TrustedServers trust(ini);
            QVERIFY(trust.pinFor(QStringLiteral("mail.example.com"), 995).isEmpty());
            // Stored with capitals and looked up below in lower case: the host's case must not
            // matter.
            QVERIFY(trust.trust(QStringLiteral("Mail.Example.com"), 995, kPin));
            QVERIFY(trust.trust(QStringLiteral("mail.example.com"), 465, kOtherPin));
        }
        TrustedServers again(ini);
        QCOMPARE(again.pinFor(QStringLiteral("mail.example.com"), 995), kPin);
        QCOMPARE(again.pinFor(QStringLiteral("mail.example.com"), 465), kOtherPin);
        // A pin for one port says nothing about another port of the same host.
        QVERIFY(again.pinFor(QStringLiteral("mail.example.com"), 110).isEmpty());
        QVERIFY(again.pinFor(QStringLiteral("other.example.com"), 995).isEmpty());
        again.forget(QStringLiteral("mail.example.com"), 995);
        // A new object for each lookup shows that forget() changed the file and left the entry for
        // port 465 alone.
        QVERIFY(TrustedServers(ini).pinFor(QStringLiteral("mail.example.com"), 995).isEmpty());
        QCOMPARE(TrustedServers(ini).pinFor(QStringLiteral("mail.example.com"), 465), kOtherPin);
    }

    void refusesWhatIsNotAPin_data() {
        QTest::addColumn<QByteArray>("pin");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no prefix") << QByteArray("47DEQpj8HBSa");
        // Written as it is, this would add a line giving host x, port 1 a pin; that is why the
        // case also looks up x.
        QTest::newRow("line break") << QByteArray("sha256//abc\n[Pins]\nx:1=sha256//abc");
        QTest::newRow("only the prefix") << QByteArray("sha256//");
    }
    void refusesWhatIsNotAPin() {
        QFETCH(QByteArray, pin);
        QTemporaryDir folder;
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        QVERIFY(!trust.trust(QStringLiteral("h"), 1, pin));
        QVERIFY(trust.pinFor(QStringLiteral("h"), 1).isEmpty());
        QVERIFY(trust.pinFor(QStringLiteral("x"), 1).isEmpty());
    }

    // A host name cannot forge another entry.
    void hostNamesStayInTheirLine() {
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("TrustedServers.ini"));
        TrustedServers trust(ini);
        // Unescaped, the text after the first line break would read as a pin for b.example, port
        // 1. The odd name must still work as a key of its own, across a reload too.
        QVERIFY(trust.trust(QStringLiteral("a\nb.example:1=sha256//x\n"), 7, kPin));
        QVERIFY(TrustedServers(ini).pinFor(QStringLiteral("b.example"), 1).isEmpty());
        QCOMPARE(TrustedServers(ini).pinFor(QStringLiteral("a\nb.example:1=sha256//x\n"), 7), kPin);
    }

    // When the file cannot be written the pin holds for this run only.
    void unwritableFileKeepsPinForTheRun() {
        QTemporaryDir folder;
        // The folder "missing" does not exist and is not created, so saving fails.
        const QString ini = folder.filePath(QStringLiteral("missing/TrustedServers.ini"));
        TrustedServers trust(ini);
        // False here means "not saved", although the pin is in force; for a malformed pin false
        // means that nothing was taken over.
        QVERIFY(!trust.trust(QStringLiteral("h.example"), 995, kPin));
        QCOMPARE(trust.pinFor(QStringLiteral("h.example"), 995), kPin);
        QVERIFY(!QFile::exists(ini));
        QVERIFY(TrustedServers(ini).pinFor(QStringLiteral("h.example"), 995).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TrustedServersTest)
#include "tst_trustedservers.moc"
