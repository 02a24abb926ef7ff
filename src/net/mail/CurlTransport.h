#pragma once

// What POP3 and SMTP sessions share on top of libcurl: where TLS begins, how the server's certificate
// is trusted, the bounds every transfer runs under, and how a failed transfer becomes a MailError.

#include "mail/MailTypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <curl/curl.h>
#include <memory>

namespace lumetra::mailwire {

// One server as curl is pointed at it. TLS from the first byte on the implicit port, upgraded before
// anything else is said on every other port.
struct Endpoint {
    QByteArray scheme; // "pop3s", "pop3", "smtps", "smtp"
    QString host;
    int port = 0;
    QByteArray baseUrl() const; // scheme://host:port/
    QString shownName() const;  // host:port, for messages
};

Endpoint popEndpoint(const QString& host, int port);  // implicit TLS on 995
Endpoint smtpEndpoint(const QString& host, int port); // implicit TLS on 465

// A host name or address literal that can stand in a URL as it is (nothing curl would read as a path,
// a user or a second command). Checked before any connection, so a bad entry sends nothing.
bool isUsableHost(const QString& host);
MailError checkServer(const QString& host, int port);

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// A new easy handle; the library is initialised once per process.
CurlHandle newHandle();

// Server replies and curl's own reason for the transfer that just failed.
struct Conversation {
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;   // the server's last line
    QByteArray lastRefusal; // the server's last negative line ("-ERR ...", "5xx ...", "4xx ...")
    QByteArray body;        // the transfer's data, up to bodyLimit
    qint64 bodyLimit = 0;
    bool overflow = false;                        // the data grew past bodyLimit and the transfer was stopped
    const std::atomic<bool>* cancelled = nullptr; // set from another thread: the transfer stops soon after

    // Before each transfer.
    void reset(qint64 limit);
};

// Points the handle's callbacks and error buffer at `talk` (which must outlive the handle's use).
void attachConversation(CURL* curl, Conversation* talk);

// Protocol restriction, time bounds and TLS: required always; the certificate checked against the
// system's authorities (plus caFile when given) and the host name, or, when the user trusted this
// server, against its key pin alone.
void applyTransport(CURL* curl, const Endpoint& endpoint, const QByteArray& pin, const QString& caFile);

// Connects without a user name and without verification, only to read the certificate; stops before
// any login. Empty (isNull) with `error` set when no certificate could be read.
ServerCertificate probeCertificate(const Endpoint& endpoint, QString* error);

// The details shown to the user and the pin curl checks, from a PEM certificate.
ServerCertificate certificateFromPem(const QByteArray& pem, const QString& host, int port);

// The error for a failed transfer, with the server's own words where it gave some. An unverifiable
// certificate is probed for (Kind::Untrusted carries it); a pin mismatch is Kind::KeyChanged.
MailError errorFor(CURLcode code, const Conversation& talk, const Endpoint& endpoint);

// "64 MiB", "300.5 KiB", for messages.
QString shownSize(qint64 bytes);

// Connection timeout, and the time a transfer may stall below one byte a second, in seconds.
constexpr long kConnectSeconds = 15;
constexpr long kStallSeconds = 30;

} // namespace lumetra::mailwire
