/*
 * Runs mail transfers on libcurl easy handles and turns their outcome into a MailError. A caller
 * checks the server entry, builds an Endpoint, takes a handle, attaches a Conversation and applies
 * the transport options, the order PopSession::open follows. During a transfer the callbacks fill
 * the Conversation with reply lines and data, or stop the transfer. Afterwards errorFor reads that
 * same Conversation, so it has to be reset before the next transfer. When the certificate or the
 * pinned key fails, errorFor opens a second connection through probeCertificate, and
 * certificateFromPem turns the PEM found there into a fingerprint and a pin.
 */
#include "mail/CurlTransport.h"

#include <QTimeZone>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <ctime>
#include <mutex>

namespace lumetra::mailwire {

namespace {

bool isImplicitPop(int port) {
    return port == 995;
}
bool isImplicitSmtp(int port) {
    return port == 465;
}

bool isIpv6Literal(const QString& host) {
    // The colon decides first: a plain name such as "face" consists of hex digits alone and would
    // otherwise pass as an address.
    if (!host.contains(QLatin1Char(':'))) {
        return false;
    }
    for (const QChar c : host) {
        if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')) ||
              c == QLatin1Char(':') || c == QLatin1Char('.'))) {
            return false;
        }
    }
    return true;
}

// Text that came from the server or from curl, fit for a message line.
QString shownText(const QByteArray& raw) {
    QString text = QString::fromUtf8(raw);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Controls and direction overrides could break the message or disguise the server's words.
        const bool hidden = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                            c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        // A space instead of nothing keeps the words on either side apart; simplified() then
        // collapses the runs, so CR LF ends up as one space.
        out += hidden ? QLatin1Char(' ') : c;
    }
    out = out.simplified();
    if (out.size() > 400) {
        out = out.left(400) + QStringLiteral("...");
    }
    return out;
}

// Recognises both protocols: "-ERR" for POP3, three digits starting with 4 or 5 for SMTP. "550 no
// such user" is a refusal, "250 OK" is not. The size test guards the indexing, and the uchar casts
// keep std::isdigit defined for bytes above 127.
bool isRefusal(const QByteArray& line) {
    if (line.startsWith("-ERR")) {
        return true;
    }
    return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && std::isdigit(uchar(line[1])) &&
           std::isdigit(uchar(line[2]));
}

size_t onReplyLine(char* data, size_t size, size_t count, void* user) {
    auto* talk = static_cast<Conversation*>(user);
    const size_t bytes = size * count;
    // curl's buffer has no terminating zero, so the length is passed along. At most 4096 bytes of
    // a line are kept.
    QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(bytes, 4096)));
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    // lastReply is overwritten by each line, lastRefusal only by a negative one, so a refusal
    // survives later lines until reset().
    talk->lastReply = line;
    if (isRefusal(line)) {
        talk->lastRefusal = line;
    }
    // The full count is returned even when the copy was cut short; any other number would make
    // curl abort the transfer.
    return bytes;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* talk = static_cast<Conversation*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so body never exceeds bodyLimit. With a limit of 100 and 90 bytes
    // held, a block of 10 still fits, while a block of 11 stops the transfer and leaves body at
    // 90. The overflow flag lets errorFor tell this from other write errors.
    if (talk->body.size() + static_cast<qint64>(bytes) > talk->bodyLimit) {
        talk->overflow = true;
        return 0; // curl ends the transfer with a write error
    }
    talk->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* talk = static_cast<Conversation*>(user);
    // A non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK, which errorFor reports as
    // "Cancelled.". A Conversation without a flag cannot be cancelled.
    return talk->cancelled != nullptr && talk->cancelled->load() ? 1 : 0;
}

QDateTime fromAsn1(const ASN1_TIME* time) {
    std::tm parts{};
    // OpenSSL takes a null time to mean the current time, so null is caught first and yields an
    // invalid QDateTime instead.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    // std::tm counts years from 1900 and months from 0: March 2025 arrives as 125 and 2.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
}

QString subjectOf(X509* certificate) {
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr) {
        return {};
    }
    // RFC 2253 output is UTF-8, but its MSB flag would write non-ASCII bytes as hex escapes; with
    // the flag cleared, accented names stay readable.
    X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* text = nullptr;
    // text points into the BIO's own memory, so the QString copy has to be made before BIO_free.
    const long length = BIO_get_mem_data(out, &text);
    const QString subject = QString::fromUtf8(text, length);
    BIO_free(out);
    return subject;
}

} // namespace

