/*
 * Runs SmtpSession against local mail servers and a scripted plain-text responder, then checks
 * both the MailError it returns and what the server side recorded. One MailServers instance is
 * started before the first case and shared by the later ones, so its deliveries and login log keep
 * growing; cases therefore compare with a count taken beforehand, not with fixed numbers. Cases
 * that expect the certificate to pass go through verifiedSession(), while the pinning cases use a
 * TrustedServers in a folder of their own so that their pins stay out of the shared one. Qt Test
 * runs the slots in declaration order, which matters for the case that swaps the key.
 */
#include "mail/SmtpSession.h"
#include "mail/TrustedServers.h"

#include "CertificateFacts.h"
#include "ExpectMail.h"
#include "MailServers.h"
#include "PlainResponder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using Kind = MailError::Kind;
using test::MailServers;

namespace {

// Dots at line starts, a long line and non-ASCII bytes in an encoded body: what must arrive unchanged.
QByteArray messageBytes(const QByteArray& subject) {
    QByteArray body;
    for (int i = 0; i < 200; ++i) {
        body += "Line " + QByteArray::number(i) + " " + QByteArray(60, 'a' + i % 26) + "\r\n";
    }
    // In SMTP a line holding a single dot ends the message, so the client has to double each
    // leading dot and the server takes one off again: "..two dots" travels as "...two dots".
    // Without the doubling the message would end before "Caf=C3=A9".
    return "From: Alice <alice@example.com>\r\n"
           "To: bob@example.com, carol@example.org\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "\r\n"
           ".starts with a dot\r\n"
           "..two dots\r\n"
           ".\r\n"
           "Caf=C3=A9\r\n" +
           body;
}

} // namespace

class SmtpSessionTest : public QObject {
    Q_OBJECT

    MailServers servers_;
    // Declared before trust_, so it is destroyed after it and the folder outlives the object that
    // keeps its ini file there.
    QTemporaryDir data_;
    // Null until initTestCase() has started the servers. No case adds a pin to it, so sessions
    // built on it rely on the CA file alone.
    std::unique_ptr<TrustedServers> trust_;

    // Host and user are fixed. The password can be replaced to get an account that is wrong in
    // that one respect.
    MailServer account(int port, const QString& password = MailServers::kPassword) const {
        return {servers_.host(), port, MailServers::kUser, password};
    }

    // With the servers' own CA file set, their certificate passes without a pin. A session without
    // this call gets Kind::Untrusted from the same servers, as untrustedCertificateThenPinned()
    // shows.
    std::unique_ptr<SmtpSession> verifiedSession() {
        auto session = std::make_unique<SmtpSession>(*trust_);
        session->setCaFile(servers_.caFile());
        return session;
    }

