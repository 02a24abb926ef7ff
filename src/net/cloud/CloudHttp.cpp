/*
 * Carries each request from send() or sendFile() to one HttpReply for its callback, on success and
 * failure alike. begin() registers an Exchange, starts its deadline and checks the address;
 * start() issues the network call and gathers the bytes; finished() either follows a redirect by
 * calling start() again or builds the answer. Apart from destruction, every ending goes through
 * end(), which takes the Exchange out of exchanges_ before anything else, so being in that list is
 * what marks an exchange as still running.
 */
#include "cloud/CloudHttp.h"

#include "cloud/CloudEndpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>

namespace lumetra::cloud {

// One request's state across all its redirect hops. It is allocated by send() or sendFile() and
// deleted by end() or the destructor. The reply's lambdas hold it as a raw pointer, so the reply
// must be disconnected before the exchange is deleted.
struct CloudHttp::Exchange {
    // Tells exchanges apart even when several carry the same request number. Code that runs later
    // finds its exchange by serial, since a kept pointer could be dangling by then.
    quint64 serial = 0;
    Request request = 0;
    // The request for the next hop: start() sends a copy, while redirects change the address and
    // headers here.
    QNetworkRequest http;
    QByteArray verb;
    QByteArray body;
    QString file; // the body's file, when sent from one
    HttpLimits limits;
    Done done;
    // Null until start() has issued the call, and again between two redirect hops.
    QNetworkReply* reply = nullptr;
    QTimer* deadline = nullptr;
    // The body of the current hop only.
    QByteArray received;
    int redirects = 0;
    QStringList sslErrors;
};

namespace {

bool webScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Where a redirect leads. While the services are stood in for by a local server (tests, benchmarks), an
// absolute address of a real service is taken there as well: nothing leaves this computer.
QUrl redirectTarget(const QUrl& from, const QUrl& location) {
    const QUrl to = from.resolved(location);
    const QUrl base(qEnvironmentVariable(kBaseVariable));
    // An address already on the base's host and port is left as it is; mapping it again would put
    // the local host into the path as if it were a service.
    if (!base.isValid() || base.isEmpty() || !webScheme(to) ||
        (to.host() == base.host() && to.port() == base.port())) {
        return to;
    }
    return cloudUrl(to);
}

// The host a request is meant for: under a local stand-in, the real host is the first part of the path.
QString origin(const QUrl& url) {
    const QUrl base(qEnvironmentVariable(kBaseVariable));
    if (base.isValid() && !base.isEmpty() && url.host() == base.host() && url.port() == base.port()) {
        const QString path = url.path().mid(base.path().size());
        return path.section(u'/', 1, 1).toLower();
    }
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(
               url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// Whole seconds are printed without decimals, others with three significant digits: 30000 ms gives
// "30 seconds", 1500 ms gives "1.5 seconds".
QString secondsText(std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    if (ms % 1000 == 0) {
        return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    }
    return QStringLiteral("%1 seconds").arg(QString::number(double(ms) / 1000.0, 'g', 3));
}

// Exact multiples get a whole number and other sizes from 1 MiB up get one decimal: 67108864 gives
// "64 MiB", 1572864 gives "1.5 MiB". Below 1 MiB, a size that is not a multiple of 1024 is given
// in bytes, so 1500 gives "1500 bytes".
QString sizeText(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    }
    if (bytes >= kMiB) {
        return QStringLiteral("%1 MiB").arg(QString::number(double(bytes) / kMiB, 'f', 1));
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The empty default lets errorText() fall back to the bare number.
QString reasonPhrase(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

// A service's text is shown to the user as it stands: one line, of a readable length.
QString tidy(const QString& text) {
    QString line = text.simplified();
    constexpr int kLongest = 300;
    // A longer text keeps 299 characters plus the ellipsis, which makes exactly 300.
    if (line.size() > kLongest) {
        line = line.left(kLongest - 1) + QChar(0x2026);
    }
    return line;
}

// A missing member or one that is not a string, such as a numeric code, gives an empty text, so
// the caller moves on to its next candidate.
QString stringAt(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString().trimmed() : QString();
}

// Finds the service's own explanation in an error body, or returns an empty text so that
// errorText() uses the status instead. The order matters, as the first text that is not empty
// wins.
QString serviceText(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value(QLatin1String("error"));
        if (error.isObject()) { // Google, Facebook: {"error": {"message": …}}
            const QString message = stringAt(error.toObject(), "message");
            if (!message.isEmpty()) {
                return message;
            }
        }
        for (const char* name : {"error_description", "error_summary", "message", "error_message"}) {
            const QString text = stringAt(object, name); // OAuth, Dropbox, flickr's {"stat":"fail"}
            if (!text.isEmpty()) {
                return text;
            }
        }
        // A plain "error" string comes last because in OAuth answers it is only a code:
        // {"error":"invalid_grant","error_description":"Token expired"} gives "Token expired".
        if (error.isString() && !error.toString().trimmed().isEmpty()) {
            return error.toString().trimmed();
        }
        return {};
    }
    // Some endpoints answer bad input with a short line of plain text; a page is no message.
    const QString text = QString::fromUtf8(body).trimmed();
    if (!text.isEmpty() && text.size() <= 200 && !text.contains(u'<') && !text.contains(u'{')) {
        return text;
    }
    return {};
}

} // namespace

CloudHttp::CloudHttp(QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this)) {
    // Redirects are followed here, so that their number and their schemes are ours to check.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CloudHttp::~CloudHttp() {
    // The owner is going away: its callbacks must not run any more.
    for (Exchange* exchange : std::as_const(exchanges_)) {
        if (exchange->reply) {
            // abort() emits finished(), so the connections have to go first; otherwise finished()
            // would run on an exchange that is being torn down.
            exchange->reply->disconnect(this);
            exchange->reply->abort();
            delete exchange->reply;
        }
        delete exchange;
    }
    exchanges_.clear();
}

QString CloudHttp::capText(qint64 cap) const {
    return QStringLiteral("The answer%1 was larger than %2.")
        .arg(serviceName_.isEmpty() ? QString() : QStringLiteral(" from ") + serviceName_, sizeText(cap));
}

QString CloudHttp::who() const {
    return serviceName_.isEmpty() ? QStringLiteral("The service") : serviceName_;
}

// Later code compares the verb with upper-case literals, so it is upper-cased on the way in;
// "post" would otherwise miss the POST branch and the POST redirect rule.
void CloudHttp::send(Request request, QNetworkRequest http, const QByteArray& verb, const QByteArray& body,
                     const HttpLimits& limits, Done done) {
    auto* exchange = new Exchange;
    exchange->request = request;
    exchange->http = std::move(http);
    exchange->verb = verb.toUpper();
    exchange->body = body;
    exchange->limits = limits;
    exchange->done = std::move(done);
    begin(exchange);
}

// Only the path is stored. start() opens the file for each hop, so a 307 or 308 sends it again
// from its first byte.
void CloudHttp::sendFile(Request request, QNetworkRequest http, const QByteArray& verb, const QString& file,
                         const HttpLimits& limits, Done done) {
    auto* exchange = new Exchange;
    exchange->request = request;
    exchange->http = std::move(http);
    exchange->verb = verb.toUpper();
    exchange->file = file;
    exchange->limits = limits;
    exchange->done = std::move(done);
    begin(exchange);
}

void CloudHttp::begin(Exchange* exchange) {
    exchange->serial = ++lastSerial_;
    exchanges_.append(exchange);
    exchange->deadline = new QTimer(this);
    exchange->deadline->setSingleShot(true);
    connect(exchange->deadline, &QTimer::timeout, this, [this, exchange] {
        endWith(exchange, Failure{QStringLiteral("%1 did not answer within %2.")
                                      .arg(who(), secondsText(exchange->limits.deadline))});
    });
    // Started once per exchange and not renewed by start(), so the limit covers all redirect hops
    // and the body together, not each hop.
    exchange->deadline->start(exchange->limits.deadline);

    const QUrl url = exchange->http.url();
    QString refusal;
    if (!webScheme(url)) {
        // User info and query are left out of the message because they can hold credentials.
        refusal = QStringLiteral("Only http and https addresses are fetched, not \"%1\".")
                      .arg(tidy(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    } else if (!exchange->file.isEmpty() && !QFileInfo::exists(exchange->file)) {
        refusal = QStringLiteral("The file %1 does not exist.").arg(exchange->file);
    }
    if (!refusal.isEmpty()) {
        // Answered from the event loop, as every other answer is: the caller is not re-entered.
        const quint64 serial = exchange->serial;
        QTimer::singleShot(0, this, [this, serial, refusal] {
            // The exchange may have been cancelled before this runs, so it is looked up again; if
            // it is gone, nothing happens. The return right after endWith() is needed because the
            // list being walked has just changed.
            for (Exchange* waiting : std::as_const(exchanges_)) {
                if (waiting->serial == serial) {
                    endWith(waiting, Failure{refusal});
                    return;
                }
            }
        });
        return;
    }
    start(exchange);
}

// Issues one hop, the first or a redirected one, from the exchange's present verb, body, file and
// address.
void CloudHttp::start(Exchange* exchange) {
    QNetworkRequest http = exchange->http;
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Drops what the previous hop left, or a redirect page's body would end up in front of the
    // real answer and count towards its size.
    exchange->received.clear();
    exchange->sslErrors.clear();

    QNetworkReply* reply = nullptr;
    if (!exchange->file.isEmpty()) {
        auto* file = new QFile(exchange->file);
        if (!file->open(QIODevice::ReadOnly)) {
            const QString reason = file->errorString();
            delete file;
            endWith(exchange, Failure{QStringLiteral("Could not read %1: %2").arg(exchange->file, reason)});
            return;
        }
        http.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        reply = network_->sendCustomRequest(http, exchange->verb, file);
        // The upload reads from the file after this method has returned, so the file belongs to
        // the reply and goes away with it.
        file->setParent(reply);
    } else if (exchange->verb == "GET") {
        reply = network_->get(http);
    } else if (exchange->verb == "HEAD") {
        reply = network_->head(http);
    } else if (exchange->verb == "POST") {
        reply = network_->post(http, exchange->body);
    } else if (exchange->verb == "PUT") {
        reply = network_->put(http, exchange->body);
    } else {
        // Other verbs, such as DELETE or PATCH, go out with whatever body was given.
        reply = network_->sendCustomRequest(http, exchange->verb, exchange->body);
    }
    exchange->reply = reply;

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, exchange] {
        const int status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect's own body is not the answer, so its declared length does not end the
        // exchange here.
        if (status / 100 == 3) {
            return;
        }
        const QVariant length = exchange->reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above the cap ends the exchange as soon as the headers are in, before
        // the body is transferred.
        if (length.isValid() && length.toLongLong() > exchange->limits.maxBytes) {
            endWith(exchange, Failure{capText(exchange->limits.maxBytes), status});
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, exchange] {
        exchange->received += exchange->reply->readAll();
        // The length may be undeclared, as in a chunked answer, so the bytes that really arrive
        // are counted too. A body of exactly maxBytes still passes.
        if (exchange->received.size() > exchange->limits.maxBytes) {
            const int status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            endWith(exchange, Failure{capText(exchange->limits.maxBytes), status});
        }
    });
    // Both progress signals carry the caller's request number and start afresh on each hop. Qt
    // gives a total of -1 when the size is not known.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, exchange](qint64 received, qint64 total) {
        Q_EMIT downloadProgress(exchange->request, received, total);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, exchange](qint64 sent, qint64 total) {
        Q_EMIT uploadProgress(exchange->request, sent, total);
    });
    // The errors are only noted for the message. ignoreSslErrors() is not called, so Qt breaks the
    // connection off and finished() reports why.
    connect(reply, &QNetworkReply::sslErrors, this, [exchange](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) {
            exchange->sslErrors.append(error.errorString());
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, exchange] { finished(exchange); });
}

// Sorts a completed reply into a redirect to follow, a broken transfer, an HTTP error or a
// success. The first leads back to start(), the others to end().
void CloudHttp::finished(Exchange* exchange) {
    QNetworkReply* reply = exchange->reply;
    // Bytes may remain that no readyRead handler took, so the size is checked once more after this
    // read.
    exchange->received += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (exchange->received.size() > exchange->limits.maxBytes) {
        endWith(exchange, Failure{capText(exchange->limits.maxBytes), status});
        return;
    }

    const QByteArray location = reply->rawHeader("Location");
    // A 3xx without a Location, or another one such as 304, is not followed and ends below as a
    // failure, its status not being 2xx.
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
        !location.isEmpty()) {
        // Location may be relative, so it is resolved against the address of this hop, not the
        // first one.
        const QUrl from = reply->url();
        const QUrl to = redirectTarget(from, QUrl::fromEncoded(location));
        if (!webScheme(to)) {
            endWith(exchange,
                    Failure{QStringLiteral("%1 sent the request on to an address that is not http or "
                                           "https; it was not followed.")
                                .arg(who()),
                            status});
            return;
        }
        // Only the step down from https is refused; http to http and http to https go on.
        if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            endWith(exchange,
                    Failure{QStringLiteral("%1 sent the request on to an unencrypted address; it was "
                                           "not followed.")
                                .arg(who()),
                            status});
            return;
        }
        // With maxRedirects at 5, five redirects are followed and the sixth fails; with 0 the
        // first one already fails.
        if (exchange->redirects >= exchange->limits.maxRedirects) {
            endWith(exchange,
                    Failure{QStringLiteral("%1 sent the request on more than %2 times; it was stopped there.")
                                .arg(who())
                                .arg(exchange->limits.maxRedirects),
                            status});
            return;
        }
        ++exchange->redirects;
        // The old reply lives on until the event loop deletes it. Without the disconnect, a late
        // signal from it would reach lambdas that use exchange->reply, which is null or the next
        // hop's reply by then.
        reply->disconnect(this);
        reply->deleteLater();
        exchange->reply = nullptr;
        // As browsers do: 303 (and 301/302 after a POST) continue with a GET and no body; 307/308 repeat
        // the request as it was.
        if ((status == 303 && exchange->verb != "HEAD") ||
            ((status == 301 || status == 302) && exchange->verb == "POST")) {
            exchange->verb = "GET";
            exchange->body.clear();
            // start() looks at the file before the verb, so a path left here would send the file
            // along with the GET.
            exchange->file.clear();
            // An invalid value removes the header, which described the body just dropped.
            exchange->http.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        }
        // Credentials are for the host they were meant for (a picture address often leads to another).
        if (origin(to) != origin(from)) {
            // A null value removes the header. As this changes the stored request, later hops go
            // without it as well, even if they lead back to the first host.
            exchange->http.setRawHeader("Authorization", QByteArray());
        }
        exchange->http.setUrl(to);
        start(exchange);
        return;
    }

