#pragma once

#include "cloud/CloudTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>

namespace lumetra::cloud {

class TokenVault;

// What a client is made with. The program takes key and secret from its build configuration
// (cloudKeys()); tests give their own, and their own ports.
struct ClientSetup {
    QString key;    // the application key (client id)
    QString secret; // the application secret, where the service has one
    TokenVault* tokens = nullptr;
    quint16 redirectPort = 0; // 0: the port registered with the service
    std::chrono::milliseconds signInDeadline{5 * 60 * 1000};
};

// The key and secret this program was built with for the service (empty when none was given).
ClientSetup cloudKeys(Service service);

// One photo service as the Cloud / EMail tab uses it. A client lives on the cloud thread
// (CloudThread): call its methods there (CloudThread::call), never directly from the UI thread. Every
// method returns at once; its answer comes back as one of the signals below, queued to the caller.
//
// Tokens are kept by the client's TokenVault (the keyring). A call whose token the service refuses is
// retried once after a refresh; when that fails too, it fails with Failure::signInNeeded.
class CloudClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Service service() const = 0;
    // False when the program was built without this service's application key.
    virtual bool hasKey() const = 0;

    // Connect: the stored tokens are tested (refreshed once when refused) and, when good,
    // signedIn(true, …) follows without a browser. Otherwise the browser sign-in starts:
    // browserNeeded(address), then signedIn(false, …) or signInFailed(message).
    virtual void signIn() = 0;
    // Ends a browser sign-in still waiting: signInFailed with the cancelled text.
    virtual void cancelSignIn() = 0;
    // Disconnect: cancels every call, revokes the token where the service offers it, forgets it.
    virtual void signOut() = 0;

    // Every page of the albums (sets): albumsListed.
    virtual void listAlbums(Request request) = 0;
    // Every page of the album's photos: photosListed.
    virtual void listPhotos(Request request, const Album& album) = 0;
    // The bytes of the photo's largest picture (at most 64 MiB): pictureFetched.
    virtual void fetchPicture(Request request, const Photo& photo) = 0;
    // Uploads the file's bytes: photoUploaded only once the service confirmed it.
    virtual void uploadPhoto(Request request, const Upload& upload) = 0;
    // A new album (set, folder): albumCreated. primaryPhotoId: flickr makes a set around a photo.
    virtual void createAlbum(Request request, const QString& title, const QString& description,
                             const QString& primaryPhotoId = {}) = 0;
    // Stops the request's calls: failed(request, {cancelled = true}).
    virtual void cancel(Request request) = 0;

Q_SIGNALS:
    // The user must grant access in the system browser at this address.
    void browserNeeded(const QUrl& address);
    // remembered: false when the keyring could not keep the tokens (they hold for this run).
    void signedIn(bool fromStoredTokens, bool remembered);
    void signInFailed(const QString& message);
    void signedOut();
    void albumsListed(lumetra::cloud::Request request, const QList<lumetra::cloud::Album>& albums);
    void photosListed(lumetra::cloud::Request request, const QList<lumetra::cloud::Photo>& photos);
    void pictureFetched(lumetra::cloud::Request request, const QByteArray& bytes, const QString& mimeType);
    void photoUploaded(lumetra::cloud::Request request, const lumetra::cloud::Photo& photo);
    void albumCreated(lumetra::cloud::Request request, const lumetra::cloud::Album& album);
    void progress(lumetra::cloud::Request request, qint64 done, qint64 total);
    void failed(lumetra::cloud::Request request, const lumetra::cloud::Failure& failure);
};

} // namespace lumetra::cloud