QString shownSize(qint64 bytes) {
    if (bytes >= 1024 * 1024) {
        // Exact multiples get no decimal, everything else gets one: 2048 gives "2 KiB" and 2560
        // gives "2.5 KiB" in the branch below.
        return QString::number(bytes / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) == 0 ? 0 : 1) +
               QStringLiteral(" MiB");
    }
    if (bytes >= 1024) {
        return QString::number(bytes / 1024.0, 'f', bytes % 1024 == 0 ? 0 : 1) + QStringLiteral(" KiB");
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

QByteArray Endpoint::baseUrl() const {
    // Without brackets the colons of an IPv6 literal would run into the port: "::1" on 995 becomes
    // "[::1]:995/". PopSession::run appends a message number right after the closing slash.
    const QByteArray name = isIpv6Literal(host) ? '[' + host.toLatin1() + ']' : host.toUtf8();
    return scheme + "://" + name + ':' + QByteArray::number(port) + '/';
}

QString Endpoint::shownName() const {
    return host + QLatin1Char(':') + QString::number(port);
}

Endpoint popEndpoint(const QString& host, int port) {
    // Trimmed just as isUsableHost trims, so the host that was checked is the host that is used.
    return {isImplicitPop(port) ? QByteArray("pop3s") : QByteArray("pop3"), host.trimmed(), port};
}

Endpoint smtpEndpoint(const QString& host, int port) {
    return {isImplicitSmtp(port) ? QByteArray("smtps") : QByteArray("smtp"), host.trimmed(), port};
}

bool isUsableHost(const QString& rawHost) {
    const QString host = rawHost.trimmed();
    // 253 characters is the longest a DNS name can be in text form.
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    if (isIpv6Literal(host)) {
        return true;
    }
    for (const QChar c : host) {
        const bool ascii = c.unicode() < 0x80;
        // This shuts out "/", "@", "?", "%", spaces and control characters. A colon is refused
        // here too, because IPv6 literals have already returned above.
        if (ascii && !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') ||
                       c == QLatin1Char('_'))) {
            return false;
        }
        // Letters and digits beyond ASCII pass, for internationalised names; baseUrl writes them
        // as UTF-8.
        if (!ascii && !c.isLetterOrNumber()) {
            return false;
        }
    }
    return !host.startsWith(QLatin1Char('.')) && !host.startsWith(QLatin1Char('-'));
}

// The result is ok() when both values are usable. If both are bad, only the host is reported.
MailError checkServer(const QString& host, int port) {
    MailError error;
    if (!isUsableHost(host)) {
        error.kind = MailError::Kind::Connect;
        error.text = QStringLiteral("\"%1\" is not a server name.").arg(shownText(host.toUtf8()));
    } else if (port < 1 || port > 65535) {
        error.kind = MailError::Kind::Connect;
        error.text = QStringLiteral("%1 is not a port number.").arg(port);
    }
    return error;
}

CurlHandle newHandle() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the global setup is done. The returned
    // handle can still be null, which callers have to test.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

// cancelled is left as it is: PopSession wires that pointer once in its constructor and clears the
// flag itself at the start of an operation.
void Conversation::reset(qint64 limit) {
    // errorFor prefers this buffer to curl's generic text, so an old reason left here would be
    // shown for a new failure.
    errorBuffer[0] = '\0';
    lastReply.clear();
    lastRefusal.clear();
    body.clear();
    bodyLimit = limit;
    overflow = false;
}

void attachConversation(CURL* curl, Conversation* talk) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, talk->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onReplyLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, talk);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, talk);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, talk);
    // curl does not call the progress function while NOPROGRESS is at its default of 1, and
    // cancelling depends on that call.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// Shared by applyTransport and probeCertificate, so the probe is held to the same protocols, time
// limits and TLS minimum as a real session. Certificate checking is left to the two callers.
static void applyBounds(CURL* curl, const Endpoint& endpoint) {
    const bool pop = endpoint.scheme.startsWith("pop3");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, pop ? "pop3,pop3s" : "smtp,smtps");
    // Keeps libcurl from using signals for timeouts, which affect the whole process and do not mix
    // with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Works together with the next option: a transfer that stays below one byte a second for
    // kStallSeconds is ended. There is no limit on total time, so a large message on a slow line
    // may take as long as it needs.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallSeconds);
    // Never plain text: STLS/STARTTLS or nothing on the other ports.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // This is a minimum; newer TLS versions can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

