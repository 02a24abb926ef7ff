#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace lumetra {

// One mail server as a session logs in to it. Ports 995 (POP3) and 465 (SMTP) speak TLS from the first
// byte; every other port must upgrade with STLS/STARTTLS or nothing is sent.
struct MailServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// The server's certificate as the user is shown it before trusting it.
struct ServerCertificate {
    QString host;
    int port = 0;
    QString sha256Fingerprint; // "AB:CD:..." of the DER certificate
    QString subject;
    QDateTime notBefore;
    QDateTime notAfter;
    QByteArray publicKeyPin; // "sha256//<base64>" of the public key, as curl pins it
    bool isNull() const { return publicKeyPin.isEmpty(); }
};

struct MailError {
    enum class Kind {
        None,
        Connect,    // host unknown, refused, unreachable
        Timeout,    // connect or transfer too slow
        Login,      // user name or password refused
        Untrusted,  // certificate not trusted yet: `certificate` holds it for the question
        KeyChanged, // a trusted server now shows another key
        NoTls,      // the server offers no STLS/STARTTLS
        Server,     // the server refused a command: `text` holds its answer
        Gone,       // the message is no longer on the server (UID not found)
        TooLarge,   // over the size a message may have
        BadAddress, // an address that cannot be parsed or holds control characters
        NoPassword, // no password stored for this account
        Other,
    };
    Kind kind = Kind::None;
    QString text; // for the user: the reason, with the server's own words where it gave some
    ServerCertificate certificate;
    bool ok() const { return kind == Kind::None; }
};

// One row of the message list: the server's number at listing time and its UIDL, which identifies
// the message across sessions.
struct MailHeaderRow {
    int number = 0;
    QString uid;
    QDateTime date;
    QString from;
    QString subject;
    qint64 size = 0;
};

struct MailAttachment {
    QString name;     // as the message names it (cleaned for use as a file name on save)
    QString mimeType; // "application/octet-stream" when unknown
    QByteArray data;  // received content, or the content of a file to send
    QString path;     // outgoing: the file the content is read from when data is empty
};

struct MailMessage {
    QString from;
    QString to;
    QString cc;
    QString subject;
    QDateTime date;
    QString body; // plain text of the first text part
    QList<MailAttachment> attachments;
};

struct OutgoingMail {
    QString from;
    QString replyTo;
    QString to; // addresses separated by "," or ";"
    QString cc;
    QString subject;
    QString body;
    QList<MailAttachment> attachments; // each from `data` or from `path`
};

} // namespace lumetra

Q_DECLARE_METATYPE(lumetra::MailError)
Q_DECLARE_METATYPE(lumetra::MailHeaderRow)
Q_DECLARE_METATYPE(lumetra::MailMessage)
