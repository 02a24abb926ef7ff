#pragma once

#include "mail/MailTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

namespace lumetra {

class TrustedServers;

// A POP3 conversation over libcurl, blocking: run it on a worker thread. TLS always (implicit on 995,
// STLS required elsewhere); the certificate is verified against the system's authorities or against
// the pin the user accepted. Messages are addressed by number and UID together: before RETR or DELE the
// UID is checked against the server's current UIDL list, so a reconnect that renumbers the mailbox can
// never fetch or delete the wrong message.
class PopSession {
public:
    explicit PopSession(TrustedServers& trust);
    ~PopSession();
    PopSession(const PopSession&) = delete;
    PopSession& operator=(const PopSession&) = delete;

    // Connects and logs in, reads STAT and UIDL. On an unverifiable certificate the error is
    // Kind::Untrusted and carries the certificate, fetched without sending the user name.
    MailError open(const MailServer& server);
    bool isOpen() const;
    int count() const;               // messages in the mailbox at open()
    QString uidOf(int number) const; // empty when unknown
    qint64 sizeOf(int number) const; // from LIST; 0 when unknown

    // Headers of messages first..last (TOP n 0), one call of `row` per message, oldest first. The row
    // holds number, uid and size; date, sender and subject are left to the caller's MIME parser, which
    // gets the raw header block. `row` returns false to stop early (cancel).
    MailError listHeaders(int first, int last,
                          const std::function<bool(const MailHeaderRow&, const QByteArray& rawHeaders)>& row);
    // The whole message; refused with Kind::Gone when `uid` is no longer on the server and with
    // Kind::TooLarge above the size limit.
    MailError retrieve(int number, const QString& uid, QByteArray* raw);
    // DELE of that message; takes effect when the session ends (QUIT).
    MailError remove(int number, const QString& uid);
    // QUIT: the server applies the deletions.
    void close();

    // Stops the transfer in flight (from any thread); it ends with an error.
    void cancel();

    // Certificates issued by the authorities in this PEM file verify too (for servers signed by a
    // private authority; the system's authorities are used otherwise). Before open().
    void setCaFile(const QString& path);
    // Below kMaxMessageBytes, for callers that want a smaller bound.
    void setMaxMessageBytes(qint64 bytes);

    static constexpr qint64 kMaxMessageBytes = 64LL * 1024 * 1024;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumetra
