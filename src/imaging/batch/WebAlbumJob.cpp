/*
 * Builds a web album in three stages: thumbnails, HTML pages, then an optional archive. build
 * checks the settings and creates the folders before any picture is decoded, then runs the
 * pictures through a worker pool and a writer pool that share a stop flag, a counter and one
 * result slot per picture. Once both pools are idle, it goes on alone with the pictures whose
 * thumbnail was written. start runs build on a thread of its own, and progress and the result
 * travel back as queued calls to the job's thread. There running_ is cleared and finished is
 * emitted, so running_ needs no lock, while the cancel flag is atomic because other threads read
 * it.
 */
#include "batch/WebAlbumJob.h"

#include "app/IoError.h"
#include "batch/ZipWriter.h"
#include "files/SafeFile.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace lumetra {

namespace {

// Creates the folder and any missing parents; throws IoError with the system's reason.
void makeFolder(const QString& path) {
    // Also ends the recursion, which climbs through the parents until it meets a folder that
    // exists.
    if (QFileInfo(path).isDir()) {
        return;
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !parent.isEmpty()) {
        makeFolder(parent);
    }
    // EEXIST is let through because another program may have created the folder since the first
    // look. It is also what mkdir reports when a plain file has the name, so the kind is checked
    // again below.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
        throw IoError(QStringLiteral("Cannot create the folder \"%1\": %2.")
                          .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!QFileInfo(path).isDir()) {
        throw IoError(QStringLiteral("Cannot create the folder \"%1\": a file has that name.")
                          .arg(QDir::toNativeSeparators(path)));
    }
}

// What became of one listed picture.
struct Made {
    // Stays false with both texts empty when the task returned early because of a cancel or
    // another picture's failure.
    bool written = false;
    QString skipped;    // the picture could not be read: why
    QString writeError; // its thumbnail could not be written: why (ends the album)
};

// Takes the result by value and fills in only the failure, so what was gathered so far, such as
// rows and skipped, reaches the caller too.
WebAlbumResult failedWith(WebAlbumResult result, const QString& error) {
    result.outcome = WebAlbumResult::Outcome::Failed;
    result.error = error;
    result.status = kWebErrorText + error;
    return result;
}

} // namespace

