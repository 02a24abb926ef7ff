#pragma once

#include "cloud/CloudHttp.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSslCertificate>
#include <QString>

namespace lumetra::web {

// Fetches pictures from web addresses, one at a time: a new fetch ends the one before it, and an
// answer that arrives for an older fetch is dropped. The download runs on the network stack, the
// decode on a worker thread; both signals come on this object's thread.
//
// http and https only, certificates checked, at most five redirects, 30 seconds for the whole
// exchange, 64 MiB; the picture's type is told from its bytes and it is decoded at most at
// kTextureSide on its longer side.
class PictureFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kTextureSide = 2048;
    static constexpr int kDeadlineMs = 30'000;

    explicit PictureFetcher(QObject* parent = nullptr);
    ~PictureFetcher() override;

    // Starts fetching address; returns its ticket.
    quint64 fetch(const QString& address);
    // Ends the fetch under way, if any; nothing is reported for it.
    void cancel();
    bool busy() const { return busy_; }

    // Bounds of each exchange (tests shorten the deadline).
    void setLimits(const cloud::HttpLimits& limits) { limits_ = limits; }
    const cloud::HttpLimits& limits() const { return limits_; }
    // Certificates trusted besides the system's (a test server's own).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates) { trusted_ += certificates; }

    // The request headers every fetch sends.
    static QNetworkRequest request(const QUrl& url);

Q_SIGNALS:
    void fetched(quint64 ticket, const QString& address, const QImage& picture);
    // message names the address and the reason.
    void failed(quint64 ticket, const QString& address, const QString& message);

private:
    void received(quint64 ticket, const QString& address, cloud::HttpReply& reply);
    void fail(quint64 ticket, const QString& address, const QString& reason);

    cloud::CloudHttp* http_;
    cloud::HttpLimits limits_;
    QList<QSslCertificate> trusted_;
    quint64 ticket_ = 0; // the newest fetch; answers for others are dropped
    bool busy_ = false;
};

} // namespace lumetra::web
