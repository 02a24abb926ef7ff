// The mail client as the panel uses it: calls return at once, answers arrive as signals, against
// Dovecot and aiosmtpd on loopback.
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"

#include "MailServers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using test::MailServers;

// Drives one mail client per test through its asynchronous calls and checks both the signals it
// sends and what the servers recorded. The servers and the store of trusted certificates are
// shared by the tests and live for the whole run, so initTestCase has to succeed before client()
// can use them. A test builds its client, sets up signal spies, starts an operation and lets the
// event loop run until an answer arrives. What one test leaves in the mailbox is seen by the next,
// and Qt Test runs the slots in the order they are declared.
class CurlMailClientTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    MailServers servers_;
    // Declared after data_, so it is destroyed before the directory that holds its file is
    // removed. It stays null until initTestCase has run.
    std::unique_ptr<TrustedServers> trust_;

    MailServer pop() const { return {servers_.host(), 995, MailServers::kUser, MailServers::kPassword}; }
    MailServer smtp() const { return {servers_.host(), 465, MailServers::kUser, MailServers::kPassword}; }

    // Passing false leaves out the test authority, so the client has no ground to accept the
    // server's certificate. The client gets a reference to trust_, which must outlive it.
    std::unique_ptr<CurlMailClient> client(bool knowsTheAuthority = true) {
        auto made = std::make_unique<CurlMailClient>(*trust_);
        if (knowsTheAuthority) {
            made->setExtraCaFile(servers_.caFile());
        }
        return made;
    }

    // The rows of a receive, or a failure.
    static QList<MailHeaderRow> receive(CurlMailClient& client, const MailServer& server, int numRead) {
        // Both spies exist before the call, so even an answer given at once is recorded.
        QSignalSpy listed(&client, &MailClient::listed);
        QSignalSpy failed(&client, &MailClient::failed);
        client.receive(server, numRead);
        // Either signal ends the wait, so a failure does not cost the whole minute. A timeout and
        // a failure both give an empty list; a test that must tell them apart keeps its own spy on
        // failed.
        if (!QTest::qWaitFor([&] { return !listed.isEmpty() || !failed.isEmpty(); }, 60000) ||
            listed.isEmpty()) {
            return {};
        }
        return listed.first().at(0).value<QList<MailHeaderRow>>();
    }

    // The error is the second argument of failed, after the operation. With nothing recorded the
    // result is a default error, so this can be called inside a failure message.
    static MailError failureOf(QSignalSpy& failed) {
        return failed.isEmpty() ? MailError{} : failed.first().at(1).value<MailError>();
    }

