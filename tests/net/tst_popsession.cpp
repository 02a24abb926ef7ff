/*
 * Runs PopSession through opening, listing, fetching and deleting mail against a real server that
 * is started once and shared by the tests, and against two scripted servers for behaviour the real
 * one does not show. Success is judged from both ends: by the returned MailError, and by counting
 * login lines in the server's log, which shows whether credentials were sent. Qt Test runs the
 * slots in the order they are declared, and they share one mailbox, so added and deleted messages
 * carry over to later tests. The test that replaces the server's key therefore has to stay last.
 */
#include "mail/PopSession.h"
#include "mail/TrustedServers.h"

#include "CertificateFacts.h"
#include "ExpectMail.h"
#include "MailServers.h"
#include "PlainResponder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using Kind = MailError::Kind;
using test::MailServers;

Q_DECLARE_METATYPE(lumetra::MailError::Kind)

class PopSessionTest : public QObject {
    Q_OBJECT

    MailServers servers_;
    // Declared before trust_ and so destroyed after it: the folder outlives the store whose file
    // path lies inside it.
    QTemporaryDir data_;
    // Created in initTestCase once the server runs. No test pins a key in this store; tests that
    // pin make their own in a temporary folder, so a pin cannot help another test to pass.
    std::unique_ptr<TrustedServers> trust_;

    MailServer account(int port, const QString& password = MailServers::kPassword) const {
        return {servers_.host(), port, MailServers::kUser, password};
    }

    // A session that verifies the test certificate as an authority would.
    std::unique_ptr<PopSession> verifiedSession() {
        auto session = std::make_unique<PopSession>(*trust_);
        session->setCaFile(servers_.caFile());
        return session;
    }

    // Counts every occurrence in the whole log, whether or not the login succeeded. The number
    // grows over the run, so callers take a baseline first and compare against that.
    int loginsLogged() const { return servers_.popLog().count(QStringLiteral("user=<alice>")); }

    // Dovecot logs asynchronously, a disconnection some time after it: lines of earlier tests may still
    // come. Waits until the log stood still for half a second.
    void settleLog() const {
        // No size equals -1, so the first round always starts the count at zero. With a log that
        // stays at 800 bytes, still goes 0, 1, 2, 3, 4, 5 and the loop ends after six rounds. A
        // log that keeps growing ends it after 100 rounds, about ten seconds, without reporting a
        // failure.
        qsizetype size = -1;
        for (int still = 0, round = 0; still < 5 && round < 100; ++round) {
            const qsizetype now = servers_.popLog().size();
            still = now == size ? still + 1 : 0;
            size = now;
            QTest::qWait(100);
        }
    }

    // Waits until `expected` lines naming the user are in.
    bool waitForLogins(int expected) const {
        QElapsedTimer clock;
        clock.start();
        while (loginsLogged() < expected && clock.elapsed() < 10000) {
            QTest::qWait(50);
        }
        // Equality is deliberate: if 5 lines are in where 4 were expected, the loop ends at once
        // and the result is false. A surplus line that arrives later is not seen here, so tests
        // that need an exact count call settleLog() and compare again.
        return loginsLogged() == expected;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString reason = MailServers::unavailableReason();
        if (!reason.isEmpty()) {
            // A skip or failure in initTestCase keeps Qt Test from running the other slots, so
            // they may rely on the server and trust_ being there.
            QSKIP(qPrintable(reason));
        }
        // The mailbox starts with 50 messages, a number the opening and listing tests compare
        // against.
        const QString error = servers_.start(50);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        trust_ = std::make_unique<TrustedServers>(data_.filePath(QStringLiteral("TrustedServers.ini")));
    }

