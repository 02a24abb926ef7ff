#pragma once

#include "mail/MailClient.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <functional>

// Answers the mail panel's requests from a mailbox held in memory, each answer queued to the event
// loop as a real client's would be. It stands in for the interface only: it does no network work.
// Message n (1 = oldest) is mailbox[n - 1]; a receive lists max(1, count - numRead) .. count.
class FakeMailClient : public lumetra::MailClient {
public:
    using Operation = lumetra::MailClient::Operation;

    QList<lumetra::MailMessage> mailbox;
    // The next request of an operation fails with the first of these.
    QHash<Operation, QList<lumetra::MailError>> failures;
    // While set, every request fails as untrusted with this certificate, until it is trusted.
    lumetra::ServerCertificate untrusted;

    // What was asked.
    QList<lumetra::MailServer> popServers;
    QList<int> numReads;
    QList<int> retrieves; // rows
    QList<int> removedNumbers;
    QList<lumetra::MailServer> smtpServers;
    QList<bool> authentications;
    QList<lumetra::OutgoingMail> sentMail;
    QList<lumetra::ServerCertificate> trusted;
    int requests = 0;

    static lumetra::MailMessage message(int n, QList<lumetra::MailAttachment> attachments = {}) {
        lumetra::MailMessage m;
        m.from = QStringLiteral("sender%1@example.org").arg(n);
        m.to = QStringLiteral("me@example.org");
        m.cc = QStringLiteral("copy%1@example.org").arg(n);
        m.subject = QStringLiteral("Message %1").arg(n);
        m.date = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(3600LL * n);
        m.body = QStringLiteral("Body of message %1").arg(n);
        m.attachments = std::move(attachments);
        return m;
    }
    void fill(int count) {
        mailbox.clear();
        for (int n = 1; n <= count; ++n) {
            mailbox.append(message(n));
        }
    }

    void receive(const lumetra::MailServer& pop, int numRead) override {
        ++requests;
        popServers.append(pop);
        numReads.append(numRead);
        if (fails(Operation::Receive)) {
            return;
        }
        const int count = static_cast<int>(mailbox.size());
        QList<lumetra::MailHeaderRow> rows;
        for (int n = std::max(1, count - numRead); n <= count; ++n) {
            const lumetra::MailMessage& m = mailbox[n - 1];
            rows.append({n, QStringLiteral("uid-%1").arg(n), m.date, m.from, m.subject, 1000});
        }
        session_ = rows;
        later([this, rows, count] { Q_EMIT listed(rows, count); });
    }
    void retrieve(int row) override {
        ++requests;
        retrieves.append(row);
        if (fails(Operation::Retrieve)) {
            return;
        }
        if (row < 0 || row >= session_.size()) {
            failLater(Operation::Retrieve,
                      {lumetra::MailError::Kind::Gone, QStringLiteral("No such message"), {}});
            return;
        }
        const lumetra::MailMessage m = mailbox[session_[row].number - 1];
        later([this, row, m] { Q_EMIT retrieved(row, m); });
    }
    void removeMessage(int row) override {
        ++requests;
        if (fails(Operation::Delete)) {
            return;
        }
        removedNumbers.append(session_.value(row).number);
        later([this, row] { Q_EMIT removed(row); });
    }
    void send(const lumetra::MailServer& smtp, bool authenticate,
              const lumetra::OutgoingMail& mail) override {
        ++requests;
        smtpServers.append(smtp);
        authentications.append(authenticate);
        if (fails(Operation::Send)) {
            return;
        }
        sentMail.append(mail);
        later([this] { Q_EMIT sent(); });
    }
    void trustCertificate(const lumetra::ServerCertificate& certificate) override {
        trusted.append(certificate);
        if (certificate.publicKeyPin == untrusted.publicKeyPin) {
            untrusted = {};
        }
    }
    void cancel() override {}

private:
    void later(std::function<void()> answer) { QTimer::singleShot(0, this, std::move(answer)); }
    void failLater(Operation operation, lumetra::MailError error) {
        later([this, operation, error] { Q_EMIT failed(operation, error); });
    }
    bool fails(Operation operation) {
        if (!untrusted.isNull()) {
            failLater(operation, {lumetra::MailError::Kind::Untrusted,
                                  QStringLiteral("The certificate is not trusted."), untrusted});
            return true;
        }
        QList<lumetra::MailError>& queued = failures[operation];
        if (!queued.isEmpty()) {
            failLater(operation, queued.takeFirst());
            return true;
        }
        return false;
    }

    QList<lumetra::MailHeaderRow> session_;
};
