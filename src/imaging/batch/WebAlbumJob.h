#pragma once

// Makes a web album off the UI thread: a thumbnail for every picture (scaled decodes on one worker per
// core), then the pages and, if asked, the archive. Progress and the result come back by queued signals
// on the thread that owns the job.
#include "batch/WebAlbumPages.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace lumetra {

struct WebAlbumResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QString firstPage;   // the completed location: page 1
    QStringList pages;   // every page written, in order
    QString zipPath;     // the archive, when one was written
    int rows = 0;        // pictures listed
    int added = 0;       // pictures on the pages
    QStringList skipped; // pictures left out, each "path: reason"
    QString status;      // the status-bar text at the end
    QString error;       // why the album failed (Failed only)
};

class WebAlbumJob : public QObject {
    Q_OBJECT
public:
    explicit WebAlbumJob(QObject* parent = nullptr);
    // Cancels and waits: nothing is emitted afterwards.
    ~WebAlbumJob() override;

    // Starts an album of paths (in list order) at completedLocation (see completeWebLocation). A box the
    // settings do not allow fails at once with nothing written. One run at a time: false if one is going.
    bool start(const QStringList& paths, const QString& completedLocation, const WebAlbumSettings& settings);
    // Stops after the thumbnails being made; the pages and the archive are then not written.
    void cancel();
    // Blocks until the run has ended (its finished signal is still delivered by the event loop).
    void wait();
    bool isRunning() const { return running_; }

    // The whole album on the calling thread (thumbnails still on every core), for callers that wait anyway.
    // progress is called from the worker threads, one call at a time or several at once.
    static WebAlbumResult
    build(const QStringList& paths, const QString& completedLocation, const WebAlbumSettings& settings,
          const std::atomic<bool>& cancelled,
          const std::function<void(int done, int total, const QString& status)>& progress);

signals:
    // One more picture handled (done of total); status is the status-bar text ("ReSizing File - …").
    void progress(int done, int total, const QString& status);
    void finished(const lumetra::WebAlbumResult& result);

private:
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    bool running_ = false;
};

} // namespace lumetra

Q_DECLARE_METATYPE(lumetra::WebAlbumResult)