void applyTransport(CURL* curl, const Endpoint& endpoint, const QByteArray& pin, const QString& caFile) {
    applyBounds(curl, endpoint);
    if (!pin.isEmpty()) {
        // The user accepted exactly this key: the pin replaces the chain and name checks, which this
        // certificate failed.
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pin.constData());
        // curl compares the pinned key even with these two checks off. A different key ends in
        // CURLE_SSL_PINNEDPUBKEYNOTMATCH, which errorFor reports as KeyChanged.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, nullptr);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to name the host that was asked for.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty()) {
            // libcurl copies string options, so the temporary byte array may die at the end of
            // this statement.
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
        }
    }
}

// On unreadable PEM the result keeps an empty publicKeyPin, which is what isNull() tests. The host
// and port passed in are stored unchanged, since a pin is looked up by them later.
ServerCertificate certificateFromPem(const QByteArray& pem, const QString& host, int port) {
    ServerCertificate result;
    // The BIO reads pem in place without copying, so pem has to live until parsing is done.
    BIO* in = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (in == nullptr) {
        return result;
    }
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (certificate == nullptr) {
        return result;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Hashes the whole certificate, so a renewal changes the fingerprint, while the pin below
    // covers only the public key and survives a renewal that keeps it. The 32 bytes become 64 hex
    // digits with 31 colons between them.
    if (X509_digest(certificate, EVP_sha256(), digest, &digestLength) == 1) {
        result.sha256Fingerprint =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), digestLength).toHex(':'))
                .toUpper();
    }
    unsigned char* spki = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, hence the OPENSSL_free below.
    // This encoding, the key with its algorithm, is what curl hashes for a "sha256//" pin.
    const int spkiLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &spki);
    if (spkiLength > 0) {
        unsigned char keyDigest[EVP_MAX_MD_SIZE];
        unsigned int keyDigestLength = 0;
        if (EVP_Digest(spki, static_cast<size_t>(spkiLength), keyDigest, &keyDigestLength, EVP_sha256(),
                       nullptr) == 1) {
            result.publicKeyPin =
                "sha256//" + QByteArray(reinterpret_cast<const char*>(keyDigest), keyDigestLength).toBase64();
        }
        OPENSSL_free(spki);
    }
    result.subject = subjectOf(certificate);
    // Both times are borrowed from the certificate and have to be converted before X509_free.
    result.notBefore = fromAsn1(X509_get0_notBefore(certificate));
    result.notAfter = fromAsn1(X509_get0_notAfter(certificate));
    result.host = host;
    result.port = port;
    X509_free(certificate);
    return result;
}

// error must point to a string; it is written only when no certificate is returned.
ServerCertificate probeCertificate(const Endpoint& endpoint, QString* error) {
    CurlHandle handle = newHandle();
    CURL* curl = handle.get();
    if (curl == nullptr) {
        *error = QStringLiteral("Out of memory.");
        return {};
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = endpoint.baseUrl();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    applyBounds(curl, endpoint);
    // No user name: curl stops after the greeting, CAPA and the TLS handshake, before any login.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // Makes curl keep the server's chain, including each certificate as PEM, for
    // CURLINFO_CERTINFO.
    curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        *error = shownText(errorBuffer[0] != '\0' ? QByteArray(errorBuffer)
                                                  : QByteArray(curl_easy_strerror(code)));
        return {};
    }
    // The list belongs to the handle and goes away with it, so nothing from it may be kept as a
    // pointer.
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &chain) != CURLE_OK || chain == nullptr ||
        chain->num_of_certs < 1) {
        *error = QStringLiteral("The server sent no certificate.");
        return {};
    }
    // The first of the chain is the server's own.
    for (curl_slist* field = chain->certinfo[0]; field != nullptr; field = field->next) {
        // Entries have the form "name:value"; mid(5) drops "Cert:" and leaves the PEM text.
        const QByteArray entry(field->data);
        if (entry.startsWith("Cert:")) {
            ServerCertificate certificate = certificateFromPem(entry.mid(5), endpoint.host, endpoint.port);
            if (certificate.isNull()) {
                *error = QStringLiteral("The server's certificate could not be read.");
            }
            return certificate;
        }
    }
    *error = QStringLiteral("The server sent no certificate.");
    return {};
}

