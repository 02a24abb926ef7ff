#pragma once

// Thumbnails for the thumbnail browser, made off the UI thread.
//
// A ThumbnailLoader takes the paths of a folder in display order and hands back one thumbnail per path,
// each fitting in 256 x 256 (the freedesktop "large" size; no "normal" 128 copies are made), by queued
// signals on the thread that owns the loader. Where a thumbnail comes from, cheapest first:
//   1. the shared freedesktop cache (<cacheRoot>/large/<md5 of the file URI>.png), when its
//      Thumb::URI, Thumb::MTime and (if present) Thumb::Size match the file;
//   2. for a JPEG, the thumbnail embedded in its EXIF data, when it is at least 120 px on its longer side
//      and has the picture's shape (not written to the cache: reading it again is as cheap as the cache,
//      and other programs sharing the cache expect a full 256 px copy);
//   3. for a JPEG, libjpeg-turbo's scaled decode at the smallest scale that still covers 256 px;
//   4. for any other picture, QImageReader with a scaled size.
// EXIF orientation (JPEG) and the format's own orientation (others) are applied. Cases 3 and 4 write
// the cache (temporary file renamed into place, folder 0700, files 0600) with Thumb::Image::Width and
// Height giving the picture's size as shown (oriented, the thumbnail's shape); a cache that cannot be
// written is ignored.
//
// Files are untrusted: the size a picture declares is checked before any decoder allocates (the
// pixel limit of files/PictureLimits.h on every path, and for progressive JPEG a limit on the
// whole-picture coefficient buffers libjpeg keeps even at 1/8 scale); a refused file fails at once.
//
// Work runs on one worker per core. At most workerCount() x 2 files are in flight at a time (a file
// counts until its result has been delivered), the waiting paths are kept as strings only, and a worker
// holds the full-size pixels of one file at most, so memory stays bounded whatever the folder size.
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>

namespace lumetra {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Longest side of a thumbnail, in pixels.
    static constexpr int kSize = 256;

    // Where a thumbnail came from.
    enum class Source { Cache, Exif, Decoded, Failed };
    // How many delivered results came from where, since construction.
    struct Counts {
        int fromCache = 0; // read from the freedesktop cache
        int fromExif = 0;  // the JPEG's embedded EXIF thumbnail
        int decoded = 0;   // decoded from the picture itself (and written to the cache)
        int failed = 0;    // thumbnailFailed emitted
    };

    // cacheRoot is the freedesktop "thumbnails" folder (the program passes
    // QStandardPaths::GenericCacheLocation + "/thumbnails"); an empty string disables the cache.
    explicit ThumbnailLoader(const QString& cacheRoot, QObject* parent = nullptr);
    // Drops what is queued and waits for the files being decoded; nothing is emitted afterwards.
    ~ThumbnailLoader() override;

    // Queues paths, in display order, behind those already queued. A path already queued or being
    // decoded is not queued twice; a path whose thumbnail was delivered before is made again.
    void request(const QStringList& paths);
    // Makes these paths (the ones on screen) the next to start, in the order given, ahead of the rest of
    // the queue. Replaces the previous call's list. Paths not requested yet are requested.
    void prioritize(const QStringList& visiblePaths);
    // Forgets every queued path; results of files already being decoded are dropped unseen.
    void cancelAll();
    // Thumbnails are handed over shrunk to fit this size, on the worker, so that the receiver shows
    // them as they come; the cache keeps its full-size copies. Default (invalid): as made, up to kSize.
    void setDeliverySize(QSize size);

    // Paths requested whose result has not been delivered yet.
    int remaining() const;
    int workerCount() const;
    Counts counts() const { return counts_; }

    // The cache file of a picture: <cacheRoot>/large/<md5 hex of the file URI>.png.
    static QString cacheFileFor(const QString& cacheRoot, const QString& path);

signals:
    void thumbnailReady(const QString& path, const QImage& thumbnail);
    // The file is missing or is not a picture that can be decoded.
    void thumbnailFailed(const QString& path);

private:
    void enqueue(const QString& path);
    void pump();
    void start(const QString& path);
    void finished(unsigned generation, const QString& path, const QImage& image, Source source);

    QString cacheRoot_;
    QSize deliverySize_;
    QThreadPool pool_;
    int maxInFlight_ = 2;
    int inFlight_ = 0;
    // Bumped by cancelAll(); work of an older generation is skipped or its result dropped.
    std::atomic<unsigned> generation_{0};
    std::deque<QString> order_;  // requested, in display order (may hold paths already started)
    std::deque<QString> urgent_; // the last prioritize() list (likewise)
    QSet<QString> queued_;       // requested and not started
    QSet<QString> running_;      // started in this generation, result not delivered
    Counts counts_;
};

// A picture decoded straight to a wanted size, oriented as shown.
struct ScaledPicture {
    QImage image;    // exactly sizeFor(shownSize); null on failure
    QSize shownSize; // the picture's full size as shown (orientation applied)
    QString error;   // why there is no image
};

// Decodes the picture at path to sizeFor(its shown size), the whole picture resampled into that size: a
// JPEG through libjpeg-turbo at the smallest scale that still covers it, anything else through Qt's
// reader with a scaled size. The same checks of untrusted files as the loader's apply. Thread-safe.
ScaledPicture decodeScaledPicture(const QString& path, const std::function<QSize(QSize shown)>& sizeFor);

} // namespace lumetra
