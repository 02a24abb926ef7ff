#pragma once

// A photo service client for download tests and benchmarks that fetches picture addresses over HTTP
// from the picture host stand-in (cloudmock/pictures.py), the way a service's client fetches its
// photos' picture addresses: each GET through cloudUrl(), the status checked, the bytes handed on by
// pictureFetched, failures with the service's text and status. It signs in to nothing.

#include "cloud/CloudClient.h"
#include "cloud/CloudEndpoint.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lumetra::test {

class PictureHostClient : public cloud::CloudClient {
    Q_OBJECT
public:
    explicit PictureHostClient(cloud::Service service = cloud::Service::Google)
        : service_(service) {}

    // The address of a picture the mock holds under path ("album/a.jpg").
    static QString address(const QString& path) {
        return QStringLiteral("https://pictures.example.com/") + path;
    }

    cloud::Service service() const override { return service_; }
    bool hasKey() const override { return true; }
    void signIn() override { Q_EMIT signedIn(true, false); }
    void cancelSignIn() override {}
    void signOut() override { Q_EMIT signedOut(); }
    void listAlbums(cloud::Request request) override { Q_EMIT albumsListed(request, {}); }
    void listPhotos(cloud::Request request, const cloud::Album&) override {
        Q_EMIT photosListed(request, {});
    }
    void uploadPhoto(cloud::Request request, const cloud::Upload&) override { refuse(request); }
    void createAlbum(cloud::Request request, const QString&, const QString&, const QString&) override {
        refuse(request);
    }

    void fetchPicture(cloud::Request request, const cloud::Photo& photo) override {
        if (!network_) {
            network_ = new QNetworkAccessManager(this);
        }
        QNetworkRequest http(cloud::cloudUrl(photo.pictureUrl));
        http.setTransferTimeout(60'000);
        QNetworkReply* reply = network_->get(http);
        replies_.insert(request, reply);
        connect(reply, &QNetworkReply::finished, this, [this, request, reply] {
            replies_.remove(request);
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                Q_EMIT failed(request, {QStringLiteral("Cancelled."), 0, true});
            } else if (status < 200 || status > 299) {
                Q_EMIT failed(request, {QStringLiteral("The picture host answered %1.").arg(status), status});
            } else {
                Q_EMIT pictureFetched(request, reply->readAll(),
                                      reply->header(QNetworkRequest::ContentTypeHeader).toString());
            }
        });
    }

    void cancel(cloud::Request request) override {
        if (QNetworkReply* reply = replies_.value(request)) {
            reply->abort();
        }
    }

private:
    void refuse(cloud::Request request) {
        Q_EMIT failed(request, {QStringLiteral("The picture host takes no uploads."), 405});
    }

    cloud::Service service_;
    QNetworkAccessManager* network_ = nullptr;
    QHash<cloud::Request, QNetworkReply*> replies_;
};

} // namespace lumetra::test
