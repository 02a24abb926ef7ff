#pragma once

#include "cloud/CloudClient.h"

namespace lumetra::cloud {

// flickr: OAuth 1.0a (HMAC-SHA1) with write permission, redirect port 8889. Tokens do not expire, so
// a refresh is a test. Albums are photo sets; listPhotos fills each photo's location and tags;
// fetchPicture asks for the sizes and fetches the largest.
class FlickrClient : public CloudClient {
    Q_OBJECT
public:
    explicit FlickrClient(ClientSetup setup, QObject* parent = nullptr);
    ~FlickrClient() override;

    Service service() const override { return Service::Flickr; }
    bool hasKey() const override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    void listAlbums(Request request) override;
    void listPhotos(Request request, const Album& album) override;
    void fetchPicture(Request request, const Photo& photo) override;
    // Title, description and tags go with the upload; confirmed by the photo id returned.
    void uploadPhoto(Request request, const Upload& upload) override;
    // A set needs a primary photo.
    void createAlbum(Request request, const QString& title, const QString& description,
                     const QString& primaryPhotoId = {}) override;
    void cancel(Request request) override;

    // Adds an uploaded photo to a set: addedToSet.
    void addToSet(Request request, const QString& setId, const QString& photoId);

Q_SIGNALS:
    void addedToSet(lumetra::cloud::Request request);

private:
    struct Private;
    Private* d;
};

} // namespace lumetra::cloud