    void opensOverTlsOnly_data() {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STLS") << false;
    }
    void opensOverTlsOnly() {
        QFETCH(bool, implicit);
        const int before = loginsLogged();
        auto session = verifiedSession();
        EXPECT_OK(session->open(account(implicit ? servers_.popTlsPort() : servers_.popStlsPort())));
        QVERIFY(session->isOpen());
        QCOMPARE(session->count(), 50);
        QVERIFY(!session->uidOf(1).isEmpty());
        QVERIFY(session->sizeOf(1) > 0);
        session->close();
        QVERIFY(waitForLogins(before + 1));
        // This filter is narrower than loginsLogged(): it keeps successful logins, and the last
        // one belongs to this test because waitForLogins() has just seen it arrive. The server's
        // own TLS mark shows that on the STLS row, too, the connection was encrypted before the
        // login.
        const QStringList logins =
            servers_.popLog().split(QLatin1Char('\n')).filter(QStringLiteral("Login: user=<alice>"));
        QVERIFY2(logins.last().contains(QStringLiteral(", TLS")), qPrintable(logins.last()));
    }

    void listsHeadersWithNumbersAndUids() {
        auto session = verifiedSession();
        EXPECT_OK(session->open(account(servers_.popTlsPort())));
        QList<MailHeaderRow> rows;
        QList<QByteArray> headers;
        EXPECT_OK(session->listHeaders(1, 50, [&](const MailHeaderRow& row, const QByteArray& raw) {
            rows << row;
            headers << raw;
            return true;
        }));
        QCOMPARE(rows.size(), 50);
        QSet<QString> uids;
        for (int i = 0; i < rows.size(); ++i) {
            // POP3 numbers messages from 1, the list from 0.
            const int number = i + 1;
            QCOMPARE(rows[i].number, number);
            QCOMPARE(rows[i].uid, session->uidOf(number));
            QCOMPARE(rows[i].size, session->sizeOf(number));
            uids.insert(rows[i].uid);
            // The padding keeps the search exact: "Message 1" would also be found in the header of
            // message 10, while "Message 01" is not.
            const QByteArray subject =
                "Subject: Message " + QByteArray::number(number).rightJustified(2, '0');
            QVERIFY2(headers[i].contains(subject), headers[i].constData());
            QVERIFY(!headers[i].contains("Body of message")); // TOP n 0: headers only
        }
        // A set drops duplicates, so 50 entries mean that no two messages share a uid.
        QCOMPARE(uids.size(), 50);

        // The row callback stops the listing.
        int seen = 0;
        // The callback returns true for the first two rows and false for the third, so seen ends
        // at 3 although more rows were asked for. Stopping this way counts as success, not as an
        // error.
        EXPECT_OK(session->listHeaders(10, 20,
                                       [&](const MailHeaderRow&, const QByteArray&) { return ++seen < 3; }));
        QCOMPARE(seen, 3);
    }

    void retrievesByUid() {
        auto session = verifiedSession();
        EXPECT_OK(session->open(account(servers_.popStlsPort())));
        QByteArray raw;
        EXPECT_OK(session->retrieve(7, session->uidOf(7), &raw));
        QCOMPARE(raw, MailServers::sampleMessage(7));
        // A uid the server never had is refused, whatever the number holds.
        const MailError error = session->retrieve(8, QStringLiteral("no-such-uid"), &raw);
        QCOMPARE(error.kind, Kind::Gone);
        // raw still held message 7 from the call before, so this also shows that a refused
        // retrieve empties the output.
        QVERIFY(raw.isEmpty());
    }

    void refusesWrongPassword_data() {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STLS") << false;
    }
    void refusesWrongPassword() {
        QFETCH(bool, implicit);
        auto session = verifiedSession();
        const MailError error = session->open(
            account(implicit ? servers_.popTlsPort() : servers_.popStlsPort(), QStringLiteral("wrong")));
        // Login rather than Untrusted shows that the certificate was accepted and that the
        // password was what failed.
        QCOMPARE(error.kind, Kind::Login);
        // Dovecot's own words reach the user.
        QVERIFY2(error.text.contains(QStringLiteral("Authentication failed")), qPrintable(error.text));
        QVERIFY(!session->isOpen());
    }