// Can block: the two certificate cases open another connection before returning.
MailError errorFor(CURLcode code, const Conversation& talk, const Endpoint& endpoint) {
    using Kind = MailError::Kind;
    MailError error;
    const QString where = endpoint.shownName();
    const QString curlReason = shownText(talk.errorBuffer[0] != '\0' ? QByteArray(talk.errorBuffer)
                                                                     : QByteArray(curl_easy_strerror(code)));
    const QString refusal = shownText(talk.lastRefusal);
    switch (code) {
    // Success gives Kind::None, so PopSession::run can pass every result through here without
    // testing it first.
    case CURLE_OK:
        return error;
    case CURLE_COULDNT_RESOLVE_HOST:
        error.kind = Kind::Connect;
        error.text = QStringLiteral("The server name %1 is unknown.").arg(endpoint.host);
        return error;
    case CURLE_COULDNT_CONNECT:
        error.kind = Kind::Connect;
        error.text = QStringLiteral("Could not connect to %1: %2").arg(where, curlReason);
        return error;
    case CURLE_OPERATION_TIMEDOUT:
        error.kind = Kind::Timeout;
        error.text = QStringLiteral("%1 did not answer in time: %2").arg(where, curlReason);
        return error;
    case CURLE_LOGIN_DENIED:
        error.kind = Kind::Login;
        error.text = QStringLiteral("%1 refused the user name or password: %2")
                         .arg(where, refusal.isEmpty() ? curlReason : refusal);
        return error;
    case CURLE_USE_SSL_FAILED:
        error.kind = Kind::NoTls;
        error.text =
            QStringLiteral("%1 offers no encrypted connection (STLS/STARTTLS); nothing was sent.").arg(where);
        return error;
    case CURLE_PEER_FAILED_VERIFICATION: {
        QString probeError;
        error.certificate = probeCertificate(endpoint, &probeError);
        // Kind::Untrusted promises a certificate to ask the user about; when the probe brings
        // none, the failure is reported as Connect.
        if (error.certificate.isNull()) {
            error.kind = Kind::Connect;
            error.text = QStringLiteral("The certificate of %1 could not be verified (%2), and it could not "
                                        "be read: %3")
                             .arg(where, curlReason, probeError);
        } else {
            error.kind = Kind::Untrusted;
            error.text =
                QStringLiteral("The certificate of %1 could not be verified: %2").arg(where, curlReason);
        }
        return error;
    }
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: {
        QString probeError;
        error.kind = Kind::KeyChanged;
        // The kind stays KeyChanged even if this probe fails; certificate is then null, and the
        // message does not depend on it.
        error.certificate = probeCertificate(endpoint, &probeError);
        error.text = QStringLiteral("%1 now shows a different key than the one you trusted; the connection "
                                    "was refused and nothing was sent.")
                         .arg(where);
        return error;
    }
    case CURLE_SSL_CONNECT_ERROR:
        error.kind = Kind::Connect;
        error.text = QStringLiteral("The encrypted connection to %1 failed: %2").arg(where, curlReason);
        return error;
    case CURLE_ABORTED_BY_CALLBACK:
        error.kind = Kind::Other;
        error.text = QStringLiteral("Cancelled.");
        return error;
    case CURLE_WRITE_ERROR:
        if (talk.overflow) {
            error.kind = Kind::TooLarge;
            error.text = QStringLiteral("%1 sent more than %2; the transfer was stopped.")
                             .arg(where, shownSize(talk.bodyLimit));
            return error;
        }
        // A write error without overflow is not about size, so it goes on to the general
        // classification below.
        break;
    default:
        break;
    }
    // The server's own refusal outranks curl's code. A RETR answered with "-ERR no such message"
    // becomes Kind::Server, and PopSession::explainFailure relies on Server or Connect to check
    // whether the message is gone.
    if (!refusal.isEmpty()) {
        error.kind = Kind::Server;
        error.text = QStringLiteral("%1 refused: %2").arg(where, refusal);
    } else if (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
               code == CURLE_WEIRD_SERVER_REPLY) {
        error.kind = Kind::Connect;
        error.text = QStringLiteral("The connection to %1 failed: %2").arg(where, curlReason);
    } else {
        error.kind = Kind::Other;
        error.text = QStringLiteral("%1: %2").arg(where, curlReason);
    }
    return error;
}

} // namespace lumetra::mailwire
