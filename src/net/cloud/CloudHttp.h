#pragma once

#include "cloud/CloudTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumetra::cloud {

// Bounds of one HTTP exchange. A service that sends too much or too slowly is cut off with a message
// naming the bound, never left to run.
struct HttpLimits {
    qint64 maxBytes = 8 * 1024 * 1024;          // JSON answers; pictures ask for 64 MiB
    std::chrono::milliseconds deadline{60'000}; // the whole exchange, from send to last byte
    int maxRedirects = 5;
};

inline constexpr qint64 kPictureCap = 64 * 1024 * 1024;

struct HttpReply {
    int status = 0; // HTTP status; 0 when none arrived
    QByteArray body;
    QByteArray contentType;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    // Set when the exchange failed: no answer, a bound hit, a status outside 2xx (with the service's
    // own error text), or cancelled.
    std::optional<Failure> failure;
    bool ok() const { return !failure; }
};

// The one HTTP client of a cloud client, on the cloud thread. http and https only; certificates checked;
// at most HttpLimits::maxRedirects redirects; a total deadline; a size cap checked on Content-Length
// and while reading. done() runs on this object's thread, exactly once per send.
class CloudHttp : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(HttpReply& reply)>;

    explicit CloudHttp(QObject* parent = nullptr);
    ~CloudHttp() override;

    // request: the caller's number, for cancel() and the progress signals (0: none).
    void send(Request request, QNetworkRequest http, const QByteArray& verb, const QByteArray& body,
              const HttpLimits& limits, Done done);
    // The same, with the body read from a file as it goes (uploads of large files).
    void sendFile(Request request, QNetworkRequest http, const QByteArray& verb, const QString& file,
                  const HttpLimits& limits, Done done);
    // Ends every exchange of the request; each done() gets Failure{cancelled = true}.
    void cancel(Request request);
    void cancelAll();

    // The service's error text in a failed answer (JSON error.message, error_description,
    // error_summary, flickr's message …), or the status line.
    static QString errorText(int status, const QByteArray& body);

    // The name the messages of this client's bounds use ("Google Photos did not answer within 60
    // seconds."); empty: "The service".
    void setServiceName(const QString& name) { serviceName_ = name; }

    // Exchanges not yet finished.
    int active() const { return static_cast<int>(exchanges_.size()); }

Q_SIGNALS:
    void uploadProgress(lumetra::cloud::Request request, qint64 sent, qint64 total);
    void downloadProgress(lumetra::cloud::Request request, qint64 received, qint64 total);

private:
    struct Exchange;
    void begin(Exchange* exchange);
    void start(Exchange* exchange);
    void finished(Exchange* exchange);
    void end(Exchange* exchange, HttpReply reply);
    void endWith(Exchange* exchange, Failure failure);
    void endAll(const std::function<bool(const Exchange&)>& which);
    QString who() const;
    QString capText(qint64 cap) const;

    QNetworkAccessManager* network_;
    QList<Exchange*> exchanges_; // in send order
    QString serviceName_;
    quint64 lastSerial_ = 0;
};

} // namespace lumetra::cloud
