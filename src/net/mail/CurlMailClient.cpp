/*
 * Runs the mail calls as numbered jobs on one worker thread, in the order queued, and hands each
 * outcome back as a signal on this object's thread. receive() lists messages and keeps their rows
 * in the worker; retrieve() and removeMessage() turn a row into a message number and UID there, so
 * they need a receive() that succeeded. The POP3 session stays open between those jobs, and send()
 * closes it before it talks SMTP. cancel() works by job number and reaches the session directly,
 * without waiting for the queue.
 */
#include "mail/CurlMailClient.h"

#include "mail/MessageRows.h"
#include "mail/MimeMessage.h"
#include "mail/PopSession.h"
#include "mail/SmtpSession.h"
#include "mail/TrustedServers.h"

#include <QMetaObject>

namespace lumetra {

namespace {

MailError errorOf(MailError::Kind kind, const QString& text) {
    MailError error;
    error.kind = kind;
    error.text = text;
    return error;
}

} // namespace

// Lives on the worker thread; only jobs running there touch it.
class CurlMailClient::Worker : public QObject {
public:
    explicit Worker(TrustedServers& trustedServers)
        : trust(trustedServers)
        , pop(trustedServers) {}
    // POP3 applies deletions only at QUIT, so a session still open is closed here and not just
    // dropped.
    ~Worker() override {
        if (pop.isOpen())
            pop.close();
    }

    // The rows of the last listing, and the server they came from: a row selected after a send
    // (which ended the session) opens it again, and the UID check keeps a renumbered mailbox safe.
    MailError ensureOpen() {
        // The empty error counts as ok(), so the caller goes on with the session already open.
        if (pop.isOpen())
            return {};
        if (lastServer.host.isEmpty())
            return errorOf(MailError::Kind::Other, QStringLiteral("Receive the messages first."));
        // Set again before each open, since setExtraCaFile() may have changed the path in the
        // meantime.
        pop.setCaFile(extraCaFile);
        return pop.open(lastServer);
    }