private Q_SLOTS:
    void initTestCase() {
        const QString reason = MailServers::unavailableReason();
        if (!reason.isEmpty()) {
            // A skip here skips the tests too, so none of them runs without servers.
            QSKIP(qPrintable(reason));
        }
        // Fills the mailbox with 50 messages; the row numbers and subjects below count on that.
        const QString error = servers_.start(50);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        trust_ = std::make_unique<TrustedServers>(data_.filePath(QStringLiteral("TrustedServers.ini")));
    }

    void listsTheNewestAndRetrievesByRow() {
        auto mail = client();
        const QList<MailHeaderRow> rows = receive(*mail, pop(), 10);
        // Eleven rows, 40 to 50, oldest first, with no empty row after them.
        QCOMPARE(rows.size(), 11);
        // The second argument of receive counts back from the newest message: 50 - 10 = 40, and 40
        // to 50 inclusive makes eleven rows. With 0 just the newest is listed.
        QCOMPARE(rows.first().number, 40);
        QCOMPARE(rows.first().subject, QStringLiteral("Message 40"));
        QCOMPARE(rows.last().subject, QStringLiteral("Message 50"));
        QCOMPARE(rows.first().from, QStringLiteral("Sender 40 <sender40@example.com>"));
        QVERIFY(rows.first().date.isValid());

        QSignalSpy retrieved(mail.get(), &MailClient::retrieved);
        // Takes the index in the last listing, not the message number: row 0 is message 40 here.
        mail->retrieve(0);
        QTRY_COMPARE_WITH_TIMEOUT(retrieved.size(), 1, 30000);
        QCOMPARE(retrieved.first().at(0).toInt(), 0);
        const auto message = retrieved.first().at(1).value<MailMessage>();
        QCOMPARE(message.subject, QStringLiteral("Message 40"));
        QVERIFY(message.body.contains(QStringLiteral("Body of message 40.")));
    }

    void aMailboxSmallerThanTheListShowsEveryMessage() {
        auto mail = client();
        const QList<MailHeaderRow> rows = receive(*mail, pop(), 100);
        // Counting 100 back from 50 would pass the start of the mailbox, so the list begins at
        // message 1.
        QCOMPARE(rows.size(), 50);
        QCOMPARE(rows.first().number, 1);
    }

    void aDeletedRowIsGoneAfterTheSessionEnds() {
        // Becomes the 51st and newest message, so a receive with 0 lists it alone. Its deletion
        // brings the mailbox back to its 50 messages.
        servers_.addMessage(MailServers::sampleMessage(77));
        auto mail = client();
        QList<MailHeaderRow> rows = receive(*mail, pop(), 0);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().subject, QStringLiteral("Message 77"));
        QSignalSpy removed(mail.get(), &MailClient::removed);
        mail->removeMessage(0);
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 30000);
        // The next receive ends the session: the server applies the deletion.
        rows = receive(*mail, pop(), 0);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().subject, QStringLiteral("Message 50"));
    }

    void sendsWithAttachmentsAfterEndingTheSession() {
        auto mail = client();
        // Opens a POP session first, so that the send starts while one is still there.
        QCOMPARE(receive(*mail, pop(), 0).size(), 1);
        QTemporaryDir files;
        const QString photo = files.filePath(QStringLiteral("beach.jpg"));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(300000, 'j')) == 300000);
        // Closing writes out what QFile still buffers; the attachment is given by path and has to
        // be complete on disk before the send.
        file.close();
        OutgoingMail outgoing;
        outgoing.from = QStringLiteral("alice@example.com");
        outgoing.replyTo = outgoing.from;
        // Mixes a bare address, one with a display name and a closing semicolon. The envelope must
        // hold the plain addresses, with no empty recipient for the last semicolon.
        outgoing.to = QStringLiteral("bob@example.com; Carol <carol@example.com>;");
        outgoing.cc = QStringLiteral("dave@example.com");
        outgoing.subject = QStringLiteral("Photos from the beach");
        outgoing.body = QStringLiteral("Two photos.");
        outgoing.attachments = {{QStringLiteral("beach.jpg"), {}, {}, photo},
                                {QStringLiteral("note.txt"), QStringLiteral("text/plain"), "hello", {}}};
        // The server keeps mail from earlier tests, so the count is compared with this starting
        // value.
        const qsizetype before = servers_.delivered().size();
        QSignalSpy sent(mail.get(), &MailClient::sent);
        QSignalSpy failed(mail.get(), &MailClient::failed);
        mail->send(smtp(), true, outgoing);
        QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty() || !failed.isEmpty(); }, 60000));
        QVERIFY2(failed.isEmpty(), qPrintable(failureOf(failed).text));
        const QList<MailServers::Delivered> delivered = servers_.delivered();
        QCOMPARE(delivered.size(), before + 1);
        QCOMPARE(delivered.last().login, MailServers::kUser);
        QCOMPARE(delivered.last().rcptTos,
                 (QStringList{QStringLiteral("bob@example.com"), QStringLiteral("carol@example.com"),
                              QStringLiteral("dave@example.com")}));
        QVERIFY(delivered.last().content.contains("beach.jpg"));
        QVERIFY(delivered.last().content.contains("Subject: Photos from the beach"));
    }

    void aBadRecipientSendsNothing() {
        auto mail = client();
        OutgoingMail outgoing;
        outgoing.from = QStringLiteral("alice@example.com");
        // Sent as it stands, the line break would end the SMTP command and start a second RCPT.
        // The address has to be refused as a whole, not cut at the break.
        outgoing.to = QStringLiteral("bob@example.com\r\nRCPT TO:<eve@example.com>");
        const qsizetype before = servers_.delivered().size();
        QSignalSpy failed(mail.get(), &MailClient::failed);
        mail->send(smtp(), true, outgoing);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(failed.first().at(0).value<MailClient::Operation>(), MailClient::Operation::Send);
        QCOMPARE(failureOf(failed).kind, MailError::Kind::BadAddress);
        QCOMPARE(servers_.delivered().size(), before);
    }

    void anUntrustedServerWorksOnceTheUserTrustsIt() {
        // Without the test authority the server's certificate cannot be verified: the first receive
        // fails with the certificate to show, and no login was tried.
        auto mail = client(false);
        const qsizetype logins = servers_.popLog().count(QStringLiteral("user=<alice>"));
        QSignalSpy failed(mail.get(), &MailClient::failed);
        QVERIFY(receive(*mail, pop(), 0).isEmpty());
        // Shows that the empty list came from a failure and not from a timeout.
        QCOMPARE(failed.size(), 1);
        const MailError error = failureOf(failed);
        QCOMPARE(error.kind, MailError::Kind::Untrusted);
        QVERIFY(!error.certificate.isNull());
        QCOMPARE(error.certificate.port, 995);
        // The server's own log proves that the password was not sent before the certificate was
        // accepted.
        QCOMPARE(servers_.popLog().count(QStringLiteral("user=<alice>")), logins);
        mail->trustCertificate(error.certificate);
        // The same client connects again with the certificate now accepted, still without the test
        // authority.
        QCOMPARE(receive(*mail, pop(), 0).size(), 1);
    }
};

QTEST_GUILESS_MAIN(CurlMailClientTest)
#include "tst_curlmailclient.moc"