    void reportsUnreachableServers_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Nothing listens on port 1 of loopback. (Unknown names are not tried here: resolving one would
        // ask the machine's name server, off loopback.)
        QTest::newRow("refused") << QStringLiteral("127.0.0.1") << 1;
        // In a URL, a slash starts a path and an @ ends a user name. Such hosts must end in a
        // connection error and not be taken apart into another address.
        QTest::newRow("host name with a space") << QStringLiteral("bad host") << 995;
        QTest::newRow("host name with a path") << QStringLiteral("127.0.0.1/x") << 995;
        QTest::newRow("host with a user") << QStringLiteral("u@127.0.0.1") << 995;
        QTest::newRow("no port") << QStringLiteral("127.0.0.1") << 0;
    }
    void reportsUnreachableServers() {
        QFETCH(QString, host);
        QFETCH(int, port);
        PopSession session(*trust_);
        const MailError error = session.open({host, port, MailServers::kUser, MailServers::kPassword});
        QCOMPARE(error.kind, Kind::Connect);
        QVERIFY(!error.text.isEmpty());
    }

    // The user's path with a self-signed certificate: refused and shown, trusted, then used; the
    // password never leaves before the user trusted the key.
    void untrustedCertificateThenPinned_data() {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STLS") << false;
    }
    void untrustedCertificateThenPinned() {
        QFETCH(bool, implicit);
        const int port = implicit ? servers_.popTlsPort() : servers_.popStlsPort();
        QTemporaryDir folder;
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        // Late lines from earlier tests, such as the wrong password ones, would otherwise be
        // counted after the baseline and look like a login made here.
        settleLog();
        const int before = loginsLogged();

        PopSession session(trust); // the system's authorities only
        const MailError error = session.open(account(port));
        QCOMPARE(error.kind, Kind::Untrusted);
        QVERIFY(!session.isOpen());
        const ServerCertificate& certificate = error.certificate;
        QCOMPARE(certificate.host, servers_.host());
        QCOMPARE(certificate.port, port);
        // The expected values are worked out from the certificate file, not taken from the
        // session, so what the user is shown is checked against a separate source.
        QCOMPARE(certificate.sha256Fingerprint, test::opensslFingerprint(servers_.caFile()));
        QCOMPARE(certificate.publicKeyPin, test::opensslPin(servers_.caFile()));
        QVERIFY2(certificate.subject.contains(QStringLiteral("CN=localhost")),
                 qPrintable(certificate.subject));
        QVERIFY(certificate.notBefore.isValid());
        QCOMPARE(certificate.notBefore.daysTo(certificate.notAfter), 2);

        QVERIFY(trust.trust(certificate.host, certificate.port, certificate.publicKeyPin));
        // A second store on the same file has to read the pin back from disk, which shows that
        // trust() saved it and did not just keep it in memory.
        TrustedServers reread(folder.filePath(QStringLiteral("TrustedServers.ini")));
        PopSession pinned(reread);
        EXPECT_OK(pinned.open(account(port)));
        QVERIFY(pinned.count() > 0);
        pinned.close();
        // Exactly one login reached the server: the pinned one.
        QVERIFY2(waitForLogins(before + 1), qPrintable(servers_.popLog()));
        settleLog();
        // The second count, on a quiet log, catches a login line from the refused attempt that was
        // written late.
        QCOMPARE(loginsLogged(), before + 1);
    }

    void refusesServerWithoutStls() {
        test::PlainResponder responder("+OK plain POP3 ready\r\n", [](const QByteArray& line) -> QByteArray {
            if (line == "CAPA") {
                // The list offers USER and SASL logins but no STLS, so a session willing to go on
                // without encryption would have a way to log in.
                return "+OK\r\nUSER\r\nUIDL\r\nSASL PLAIN LOGIN\r\n.\r\n";
            }
            if (line == "QUIT") {
                return "+OK bye\r\n";
            }
            return "-ERR no\r\n";
        });
        PopSession session(*trust_);
        const MailError error = session.open(
            {QStringLiteral("127.0.0.1"), responder.port(), MailServers::kUser, MailServers::kPassword});
        QCOMPARE(error.kind, Kind::NoTls);
        responder.finish();
        for (const QByteArray& line : responder.received()) {
            // Any USER, PASS or AUTH line fails the test: without TLS, not even the user name may
            // be sent.
            QVERIFY2(line == "CAPA" || line == "QUIT", line.constData());
        }
    }

