#pragma once

#include "cloud/CloudTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumetra {
class AlbumStore;
class Session;
} // namespace lumetra

namespace lumetra::cloud {

class CloudClient;

// What the Cloud / EMail tab knows when the user downloads a whole album.
struct AlbumDownloadSetup {
    QString folder;     // WKDWNLD_PATH: the download folder, ending with a separator
    QString albumTitle; // the service's album (set) title; the local album gets its first 50 characters
    QString headerText; // the album header's Description (first 150 characters) and Comments (all):
                        // Google: the album's picture address; flickr: the set's description;
                        // Facebook: album title + " Description"
    QString priority;   // CMBPRIORITY's text (its sixth item when none is chosen)
    QString group;      // CMBGROUP's text (its sixth item when none is chosen)
};

// A photo that was not saved while the download went on.
struct SkippedPhoto {
    int index = -1; // in the list given to start()
    QString name;   // the service's name of it
    QString reason; // a sentence for the user ("Google Photos did not return a picture for a.jpg.")
};

struct AlbumDownloadResult {
    int saved = 0;          // photos in the album (written now or already there with the same bytes)
    int skippedVideos = 0;  // videos are not downloaded
    QStringList savedPaths; // in list order
    QList<SkippedPhoto> skipped;
    // Why the download stopped before the end: the user's Cancel (cancelled), a refused sign-in, too
    // many requests (429), a service fault (5xx), no answer in time, a full disk. Files saved before it
    // stay and are in savedPaths. None when every photo was tried.
    std::optional<Failure> failure;
};

// DownloadAlbum: every photo of a service's album into the download folder and into the local photo
// album of the same title, in list order.
//
// Runs on the UI thread and never blocks it: the pictures come from the client on its CloudThread
// (the next one is asked for while the previous one is written), files are written and the preview is
// decoded on a worker thread, and only the album table is changed here, as every table is. Each file
// holds the service's bytes as sent (no re-encoding: EXIF and quality stay).
//
// When the run ends (also when it stops early), for each saved photo CURR_PHOTOALBUM, CURRENT_PATH
// and CURR_TYPE ("DA") are set and AddToAlbum adds it (a photo there already is not added twice);
// then the album header record (" A") is written or updated; all in one commit of the album table, just
// before finished(). The caller then refreshes its trees and lists (BuildAlbumTrees, ListAlbumPictures).
//
// The request numbers this object gives the client have bit 62 set, apart from any the tab uses.
class CloudAlbumDownload : public QObject {
    Q_OBJECT
public:
    // client lives on a CloudThread; albums and session outlive this object.
    CloudAlbumDownload(CloudClient* client, AlbumStore& albums, Session& session, QObject* parent = nullptr);
    ~CloudAlbumDownload() override;

    // Starts the download; returns at once. Ignored while one is running.
    void start(const QList<Photo>& photos, const AlbumDownloadSetup& setup);
    // Stops after the photo being written; finished() follows with a cancelled failure.
    void cancel();
    bool running() const;

    // "Google Photos", "flickr", "Facebook", "Dropbox": how messages name the service.
    static QString serviceTitle(Service service);
    // The preview of a saved photo fits in this box.
    static constexpr int kPreviewWidth = 320;
    static constexpr int kPreviewHeight = 240;

Q_SIGNALS:
    // A photo's file is on the disk (its album entry follows when the run ends). index: in the list
    // given to start(); total: the list's length. name: the file's name. preview: the picture fit in
    // 320×240 (null when it could not be decoded, e.g. HEIC without a decoder; the file is kept).
    void photoSaved(int index, int total, const QString& path, const QString& name,
                    const QString& description, const QImage& preview);
    // A photo was passed over (a video, an answer that is not a picture, one the service would not
    // send); the download goes on. photoSaved and photoSkipped come in list order, one per photo tried.
    void photoSkipped(int index, int total);
    void finished(const lumetra::cloud::AlbumDownloadResult& result);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumetra::cloud

Q_DECLARE_METATYPE(lumetra::cloud::AlbumDownloadResult)