// Each way out returns a result with firstPage and rows set. An IoError becomes a Failed result,
// or a Cancelled one if the flag is set while pages or archive are being written.
WebAlbumResult WebAlbumJob::build(const QStringList& paths, const QString& completedLocation,
                                  const WebAlbumSettings& settings, const std::atomic<bool>& cancelled,
                                  const std::function<void(int, int, const QString&)>& progress) {
    WebAlbumResult result;
    result.firstPage = completedLocation;
    result.rows = int(paths.size());
    const ThumbSizeCheck sizes = checkThumbSize(settings.widthText, settings.heightText);
    if (!sizes.ok()) {
        return failedWith(result, sizes.message);
    }
    // A location that is an existing folder is refused, as is one that leaves no folder or no file
    // name to derive the pages from.
    const WebAlbumPlace place = WebAlbumPlace::fromLocation(completedLocation);
    if (place.folder.isEmpty() || (place.base.isEmpty() && place.ext.isEmpty()) ||
        QFileInfo(completedLocation).isDir()) {
        return failedWith(result, QStringLiteral("You must Enter a Name for the HTML Pages."));
    }
    if (paths.isEmpty()) {
        return failedWith(result, QStringLiteral("There are no pictures."));
    }
    // Read from the same texts that passed the size check above, so this must stay after it.
    const QSize box(leadingInteger(settings.widthText), leadingInteger(settings.heightText));
    const QStringList names = webAlbumNames(paths);
    const QString thumbFolder = place.thumbnailFolder();
    const auto thumbnailPath = [&](int i) -> QString {
        return thumbFolder + u'/' + webThumbnailFileName(names[i]);
    };
    try {
        // The album folder comes first. If the thumbnail folder then fails, the album folder stays
        // on disk.
        makeFolder(place.folder);
        makeFolder(thumbFolder);
    } catch (const IoError& error) {
        return failedWith(result, error.message());
    }

    // One thumbnail per picture, the pictures spread over one worker per core. Each finished thumbnail is
    // written by a writer thread, so that the workers keep decoding while the disk flushes (a flushed
    // write took 12 ms here, a third of a decode).
    std::vector<Made> made(size_t(paths.size()));
    // Set by the first failed encode or write. Tasks that have not begun then return at once,
    // since one write error fails the whole album.
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    {
        // Declared before the worker pool and so destroyed after it: a worker may still hand over
        // a thumbnail while its own pool winds down.
        QThreadPool writers;
        writers.setMaxThreadCount(2);
        QThreadPool pool;
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        for (int i = 0; i < paths.size(); ++i) {
            pool.start([&, i] {
                if (cancelled || stop) {
                    return;
                }
                // No lock is needed: the vector never changes size, each picture has its own slot,
                // and the worker stops using the slot once it has queued the write.
                Made& mine = made[size_t(i)];
                const QString target = thumbnailPath(i);
                const ScaledPicture picture = decodeScaledPicture(
                    paths[i], [&](QSize shown) { return webThumbnailSize(box, settings.keepAspect, shown); });
                // Holds its own copies of i and target because the writer calls it after the
                // worker's task has returned. Calls can overlap, so a higher count may be reported
                // before a lower one.
                const auto report = [&, i, target] {
                    if (progress) {
                        progress(++done, int(paths.size()), webResizingText(paths[i], target));
                    }
                };
                // An unreadable picture doesn't set stop: it is only left out of the album, and
                // the others go on.
                if (picture.image.isNull()) {
                    mine.skipped = picture.error;
                    report();
                    return;
                }
                QByteArray bytes;
                try {
                    bytes = encodeImage(picture.image, webThumbnailFormat(target), -1, target);
                } catch (const IoError& error) {
                    mine.writeError = error.message();
                    stop = true;
                    report();
                    return;
                }
                // The bytes are captured by value because the worker's locals are gone by the time
                // this runs. Only stop is tested here, not cancelled, so a thumbnail already
                // encoded at a cancel is still written.
                writers.start([&, bytes, target, report] {
                    try {
                        if (stop) {
                            return;
                        }
                        writeFileSafely(target, bytes);
                        mine.written = true;
                    } catch (const IoError& error) {
                        mine.writeError = error.message();
                        stop = true;
                    }
                    report();
                });
            });
        }
        // The order matters: only workers queue writes, so once they are done no new write can
        // appear and the second wait is final.
        pool.waitForDone();
        writers.waitForDone();
    }
    // Indexes into paths, in list order whatever order the threads finished in. With three
    // pictures and the second unreadable it holds 0 and 2, and the pages count two pictures.
    QList<int> shown;
    for (int i = 0; i < paths.size(); ++i) {
        const Made& one = made[size_t(i)];
        // Tested before cancelled, so a write error is reported as a failure even if the user has
        // cancelled meanwhile. With several errors, the first in list order is the one shown.
        if (!one.writeError.isEmpty()) {
            return failedWith(result, one.writeError);
        }
        if (!one.skipped.isEmpty()) {
            result.skipped.append(paths[i] + QStringLiteral(": ") + one.skipped);
        }
        if (one.written) {
            shown.append(i);
        }
    }
    if (cancelled) {
        result.outcome = WebAlbumResult::Outcome::Cancelled;
        result.status = QStringLiteral("Cancelled: %1 of %2 thumbnails made, no pages written.")
                            .arg(done.load())
                            .arg(paths.size());
        return result;
    }
    if (shown.isEmpty()) {
        return failedWith(result, QStringLiteral("None of the pictures could be read."));
    }

    // The pages, then the archive of pages, thumbnails and pictures in page order.
    const WebPagePlan plan = PlanWebPages(int(shown.size()), box.width(), box.height());
    // From here on a cancel reaches only the archive writer; the page loop doesn't look at the
    // flag.
    QList<ZipEntry> zipEntries;
    try {
        for (int n = 1; n <= plan.lastPage; ++n) {
            WebPage page;
            page.number = n;
            page.lastPage = plan.lastPage;
            page.perRow = plan.perRow;
            // Clamped to the page range: the first page's previous link and the last page's next
            // link point to the page itself.
            page.previous = encodedLink(place.pageFileName(std::max(1, n - 1), plan.lastPage));
            page.next = encodedLink(place.pageFileName(std::min(plan.lastPage, n + 1), plan.lastPage));
            for (int k = plan.first(n); k <= plan.last(n, int(shown.size())); ++k) {
                // k counts pictures on the pages and i is the place in the original list. paths
                // and names need i, or every picture after a skipped one would get its neighbour's
                // name.
                const int i = shown[k];
                page.entries.append(webPageEntry(paths[i], names[i], settings));
                if (settings.zip) {
                    zipEntries.append(
                        {kThumbnailFolder + u'/' + webThumbnailFileName(names[i]), thumbnailPath(i), {}});
                    zipEntries.append({names[i], paths[i], {}});
                }
            }
            const QString pagePath = place.pagePath(n, plan.lastPage);
            writeFileSafely(pagePath, WriteWebPage(page, settings));
            result.pages.append(pagePath);
            if (settings.zip) {
                zipEntries.append({place.pageFileName(n, plan.lastPage), pagePath, {}});
            }
        }
        if (settings.zip) {
            const QString zipPath = place.folder + u'/' + webZipFileName(settings.title, place.base);
            writeZipSafely(zipPath, zipEntries, &cancelled);
            result.zipPath = zipPath;
        }
    } catch (const IoError& error) {
        // An IoError with the flag set is taken for the cancel itself. The pages listed in the
        // result stay on disk.
        if (cancelled) {
            result.outcome = WebAlbumResult::Outcome::Cancelled;
            result.status = QStringLiteral("Cancelled: the archive was not written.");
            return result;
        }
        return failedWith(result, error.message());
    }
    result.added = int(shown.size());
    result.outcome = WebAlbumResult::Outcome::Done;
    result.status = webDoneText(result.added, result.rows, plan.lastPage);
    return result;
}