    // Relies on the log having one line per attempt. The number covers the whole run, so only the
    // difference between two calls says anything.
    int authAttempts() const { return servers_.smtpAuthLog().count(QLatin1Char('\n')); }

private Q_SLOTS:
    // Qt Test calls this before the other slots; a skip or a failure here keeps the test cases
    // from running, so they need not check trust_ or the servers themselves.
    void initTestCase() {
        const QString reason = MailServers::unavailableReason();
        if (!reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        // start() reports trouble as text, and an empty string means the servers are up.
        const QString error = servers_.start(0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        trust_ = std::make_unique<TrustedServers>(data_.filePath(QStringLiteral("TrustedServers.ini")));
    }

    void sendsToEveryRecipient_data() {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STARTTLS") << false;
    }
    void sendsToEveryRecipient() {
        QFETCH(bool, implicit);
        const int before = servers_.delivered().size();
        // The row's name becomes the subject, so the two rows send different messages and a
        // delivery left from the first cannot pass for the second.
        const QByteArray message = messageBytes(QTest::currentDataTag());
        auto session = verifiedSession();
        EXPECT_OK(session->send(account(implicit ? servers_.smtpTlsPort() : servers_.smtpStartTlsPort()),
                                true, QStringLiteral("alice@example.com"),
                                {QStringLiteral("bob@example.com"), QStringLiteral("carol@example.org")},
                                message));
        // Kept in a local because mail below refers into this list; a reference into the temporary
        // returned by delivered() would dangle.
        const QList<MailServers::Delivered> delivered = servers_.delivered();
        // Two recipients but one transaction: a session that sent a copy to each would end at
        // before + 2.
        QCOMPARE(delivered.size(), before + 1);
        const MailServers::Delivered& mail = delivered.last();
        QCOMPARE(mail.mailFrom, QStringLiteral("alice@example.com"));
        QCOMPARE(mail.rcptTos,
                 QStringList({QStringLiteral("bob@example.com"), QStringLiteral("carol@example.org")}));
        QCOMPARE(mail.login, MailServers::kUser);
        // Byte for byte, so dots undoubled wrongly or changed line ends fail here.
        QCOMPARE(mail.content, message);
    }

    // All or nothing: bob alone would be accepted, but one refused recipient must stop the message
    // for him too, hence the unchanged delivery count.
    void refusedRecipientFailsTheSend() {
        const int before = servers_.delivered().size();
        auto session = verifiedSession();
        const MailError error =
            session->send(account(servers_.smtpTlsPort()), true, QStringLiteral("alice@example.com"),
                          {QStringLiteral("bob@example.com"), QStringLiteral("nobody@refused.test")},
                          messageBytes("refused"));
        QCOMPARE(error.kind, Kind::Server);
        // The server's own wording has to reach the caller, not just the kind of error.
        QVERIFY2(error.text.contains(QStringLiteral("Recipient address rejected")), qPrintable(error.text));
        QCOMPARE(servers_.delivered().size(), before);
    }

    // "port" is a selector, not a port number: 0 takes the TLS port, anything else the STARTTLS
    // one. The kind travels as an int, a type QFETCH handles without registering the enum.
    void refusesLogin_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("authenticate");
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong password, TLS") << 0 << true << int(Kind::Login);
        QTest::newRow("wrong password, STARTTLS") << 1 << true << int(Kind::Login);
        // Without authentication the wrong password plays no part. The server turns the mail down,
        // so the kind is Server and not Login.
        QTest::newRow("no login where one is required") << 0 << false << int(Kind::Server);
    }
    void refusesLogin() {
        QFETCH(int, port);
        QFETCH(bool, authenticate);
        QFETCH(int, kind);
        const int before = servers_.delivered().size();
        auto session = verifiedSession();
        const MailError error =
            session->send(account(port == 0 ? servers_.smtpTlsPort() : servers_.smtpStartTlsPort(),
                                  QStringLiteral("wrong")),
                          authenticate, QStringLiteral("alice@example.com"),
                          {QStringLiteral("bob@example.com")}, messageBytes("login"));
        QCOMPARE(int(error.kind), kind);
        QVERIFY(!error.text.isEmpty());
        QCOMPARE(servers_.delivered().size(), before);
    }

    // Checked before curl: a CR/LF inside an address would otherwise reach the server as a command.
    void refusesBadAddresses_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QString good = QStringLiteral("bob@example.com");
        // Put between "RCPT TO:<" and ">", this text would make two complete commands, the second
        // adding eve as a recipient.
        QTest::newRow("CR LF command in recipient")
            << good << QStringLiteral("bob@example.com>\r\nRCPT TO:<eve@evil.test");
        QTest::newRow("LF in sender") << QStringLiteral("alice@example.com\nDATA") << good;
        // The '@' ends the hex escape; a hex digit straight after \x01 would be read as part of
        // it.
        QTest::newRow("control character") << good << QStringLiteral("bob\x01@example.com");
        QTest::newRow("space") << good << QStringLiteral("bob smith@example.com");
        QTest::newRow("angle brackets") << good << QStringLiteral("<bob@example.com>");
        QTest::newRow("display name") << good << QStringLiteral("Bob <bob@example.com>");
        QTest::newRow("no domain") << good << QStringLiteral("bob@");
        QTest::newRow("no local part") << good << QStringLiteral("@example.com");
        QTest::newRow("no at") << good << QStringLiteral("bob.example.com");
        QTest::newRow("double dot") << good << QStringLiteral("bob..x@example.com");
        // SMTP itself allows an empty return path, for bounces, but as a sender here it is
        // refused.
        QTest::newRow("empty sender") << QString() << good;
    }
    void refusesBadAddresses() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // Answers every line with 250, so a session that did connect would carry on talking and
        // leave traces in received().
        test::PlainResponder listener("220 ready\r\n",
                                      [](const QByteArray&) { return QByteArray("250 ok\r\n"); });
        SmtpSession session(*trust_);
        // The tested recipient stands second, after a good one, so checking only the first address
        // would not be enough.
        const MailError error = session.send(
            {QStringLiteral("127.0.0.1"), listener.port(), MailServers::kUser, MailServers::kPassword}, true,
            from, {QStringLiteral("carol@example.org"), to}, "Subject: x\r\n\r\nx\r\n");
        QCOMPARE(error.kind, Kind::BadAddress);
        QVERIFY(listener.received().isEmpty()); // not a word reached the server
    }

    void acceptsPlainAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("simple") << QStringLiteral("bob@example.com");
        QTest::newRow("plus and dots") << QStringLiteral("bob.smith+photos@mail.example.co.uk");
        QTest::newRow("address literal") << QStringLiteral("postmaster@[127.0.0.1]");
        // Non-ASCII letters in the domain are accepted, unlike the control characters refused
        // above.
        QTest::newRow("international domain") << QStringLiteral("jose@bücher.example");
    }
    void acceptsPlainAddresses() {
        QFETCH(QString, address);
        QVERIFY(SmtpSession::isPlainAddress(address));
    }

    // The server offers AUTH but not STARTTLS, so logging in would be possible only in clear text.
    // The session must give up with NoTls instead of sending the password.
    void refusesServerWithoutStartTls() {
        test::PlainResponder responder("220 plain ESMTP\r\n", [](const QByteArray& line) -> QByteArray {
            if (line.startsWith("EHLO")) {
                // A hyphen after the code means more lines follow and a space marks the last one,
                // so this is a single reply with two capabilities.
                return "250-plain\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n";
            }
            if (line == "QUIT") {
                return "221 bye\r\n";
            }
            return "502 no\r\n";
        });
        SmtpSession session(*trust_);
        const MailError error = session.send(
            {QStringLiteral("127.0.0.1"), responder.port(), MailServers::kUser, MailServers::kPassword}, true,
            QStringLiteral("alice@example.com"), {QStringLiteral("bob@example.com")}, messageBytes("plain"));
        QCOMPARE(error.kind, Kind::NoTls);
        responder.finish();
        // Without this the loop below would also pass for a session that had sent nothing.
        QVERIFY(!responder.received().isEmpty());
        for (const QByteArray& line : responder.received()) {
            // Greeting and goodbye are all that may be sent; AUTH or MAIL in clear text fails
            // here.
            QVERIFY2(line.startsWith("EHLO") || line == "QUIT", line.constData());
        }
    }

    void untrustedCertificateThenPinned_data() {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STARTTLS") << false;
    }
    void untrustedCertificateThenPinned() {
        QFETCH(bool, implicit);
        const int port = implicit ? servers_.smtpTlsPort() : servers_.smtpStartTlsPort();
        QTemporaryDir folder;
        // An empty store of its own: the first send has to find no pin for this host and port.
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        const int attempts = authAttempts();
        const int before = servers_.delivered().size();

        // The same session serves both sends, so a pin added after it was built has to take
        // effect. No CA file is set, which leaves the pin as the only ground for trust.
        SmtpSession session(trust);
        const QByteArray message = messageBytes("pinned");
        const MailError error = session.send(account(port), true, QStringLiteral("alice@example.com"),
                                             {QStringLiteral("bob@example.com")}, message);
        QCOMPARE(error.kind, Kind::Untrusted);
        QCOMPARE(error.certificate.port, port);
        // Expected values come from openssl, independently of the code under test.
        QCOMPARE(error.certificate.sha256Fingerprint, test::opensslFingerprint(servers_.caFile()));
        QCOMPARE(error.certificate.publicKeyPin, test::opensslPin(servers_.caFile()));
        QCOMPARE(authAttempts(), attempts); // no credentials before trust
        QCOMPARE(servers_.delivered().size(), before);

        // Uses the host, port and pin carried by the error, so this also proves that they are
        // enough for a caller to store a working pin.
        QVERIFY(trust.trust(error.certificate.host, error.certificate.port, error.certificate.publicKeyPin));
        EXPECT_OK(session.send(account(port), true, QStringLiteral("alice@example.com"),
                               {QStringLiteral("bob@example.com")}, message));
        // One login for the one accepted send; the refused send added none.
        QCOMPARE(authAttempts(), attempts + 1);
        QCOMPARE(servers_.delivered().size(), before + 1);
        QCOMPARE(servers_.delivered().last().content, message);
    }

    // Last: the servers get a new key.
    void refusesChangedKey() {
        QTemporaryDir folder;
        TrustedServers trust(folder.filePath(QStringLiteral("TrustedServers.ini")));
        // Taken before the restart, while the file still belongs to the key that gets pinned.
        const QByteArray oldPin = test::opensslPin(servers_.caFile());
        // Pins are kept per host and port, so each port needs its own entry. KeyChanged below
        // depends on the servers coming back on the same ports.
        for (const int port : {servers_.smtpTlsPort(), servers_.smtpStartTlsPort()}) {
            QVERIFY(trust.trust(servers_.host(), port, oldPin));
        }
        const QString restart = servers_.restartWithNewKey();
        QVERIFY2(restart.isEmpty(), qPrintable(restart));
        const int attempts = authAttempts();
        const int before = servers_.delivered().size();
        for (const int port : {servers_.smtpTlsPort(), servers_.smtpStartTlsPort()}) {
            SmtpSession session(trust);
            const MailError error =
                session.send(account(port), true, QStringLiteral("alice@example.com"),
                             {QStringLiteral("bob@example.com")}, messageBytes("changed"));
            // A pin that no longer matches is reported differently from a server without one,
            // which gives Untrusted.
            QCOMPARE(error.kind, Kind::KeyChanged);
            QVERIFY(error.certificate.publicKeyPin != oldPin);
        }
        // Checked after both ports: neither the TLS nor the STARTTLS attempt may have sent a login
        // or a message.
        QCOMPARE(authAttempts(), attempts);
        QCOMPARE(servers_.delivered().size(), before);
    }
};

QTEST_GUILESS_MAIN(SmtpSessionTest)
#include "tst_smtpsession.moc"