    TrustedServers& trust;
    PopSession pop;
    MailServer lastServer;
    // Looked up by row in retrieve() and removeMessage(). A removal leaves the list as it is, so
    // the other rows keep their places until the next receive().
    QList<MailHeaderRow> rows;
    QString extraCaFile;
};

CurlMailClient::CurlMailClient(TrustedServers& trust, QObject* parent)
    : MailClient(parent)
    , trust_(trust) {
    // Registered so that queued signal connections can carry these types between threads.
    qRegisterMetaType<lumetra::MailError>();
    qRegisterMetaType<lumetra::MailHeaderRow>();
    qRegisterMetaType<lumetra::MailMessage>();
    qRegisterMetaType<QList<lumetra::MailHeaderRow>>();
    qRegisterMetaType<lumetra::MailClient::Operation>();

    // Made without a parent, as moveToThread() requires.
    worker_ = new Worker(trust_);
    worker_->moveToThread(&thread_);
    // Deleted on its own thread as the thread ends, so the closing QUIT runs there too.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("mail"));
    thread_.start();
}

// cancel() comes first so that jobs still queued fail at once instead of doing their network work
// while wait() blocks. The wait is needed because the jobs use this object and trust_.
CurlMailClient::~CurlMailClient() {
    cancel();
    thread_.quit();
    thread_.wait();
}

void CurlMailClient::post(Operation operation, std::function<void(Worker&, quint64)> work) {
    // Numbers start at 1 and cancelledUpTo_ at 0, so nothing counts as cancelled until cancel() is
    // called.
    const quint64 job = ++lastJob_;
    QMetaObject::invokeMethod(
        worker_,
        [this, operation, job, work = std::move(work)] {
            // Tested when the job's turn comes, not when it is queued, so a cancel() made while it
            // waited still stops it. It reports a failure rather than vanishing, so the caller
            // gets an answer.
            if (isCancelled(job)) {
                reportFailure(operation, errorOf(MailError::Kind::Other, QStringLiteral("Stopped.")));
                return;
            }
            work(*worker_, job);
        },
        Qt::QueuedConnection);
}

// Called on the worker thread; queuing the emit to this object makes failed() arrive on this
// object's thread, in order with the other answers.
void CurlMailClient::reportFailure(Operation operation, const MailError& error) {
    QMetaObject::invokeMethod(
        this, [this, operation, error] { Q_EMIT failed(operation, error); }, Qt::QueuedConnection);
}

void CurlMailClient::receive(const MailServer& pop, int numRead) {
    post(Operation::Receive, [this, pop, numRead](Worker& w, quint64 job) {
        // Cleared before anything can fail: after a failed receive(), no row of the old listing
        // can be fetched or deleted.
        w.rows.clear();
        if (w.pop.isOpen())
            w.pop.close();
        // Remembered so that ensureOpen() can reopen the same mailbox after a send() has closed
        // the session.
        w.lastServer = pop;
        w.pop.setCaFile(w.extraCaFile);
        MailError error = w.pop.open(pop);
        if (!error.ok()) {
            reportFailure(Operation::Receive, error);
            return;
        }
        const int count = w.pop.count();
        const MessageRange range = newestMessages(count, numRead);
        QList<MailHeaderRow> rows;
        rows.reserve(range.size());
        // With an empty range no listing is made, error still holds the successful open, and
        // listed() goes out with no rows.
        if (!range.isEmpty()) {
            error =
                w.pop.listHeaders(range.first, range.last,
                                  [this, job, &rows](const MailHeaderRow& row, const QByteArray& rawHeaders) {
                                      MailHeaderRow parsed = mime::parseHeaders(rawHeaders);
                                      // Number, UID and size come from the session's row, not from
                                      // the header text, so they are copied over the parsed
                                      // result. Later fetches and deletions depend on the first
                                      // two.
                                      parsed.number = row.number;
                                      parsed.uid = row.uid;
                                      parsed.size = row.size;
                                      rows.append(std::move(parsed));
                                      // Returning false once the job is cancelled lets a long
                                      // listing stop between two messages.
                                      return !isCancelled(job);
                                  });
        }
        if (!error.ok()) {
            reportFailure(Operation::Receive, error);
            return;
        }
        // Stored only after the whole listing succeeded. The count sent along is the mailbox's
        // total, which can be larger than the number of rows: 200 messages with 20 listed gives 20
        // rows and a count of 200.
        w.rows = rows;
        QMetaObject::invokeMethod(
            this, [this, rows, count] { Q_EMIT listed(rows, count); }, Qt::QueuedConnection);
    });
}

void CurlMailClient::retrieve(int row) {
    post(Operation::Retrieve, [this, row](Worker& w, quint64) {
        const std::optional<MessageRef> message = messageAtRow(w.rows, row);
        if (!message) {
            reportFailure(Operation::Retrieve, errorOf(MailError::Kind::Gone,
                                                       QStringLiteral("No message is listed in this row.")));
            return;
        }
        // The session may have been closed by a send() since the listing. Number and UID go
        // together to the session because a number alone may mean another message after a reopen.
        MailError error = w.ensureOpen();
        QByteArray raw;
        if (error.ok())
            error = w.pop.retrieve(message->number, message->uid, &raw);
        if (!error.ok()) {
            reportFailure(Operation::Retrieve, error);
            return;
        }
        // Parsed here, so a large message does not hold up the thread that receives the signal.
        const MailMessage parsed = mime::parseMessage(raw);
        QMetaObject::invokeMethod(
            this, [this, row, parsed] { Q_EMIT retrieved(row, parsed); }, Qt::QueuedConnection);
    });
}

void CurlMailClient::removeMessage(int row) {
    post(Operation::Delete, [this, row](Worker& w, quint64) {
        const std::optional<MessageRef> message = messageAtRow(w.rows, row);
        if (!message) {
            reportFailure(Operation::Delete, errorOf(MailError::Kind::Gone,
                                                     QStringLiteral("No message is listed in this row.")));
            return;
        }
        MailError error = w.ensureOpen();
        if (error.ok())
            error = w.pop.remove(message->number, message->uid);
        if (!error.ok()) {
            reportFailure(Operation::Delete, error);
            return;
        }
        // At this point the message is marked in the open session; the server drops it when the
        // session closes, at the next receive(), send() or shutdown.
        QMetaObject::invokeMethod(
            this, [this, row] { Q_EMIT removed(row); }, Qt::QueuedConnection);
    });
}

void CurlMailClient::send(const MailServer& smtp, bool authenticate, const OutgoingMail& mail) {
    post(Operation::Send, [this, smtp, authenticate, mail](Worker& w, quint64) {
        // QUIT first: the deletions marked in this session take effect now, as the user expects.
        if (w.pop.isOpen())
            w.pop.close();

        QStringList from, replyTo, to, cc;
        QString reason;
        // The chain stops at the first field that fails, so reason describes that one. The
        // Reply-To list is parsed only to check it; buildMessage() takes the mail itself.
        const bool addressesOk = mime::parseAddressList(mail.from, &from, &reason) &&
                                 mime::parseAddressList(mail.replyTo, &replyTo, &reason) &&
                                 mime::parseAddressList(mail.to, &to, &reason) &&
                                 mime::parseAddressList(mail.cc, &cc, &reason);
        if (!addressesOk) {
            reportFailure(Operation::Send, errorOf(MailError::Kind::BadAddress, reason));
            return;
        }
        if (from.size() != 1) {
            reportFailure(Operation::Send, errorOf(MailError::Kind::BadAddress,
                                                   QStringLiteral("The message needs one sender address.")));
            return;
        }
        // An address in both fields is handed to the server once: To a, b and Cc b, c give a, b,
        // c. The match is exact, so a different letter case counts as another address.
        QStringList recipients = to + cc;
        recipients.removeDuplicates();
        if (recipients.isEmpty()) {
            reportFailure(Operation::Send, errorOf(MailError::Kind::BadAddress,
                                                   QStringLiteral("The message has no recipient.")));
            return;
        }
        QByteArray message;
        if (!mime::buildMessage(mail, &message, &reason)) {
            reportFailure(Operation::Send, errorOf(MailError::Kind::Other, reason));
            return;
        }
        // Made for this one message and gone when the job ends; it shares the trust list and the
        // extra authority file with the POP3 side.
        SmtpSession session(w.trust);
        session.setCaFile(w.extraCaFile);
        const MailError error = session.send(smtp, authenticate, from.first(), recipients, message);
        if (!error.ok()) {
            reportFailure(Operation::Send, error);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT sent(); }, Qt::QueuedConnection);
    });
}

void CurlMailClient::trustCertificate(const ServerCertificate& certificate) {
    // The user's decision holds even when the call it came with was stopped: never cancelled.
    QMetaObject::invokeMethod(
        worker_,
        [this, certificate] { trust_.trust(certificate.host, certificate.port, certificate.publicKeyPin); },
        Qt::QueuedConnection);
}

void CurlMailClient::cancel() {
    // Marks everything queued so far: with jobs 1 to 3 posted, 3 is stored, so those count as
    // cancelled and job 4, posted later, runs normally.
    cancelledUpTo_.store(lastJob_.load());
    // A fetch in flight ends at once rather than after the whole message.
    worker_->pop.cancel();
}

// Queued like the jobs, so it applies to calls made after it. A session already open keeps its
// setting; the new path is used at the next open.
void CurlMailClient::setExtraCaFile(const QString& path) {
    QMetaObject::invokeMethod(
        worker_, [this, path] { worker_->extraCaFile = path; }, Qt::QueuedConnection);
}

} // namespace lumetra
