#pragma once

#include "cloud/CloudClient.h"

namespace lumetra::cloud {

// Dropbox API v2: PKCE with a refresh token (token_access_type=offline), redirect port 8888, scopes
// files.metadata.read, files.content.read, files.content.write. Albums are folders: listAlbums lists
// the top folders; listTree lists everything. Uploads never replace a remote file (mode add,
// autorename); files over 150 MB go through an upload session.
class DropboxClient : public CloudClient {
    Q_OBJECT
public:
    explicit DropboxClient(ClientSetup setup, QObject* parent = nullptr);
    ~DropboxClient() override;

    Service service() const override { return Service::Dropbox; }
    bool hasKey() const override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    void listAlbums(Request request) override;
    void listPhotos(Request request, const Album& album) override;
    // The file's bytes, in memory (a preview never makes a shared link or a file).
    void fetchPicture(Request request, const Photo& photo) override;
    // Into Upload::albumId (a folder path, "" for the top): photoUploaded with id = the new path.
    void uploadPhoto(Request request, const Upload& upload) override;
    // A folder at the top: albumCreated with id = its path.
    void createAlbum(Request request, const QString& title, const QString& description,
                     const QString& primaryPhotoId = {}) override;
    void cancel(Request request) override;

    // Every folder and file (list_folder recursive, following the cursor): treeListed.
    void listTree(Request request);
    // A picture of the file for the preview (get_thumbnail_v2): pictureFetched.
    void thumbnail(Request request, const QString& path, int width, int height);
    // The file into targetFile (written safely; progress as it comes): downloaded.
    void download(Request request, const QString& path, const QString& targetFile);
    // A folder inside parent ("" for the top); name must not hold "/": albumCreated.
    void createFolder(Request request, const QString& parent, const QString& name);

    // Files larger than this go through an upload session (Dropbox takes at most 150 MB in one call),
    // in pieces of chunkBytes.
    void setSessionThreshold(qint64 bytes, qint64 chunkBytes = 8 * 1024 * 1024);

Q_SIGNALS:
    void treeListed(lumetra::cloud::Request request, const QList<lumetra::cloud::DriveEntry>& entries);
    void downloaded(lumetra::cloud::Request request, const QString& file);

private:
    struct Private;
    Private* d;
};

} // namespace lumetra::cloud