    void refusesOversizedMessage() {
        servers_.addMessage(MailServers::sampleMessage(90, 300 * 1024));
        servers_.addMessage(MailServers::sampleMessage(91));
        auto session = verifiedSession();
        session->setMaxMessageBytes(200 * 1024);
        EXPECT_OK(session->open(account(servers_.popTlsPort())));
        // New messages come last in the mailbox: with 52 messages, number 51 is the 300 KiB one
        // and 52 the small one. Both stay there for the tests that follow.
        const int big = session->count() - 1;
        QVERIFY(session->sizeOf(big) > 200 * 1024);
        QByteArray raw;
        const MailError error = session->retrieve(big, session->uidOf(big), &raw);
        QCOMPARE(error.kind, Kind::TooLarge);
        QVERIFY(raw.isEmpty());
        // The session goes on.
        EXPECT_OK(session->retrieve(big + 1, session->uidOf(big + 1), &raw));
        QCOMPARE(raw, MailServers::sampleMessage(91));
    }

    // A server that lists a small size and then sends more: the transfer is stopped at the bound.
    void stopsMessageGrowingPastTheBound() {
        const QString host = QStringLiteral("127.%1.%2.%3")
                                 .arg(QRandomGenerator::global()->bounded(100, 201))
                                 .arg(QRandomGenerator::global()->bounded(1, 255))
                                 .arg(QRandomGenerator::global()->bounded(1, 255));
        QProcess liar;
        liar.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(POP3_LIAR_SCRIPT), host, QStringLiteral("995"), servers_.caFile(),
                    servers_.folder() + QStringLiteral("/key.pem"), QString::number(3 * 1024 * 1024)});
        // The script prints its line once it is ready; connecting before that could be refused.
        QVERIFY(liar.waitForReadyRead(10000));
        QCOMPARE(liar.readLine().trimmed(), QByteArray("ready"));

        QTemporaryDir folder;
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        // No authority file is set for this session, so the pin alone makes the certificate
        // acceptable.
        QVERIFY(trust.trust(host, 995, test::opensslPin(servers_.caFile())));
        PopSession session(trust);
        session.setMaxMessageBytes(1024 * 1024);
        EXPECT_OK(session.open({host, 995, MailServers::kUser, MailServers::kPassword}));
        // The listed 100 bytes are far below the 1 MiB bound, so a check of the listed size lets
        // the message through. Only counting the bytes as they arrive can stop it.
        QCOMPARE(session.sizeOf(1), 100);
        QByteArray raw;
        const MailError error = session.retrieve(1, QStringLiteral("liar-1"), &raw);
        QCOMPARE(error.kind, Kind::TooLarge);
        QVERIFY(raw.isEmpty());
        session.close();
        QVERIFY(liar.waitForFinished(10000));
    }

    void deletionTakesEffectAtClose() {
        auto session = verifiedSession();
        EXPECT_OK(session->open(account(servers_.popTlsPort())));
        // The last message is chosen because deleting it leaves the numbers of the others
        // unchanged.
        const int count = session->count();
        const QString uid = session->uidOf(count);
        EXPECT_OK(session->remove(count, uid));
        QByteArray raw;
        // Within the same session the message is already reported as gone, although the server
        // removes it only when the session ends properly.
        QCOMPARE(session->retrieve(count, uid, &raw).kind, Kind::Gone);
        session->close();

        EXPECT_OK(session->open(account(servers_.popTlsPort())));
        QCOMPARE(session->count(), count - 1);
        for (int number = 1; number <= session->count(); ++number) {
            QVERIFY(session->uidOf(number) != uid);
        }
    }

    // Another session deletes message 3 in between: number 3 now holds what was message 4, and asking
    // for the old message 3 must give Gone, never message 4.
    void neverFetchesAnotherMessageAfterRenumbering() {
        auto first = verifiedSession();
        EXPECT_OK(first->open(account(servers_.popTlsPort())));
        const QString uid3 = first->uidOf(3);
        const QString uid4 = first->uidOf(4);
        QByteArray message4;
        EXPECT_OK(first->retrieve(4, uid4, &message4));

        auto other = verifiedSession();
        EXPECT_OK(other->open(account(servers_.popStlsPort())));
        EXPECT_OK(other->remove(3, uid3));
        other->close();

        // The first session's connection still lives; the server may still list message 3 there.
        QByteArray raw;
        const MailError stillOpen = first->retrieve(3, uid3, &raw);
        if (!stillOpen.ok()) {
            QCOMPARE(stillOpen.kind, Kind::Gone);
            QVERIFY(raw.isEmpty());
        }
        first->close();

        EXPECT_OK(first->open(account(servers_.popTlsPort())));
        // Without message 3, the old numbers 1, 2, 4, 5 become 1, 2, 3, 4. Number 3 is therefore
        // valid again but holds uid4, the case where going by number alone would fetch or delete
        // the wrong message.
        QCOMPARE(first->uidOf(3), uid4);
        QCOMPARE(first->retrieve(3, uid3, &raw).kind, Kind::Gone);
        QVERIFY(raw.isEmpty());
        QCOMPARE(first->remove(3, uid3).kind, Kind::Gone);
        // The message that moved is still found by its uid, whatever number the caller remembered.
        EXPECT_OK(first->retrieve(4, uid4, &raw));
        QCOMPARE(raw, message4);
        first->close();
        // Deletions take effect at close, so a wrongly accepted one would show only after closing
        // and opening again.
        EXPECT_OK(first->open(account(servers_.popTlsPort())));
        QCOMPARE(first->uidOf(3), uid4); // the refused delete deleted nothing
    }

    // Last: the server gets a new key, so pins made before no longer match.
    void refusesChangedKey() {
        QTemporaryDir folder;
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        // Has to be read before the restart, since caFile() describes the new certificate
        // afterwards.
        const QByteArray oldPin = test::opensslPin(servers_.caFile());
        QVERIFY(trust.trust(servers_.host(), servers_.popTlsPort(), oldPin));
        QVERIFY(trust.trust(servers_.host(), servers_.popStlsPort(), oldPin));
        {
            // Shows that the pin works with the old key, so the later refusals can only come from
            // the key change. The block ends this session before the server restarts.
            PopSession session(trust);
            EXPECT_OK(session.open(account(servers_.popTlsPort())));
        }
        const QString error = servers_.restartWithNewKey();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        settleLog();
        const int before = loginsLogged();
        for (const int port : {servers_.popTlsPort(), servers_.popStlsPort()}) {
            PopSession session(trust);
            const MailError refused = session.open(account(port));
            // The host and port have a pin on record that does not match, which must be reported
            // differently from a server never seen before.
            QCOMPARE(refused.kind, Kind::KeyChanged);
            QCOMPARE(refused.certificate.publicKeyPin, test::opensslPin(servers_.caFile()));
            QVERIFY(refused.certificate.publicKeyPin != oldPin);
        }
        // The new certificate still verifies against its authority: only the pin refused it.
        auto session = verifiedSession();
        EXPECT_OK(session->open(account(servers_.popTlsPort())));
        session->close();
        QVERIFY2(waitForLogins(before + 1), qPrintable(servers_.popLog()));
        settleLog();
        // One login in total: the two refused sessions sent no credentials.
        QCOMPARE(loginsLogged(), before + 1);
    }
};

// Needs no display, but still creates the application object that Qt's event loop relies on while
// the tests wait.
QTEST_GUILESS_MAIN(PopSessionTest)
#include "tst_popsession.moc"
