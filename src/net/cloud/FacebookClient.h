#pragma once

#include "cloud/CloudClient.h"

namespace lumetra::cloud {

// The text shown instead of posting: the service withdrew posting to a person's albums in 2018.
inline constexpr char kFacebookNoPosting[] =
    "Facebook no longer lets programs post photos to a personal account.";

// Facebook, read only: the user's albums, their photos and the feed (Graph API, cursors). Permissions
// public_profile, user_photos, user_posts. uploadPhoto and createAlbum send nothing and fail with
// kFacebookNoPosting.
class FacebookClient : public CloudClient {
    Q_OBJECT
public:
    explicit FacebookClient(ClientSetup setup, QObject* parent = nullptr);
    ~FacebookClient() override;

    Service service() const override { return Service::Facebook; }
    bool hasKey() const override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    void listAlbums(Request request) override;
    void listPhotos(Request request, const Album& album) override;
    void fetchPicture(Request request, const Photo& photo) override;
    void uploadPhoto(Request request, const Upload& upload) override;
    void createAlbum(Request request, const QString& title, const QString& description,
                     const QString& primaryPhotoId = {}) override;
    void cancel(Request request) override;

    // The user's name: accountShown.
    void showAccount(Request request);
    // count feed items from offset: feedListed.
    void listFeed(Request request, int offset, int count);

Q_SIGNALS:
    void accountShown(lumetra::cloud::Request request, const QString& name);
    void feedListed(lumetra::cloud::Request request, const QList<lumetra::cloud::FeedItem>& items);

private:
    struct Private;
    Private* d;
};

} // namespace lumetra::cloud
