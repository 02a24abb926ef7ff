#pragma once

// A photo service client for download tests and benchmarks that fetches picture addresses from the
// picture host stand-in (cloudmock/pictures.py) with the clients' own HTTP client, the way a service's
// client fetches its photos' picture addresses: each GET through cloudUrl() with the picture cap, the
// bytes handed on by pictureFetched, failures with the service's text and status. It signs in to
// nothing.

#include "cloud/CloudClient.h"
#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"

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
        if (!http_) {
            http_ = new cloud::CloudHttp(this);
        }
        cloud::HttpLimits limits;
        limits.maxBytes = cloud::kPictureCap;
        http_->send(request, QNetworkRequest(cloud::cloudUrl(photo.pictureUrl)), "GET", {}, limits,
                    [this, request](cloud::HttpReply& reply) {
                        if (reply.failure) {
                            Q_EMIT failed(request, *reply.failure);
                        } else {
                            Q_EMIT pictureFetched(request, reply.body,
                                                  QString::fromLatin1(reply.contentType));
                        }
                    });
    }

    void cancel(cloud::Request request) override {
        if (http_) {
            http_->cancel(request);
        }
    }

private:
    void refuse(cloud::Request request) {
        Q_EMIT failed(request, {QStringLiteral("The picture host takes no uploads."), 405});
    }

    cloud::Service service_;
    cloud::CloudHttp* http_ = nullptr;
};

} // namespace lumetra::test
