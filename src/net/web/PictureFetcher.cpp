/*
 * Downloads one picture at a time and decodes it on a worker thread. The ticket ties the steps
 * together: fetch() takes a new one, and both the reply and the finished decode compare theirs
 * with it before reporting. The ticket and the busy flag are touched only on the object's own
 * thread, so they need no lock.
 */
#include "web/PictureFetcher.h"

#include "web/PictureBytes.h"

#include <QFutureWatcher>
#include <QSslConfiguration>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace lumetra::web {

PictureFetcher::PictureFetcher(QObject* parent)
    : QObject(parent)
    , http_(new cloud::CloudHttp(this)) {
    limits_.maxBytes = cloud::kPictureCap;
    limits_.deadline = std::chrono::milliseconds(kDeadlineMs);
    limits_.maxRedirects = 5;
}

PictureFetcher::~PictureFetcher() = default;

QNetworkRequest PictureFetcher::request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    return request;
}

// cancel() moves the ticket once and this moves it again, so successive fetches get 2, 4, 6. The
// busy flag is set after cancel(), which clears it.
quint64 PictureFetcher::fetch(const QString& address) {
    cancel();
    const quint64 ticket = ++ticket_;
    busy_ = true;
    const QUrl url(address.trimmed());
    QNetworkRequest http = request(url);
    // Added to the default configuration, so the system's authorities still count, and for this
    // request only.
    if (!trusted_.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(trusted_);
        http.setSslConfiguration(ssl);
    }
    // The bounds' messages name the server the address points at.
    http_->setServiceName(url.host().isEmpty() ? QStringLiteral("The server") : url.host());
    http_->send(ticket, http, "GET", {}, limits_,
                [this, ticket, address](cloud::HttpReply& reply) { received(ticket, address, reply); });
    return ticket;
}

void PictureFetcher::cancel() {
    // The ticket moves on first: the cancelled answer finds itself stale.
    const quint64 running = ticket_;
    ++ticket_;
    http_->cancel(running);
    busy_ = false;
}

void PictureFetcher::received(quint64 ticket, const QString& address, cloud::HttpReply& reply) {
    if (ticket != ticket_) {
        return;
    }
    if (!reply.ok()) {
        fail(ticket, address, reply.failure->message);
        return;
    }
    const PictureKind kind = pictureKind(reply.body);
    if (kind == PictureKind::None) {
        fail(ticket, address, QStringLiteral("it is not a picture."));
        return;
    }
    // Shared by the worker and the handler, so the worker can still write its result if the
    // fetcher is gone by then.
    auto result = std::make_shared<DecodedPicture>();
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture(), so a quick decode is not missed. A decode under way is not
    // stopped by cancel(); its result is dropped by the ticket check.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, result, ticket, address] {
        watcher->deleteLater();
        if (ticket != ticket_) {
            return;
        }
        if (result->picture.isNull()) {
            fail(ticket, address, result->failure + u'.');
            return;
        }
        // Cleared before the signal, so a slot may start the next fetch at once.
        busy_ = false;
        Q_EMIT fetched(ticket, address, result->picture);
    });
    const QByteArray bytes = std::move(reply.body);
    watcher->setFuture(QtConcurrent::run([result, bytes, kind] {
        *result = decodeWebPicture(bytes, kind, QSize(kTextureSide, kTextureSide));
    }));
}

void PictureFetcher::fail(quint64 ticket, const QString& address, const QString& reason) {
    busy_ = false;
    // Both values go in with one arg() call: chained calls would take a "%2" inside an address, as
    // in "%2F", for the place of the reason.
    Q_EMIT failed(ticket, address, QStringLiteral("Could not get %1: %2").arg(address, reason));
}

} // namespace lumetra::web
