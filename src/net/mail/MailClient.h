#pragma once

#include "mail/MailTypes.h"

#include <QObject>

namespace lumetra {

// What the mail panel asks of the network, without waiting for it: each call returns at once and its
// answer comes back as a signal on the caller's thread. One POP3 session stays open between receive()
// and the next receive() or send(), so rows can be retrieved and deleted; `row` is the list's row as
// returned by listed().
class MailClient : public QObject {
    Q_OBJECT
public:
    enum class Operation { Receive, Retrieve, Delete, Send };
    Q_ENUM(Operation)

    using QObject::QObject;

    // Opens a session and lists the newest messages: max(1, count - numRead) .. count.
    virtual void receive(const MailServer& pop, int numRead) = 0;
    virtual void retrieve(int row) = 0;
    virtual void removeMessage(int row) = 0;
    // Closes the POP3 session first (its deletions take effect), then sends.
    virtual void send(const MailServer& smtp, bool authenticate, const OutgoingMail& mail) = 0;
    // The user accepted this certificate: later connections to its host and port pin its key.
    virtual void trustCertificate(const ServerCertificate& certificate) = 0;
    // Stops listing after the current message; a retrieve or send in flight ends with an error.
    virtual void cancel() = 0;

Q_SIGNALS:
    void listed(const QList<lumetra::MailHeaderRow>& rows, int count);
    void retrieved(int row, const lumetra::MailMessage& message);
    void removed(int row);
    void sent();
    void failed(lumetra::MailClient::Operation operation, const lumetra::MailError& error);
};

} // namespace lumetra