    HttpReply answer;
    answer.status = status;
    answer.body = exchange->received;
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Names are stored in lower case because servers differ in how they write them; look them up
    // that way.
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        answer.headers.insert(name.toLower(), value);
    }
    // Qt reports an error for 4xx and 5xx answers too, but those arrived whole and their body may
    // say why. Only no status at all, or a 2xx whose body was cut short, counts as a broken
    // transfer: a 404 goes to errorText(), while a 200 that stops halfway is reported as broken
    // off.
    const bool transferBroke = reply->error() != QNetworkReply::NoError && (status == 0 || status / 100 == 2);
    if (transferBroke) {
        QString message;
        // Tested first because a refused certificate also leaves the status at 0, and the generic
        // message would hide the cause.
        if (!exchange->sslErrors.isEmpty()) {
            message = QStringLiteral("%1's certificate was not accepted: %2.")
                          .arg(who(), exchange->sslErrors.join(QStringLiteral("; ")));
        } else if (status == 0) {
            message = QStringLiteral("%1 could not be reached: %2.").arg(who(), reply->errorString());
        } else {
            message = QStringLiteral("The connection to %1 broke off: %2.")
                          .arg(serviceName_.isEmpty() ? QStringLiteral("the service") : serviceName_,
                               reply->errorString());
        }
        answer.failure = Failure{message, status};
    } else if (status / 100 != 2) {
        // Body and headers stay in the answer next to the failure, so the callback can still read
        // the service's error details.
        answer.failure = Failure{errorText(status, answer.body), status};
    }
    end(exchange, std::move(answer));
}

