#pragma once

#include "cloud/CloudClient.h"

namespace lumetra::cloud {

// Google Photos: the Library API, which since March 2025 lists only the albums and photos this program
// made, and the Picker, through which the user chooses any of their photos in the browser.
// Scopes: photoslibrary.appendonly, photoslibrary.readonly.appcreateddata,
// photospicker.mediaitems.readonly. Redirect port 8886.
class GoogleClient : public CloudClient {
    Q_OBJECT
public:
    explicit GoogleClient(ClientSetup setup, QObject* parent = nullptr);
    ~GoogleClient() override;

    Service service() const override { return Service::Google; }
    bool hasKey() const override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    void listAlbums(Request request) override;
    void listPhotos(Request request, const Album& album) override;
    void fetchPicture(Request request, const Photo& photo) override;
    void uploadPhoto(Request request, const Upload& upload) override; // confirmed by batchCreate's status
    void createAlbum(Request request, const QString& title, const QString& description,
                     const QString& primaryPhotoId = {}) override;
    void cancel(Request request) override;

    // "Pick from Google Photos…": a Picker session opened in the browser (browserNeeded); once the user
    // is done, the picked items come as photosListed(request, …).
    void pickPhotos(Request request);

private:
    struct Private;
    Private* d;
};

} // namespace lumetra::cloud