WebAlbumJob::WebAlbumJob(QObject* parent)
    : QObject(parent) {}

WebAlbumJob::~WebAlbumJob() {
    // The thread uses this object, and destroying a joinable std::thread ends the program, so it
    // must be joined first.
    cancel();
    wait();
}

bool WebAlbumJob::start(const QStringList& paths, const QString& completedLocation,
                        const WebAlbumSettings& settings) {
    if (running_) {
        return false;
    }
    // Assigning to a std::thread that is still joinable would end the program.
    wait();
    running_ = true;
    // Clears a cancel left from an earlier run, so a cancel called before start has no effect on
    // the new run.
    cancelled_ = false;
    // The arguments are captured by value, because the caller's may be gone while the thread runs.
    thread_ = std::thread([this, paths, completedLocation, settings] {
        const auto report = [this](int done, int total, const QString& status) {
            QMetaObject::invokeMethod(
                this, [this, done, total, status] { emit progress(done, total, status); },
                Qt::QueuedConnection);
        };
        const WebAlbumResult result = build(paths, completedLocation, settings, cancelled_, report);
        // Posted after build has returned, and so after its last progress call, which makes
        // finished the last signal of a run.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // Posting this call was the thread's last act, so the join is short. running_ is
                // cleared before the signal so that a slot connected to finished can start the
                // next album.
                wait();
                running_ = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void WebAlbumJob::cancel() {
    // Only raises the flag and returns at once; isRunning stays true until the result has been
    // delivered.
    cancelled_ = true;
}

void WebAlbumJob::wait() {
    // Does nothing without a thread or after an earlier join, so it can be called repeatedly. It
    // leaves running_ alone, since the queued result clears that.
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace lumetra