// Ends an exchange early, with a failure and no body or headers.
void CloudHttp::endWith(Exchange* exchange, Failure failure) {
    HttpReply answer;
    if (exchange->reply) {
        answer.status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // A failure made without a status takes the one already received, if there is one: a deadline
    // that passes in the middle of a 200 answer is reported with 200, one that passes before the
    // headers with 0.
    if (failure.httpStatus == 0) {
        failure.httpStatus = answer.status;
    }
    answer.failure = std::move(failure);
    end(exchange, std::move(answer));
}

// Ends an exchange once, whoever comes first: the reply, the deadline, a limit or a cancel.
// Removal from the list is the test, so it has to stay ahead of every other step.
void CloudHttp::end(Exchange* exchange, HttpReply reply) {
    if (!exchanges_.removeOne(exchange)) {
        return; // already ended
    }
    delete exchange->deadline;
    exchange->deadline = nullptr;
    if (exchange->reply) {
        // abort() emits finished() at once, which would come back into this class if the reply
        // were still connected.
        exchange->reply->disconnect(this);
        if (exchange->reply->isRunning()) {
            exchange->reply->abort();
        }
        // This may be running inside one of the reply's own signals, so its deletion is left to
        // the event loop.
        exchange->reply->deleteLater();
        exchange->reply = nullptr;
    }
    // The callback is moved out and the exchange deleted before it is called, so it may send or
    // cancel again, even with the same request number, without meeting this exchange.
    Done done = std::move(exchange->done);
    delete exchange;
    if (done) {
        done(reply);
    }
}

// Ends every exchange with this request number; their callbacks run before this returns. A number
// that matches nothing has no effect.
void CloudHttp::cancel(Request request) {
    endAll([request](const Exchange& exchange) { return exchange.request == request; });
}

void CloudHttp::cancelAll() {
    endAll([](const Exchange&) { return true; });
}

void CloudHttp::endAll(const std::function<bool(const Exchange&)>& which) {
    // A done() may send again: only the exchanges running now are ended.
    QList<quint64> serials;
    for (const Exchange* exchange : std::as_const(exchanges_)) {
        if (which(*exchange)) {
            serials.append(exchange->serial);
        }
    }
    for (const quint64 serial : serials) {
        // Each serial is searched for anew because the callback before it may have ended or added
        // exchanges. The break is needed as endWith() changes the list.
        for (Exchange* exchange : std::as_const(exchanges_)) {
            if (exchange->serial == serial) {
                endWith(exchange, Failure{QStringLiteral("The transfer was cancelled."), 0, true});
                break;
            }
        }
    }
}

// Prefers the service's own words and otherwise builds a text from the status: 503 with an empty
// body gives "HTTP 503 Service Unavailable", while 418, which has no phrase here, gives "HTTP
// 418".
QString CloudHttp::errorText(int status, const QByteArray& body) {
    const QString text = serviceText(body);
    if (!text.isEmpty()) {
        return tidy(text);
    }
    const QString reason = reasonPhrase(status);
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                            : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
}

} // namespace lumetra::cloud
