#pragma once

#include "mail/MailTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace lumetra {

class TrustedServers;

// One SMTP delivery over libcurl, blocking: run it on a worker thread. TLS always (implicit on 465,
// STARTTLS required elsewhere), certificate verified or pinned as for POP3. Success only when the
// server accepted every recipient and the whole message.
class SmtpSession {
public:
    explicit SmtpSession(TrustedServers& trust);
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // `authenticate` false: no login (AuthKind 0). `recipients` are bare addresses; each one, and
    // `from`, is checked again here (Kind::BadAddress, nothing sent) because curl would pass a CR/LF
    // inside one on to the server as a command of its own. `message` is the whole message, CRLF lines.
    MailError send(const MailServer& server, bool authenticate, const QString& from,
                   const QStringList& recipients, const QByteArray& message);

    // Stops the send in flight (from any thread); it ends with an error.
    void cancel();
    // As PopSession::setCaFile.
    void setCaFile(const QString& path);

    // A bare address (local@domain) with nothing curl or the server could read as more than one.
    static bool isPlainAddress(const QString& address);

private:
    TrustedServers& trust_;
    QString caFile_;
    std::atomic<bool> cancelled_{false};
};

} // namespace lumetra
