#pragma once

#include "mail/MailTypes.h"

#include <QByteArray>
#include <QStringList>

namespace lumetra {

class TrustedServers;

// One SMTP delivery over libcurl, blocking: run it on a worker thread. TLS always (implicit on 465,
// STARTTLS required elsewhere), certificate verified or pinned as for POP3. Success only when the
// server accepted every recipient and the whole message.
class SmtpSession {
public:
    explicit SmtpSession(TrustedServers& trust);

    // `authenticate` false: no login (AuthKind 0). `recipients` are bare, already checked addresses.
    MailError send(const MailServer& server, bool authenticate, const QString& from,
                   const QStringList& recipients, const QByteArray& message);

private:
    TrustedServers& trust_;
};

} // namespace lumetra
