/*
 * Sends one finished message over SMTP with libcurl, using a new handle for each call, so no
 * connection is kept between sends. The server, sender and every recipient are checked before the
 * handle is made, and the first bad one ends the call. During the blocking transfer curl pulls the
 * message through a read callback, while a Conversation watches the cancel flag that the object
 * shares with it.
 */
#include "mail/SmtpSession.h"

#include "mail/CurlTransport.h"
#include "mail/TrustedServers.h"

#include <curl/curl.h>

#include <cstring>

namespace lumetra {

using Kind = MailError::Kind;

namespace {

// Read position in a message that is borrowed, not copied: the bytes must stay alive and unchanged
// until the transfer ends.
struct Upload {
    const QByteArray* bytes = nullptr;
    qsizetype offset = 0;
};

// Copies at most size * count bytes and moves the offset on. With 100 bytes and a 64-byte buffer
// the calls return 64, 36 and then 0, which curl takes as the end of the data.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const qsizetype left = upload->bytes->size() - upload->offset;
    const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    std::memcpy(buffer, upload->bytes->constData() + upload->offset, static_cast<size_t>(chunk));
    upload->offset += chunk;
    return static_cast<size_t>(chunk);
}

// The dot is left out on purpose: isDotAtom() handles it, since its position matters.
bool isAtext(QChar c) {
    if (c.unicode() >= 0x80) {
        return c.isLetterOrNumber();
    }
    return c.isLetterOrNumber() || QStringLiteral("!#$%&'*+/=?^_`{|}~-").contains(c);
}

// Accepts "a.b" but not "", ".a", "a." or "a..b": each dot must stand between two allowed
// characters.
bool isDotAtom(QStringView text, bool (*allowed)(QChar)) {
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')) ||
        text.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && !allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isDomainChar(QChar c) {
    if (c.unicode() >= 0x80) {
        return c.isLetterOrNumber();
    }
    return c.isLetterOrNumber() || c == QLatin1Char('-');
}

// Control characters are shown as U+FFFD, so a rejected address cannot break up the error text.
MailError badAddress(const QString& address) {
    MailError error;
    error.kind = Kind::BadAddress;
    QString shown;
    for (const QChar c : address) {
        shown += c.category() == QChar::Other_Control ? QChar(0xFFFD) : c;
    }
    error.text = QStringLiteral("\"%1\" is not a mail address; nothing was sent.").arg(shown);
    return error;
}

} // namespace

SmtpSession::SmtpSession(TrustedServers& trust)
    : trust_(trust) {}

bool SmtpSession::isPlainAddress(const QString& address) {
    if (address.size() > 254) {
        return false;
    }
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at > 64 || at == address.size() - 1) {
        return false;
    }
    const QStringView local = QStringView(address).left(at);
    const QStringView domain = QStringView(address).mid(at + 1);
    if (!isDotAtom(local, &isAtext)) {
        return false;
    }
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']'))) {
        const QStringView literal = domain.mid(1, domain.size() - 2);
        for (const QChar c : literal) {
            if (!(c.isDigit() || c == QLatin1Char('.'))) {
                return false;
            }
        }
        return literal.count(QLatin1Char('.')) == 3;
    }
    return isDotAtom(domain, &isDomainChar);
}

MailError SmtpSession::send(const MailServer& server, bool authenticate, const QString& from,
                            const QStringList& recipients, const QByteArray& message) {
    // A cancel() made before this point is forgotten; it does not stop a later send.
    cancelled_ = false;
    MailError error = mailwire::checkServer(server.host, server.port);
    if (!error.ok()) {
        return error;
    }
    if (!isPlainAddress(from)) {
        return badAddress(from);
    }
    if (recipients.isEmpty()) {
        error.kind = Kind::BadAddress;
        error.text = QStringLiteral("The message has no recipient; nothing was sent.");
        return error;
    }
    for (const QString& recipient : recipients) {
        if (!isPlainAddress(recipient)) {
            return badAddress(recipient);
        }
    }

    const mailwire::Endpoint endpoint = mailwire::smtpEndpoint(server.host, server.port);
    mailwire::CurlHandle handle = mailwire::newHandle();
    CURL* curl = handle.get();
    if (curl == nullptr) {
        error.kind = Kind::Other;
        error.text = QStringLiteral("Out of memory.");
        return error;
    }
    mailwire::Conversation talk;
    talk.cancelled = &cancelled_;
    talk.reset(1 << 20);
    mailwire::attachConversation(curl, &talk);
    mailwire::applyTransport(curl, endpoint, trust_.pinFor(endpoint.host, endpoint.port), caFile_);

    const QByteArray url = endpoint.baseUrl();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray sender = '<' + from.toUtf8() + '>';
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_slist* rcpt = nullptr;
    for (const QString& recipient : recipients) {
        const QByteArray address = '<' + recipient.toUtf8() + '>';
        // curl_slist_append copies the string, so the temporary address may go out of scope.
        rcpt = curl_slist_append(rcpt, address.constData());
    }
    // curl keeps only the pointer to this list, so it has to outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // CURLOPT_MAIL_RCPT_ALLLOWFAILS stays off: one refused recipient fails the whole send.

    Upload upload{&message, 0};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

    const CURLcode code = curl_easy_perform(curl);
    error = mailwire::errorFor(code, talk, endpoint);
    // The handle goes first because it still refers to the recipient list freed next.
    handle.reset();
    curl_slist_free_all(rcpt);
    return error;
}

void SmtpSession::cancel() {
    cancelled_ = true;
}

// Read on each send(), so a change applies from the next one.
void SmtpSession::setCaFile(const QString& path) {
    caFile_ = path;
}

} // namespace lumetra
