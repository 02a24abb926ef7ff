#include "cloud/CloudAlbumDownload.h"

#include "app/IoError.h"
#include "app/Session.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudThread.h"
#include "organizer/AlbumStore.h"
#include "sharing/CloudDownloadNames.h"
#include "store/TableError.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>
#include <future>

namespace lumetra::cloud {

namespace {

// The album table's field sizes the header and the entries must fit.
constexpr int kNameSize = 50;
constexpr int kDescriptionSize = 150;
constexpr int kPathSize = 200;
constexpr int kPrioritySize = 25;
constexpr int kTypeSize = 20;
constexpr int kSearchWordSize = 25;

// The first size characters, never half of one.
QString fitted(const QString& text, int size) {
    const QList<uint> units = text.toUcs4();
    if (units.size() <= size) {
        return text;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(units.constData()), size);
}

Request nextRequest() {
    static std::atomic<quint64> counter{0};
    return (quint64(1) << 62) | ++counter;
}

// Faults that concern the whole album and would hit every following photo the same way: the service
// asks to slow down, is failing, does not answer, or no longer accepts the sign-in.
bool stopsTheDownload(const Failure& failure) {
    if (failure.tooLarge) {
        return false;
    }
    return failure.cancelled || failure.signInNeeded || failure.httpStatus == 0 ||
           failure.httpStatus == 401 || failure.httpStatus == 429 || failure.httpStatus >= 500;
}

// How a message names a photo: its name as the service gave it, or its id when it has none.
QString shownName(const Photo& photo) {
    return photo.name.trimmed().isEmpty() ? photo.id : photo.name.trimmed();
}

bool isVideo(const Photo& photo) {
    return photo.video || photo.mimeType.startsWith(QStringLiteral("video/"), Qt::CaseInsensitive);
}

// The picture fit in the preview box, decoded at that size (a JPEG is decoded at a fraction of its
// size, never whole). The reader's allocation limit stays: a bomb is refused, not decoded.
QImage previewOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        return reader.read();
    }
    QSize box(CloudAlbumDownload::kPreviewWidth, CloudAlbumDownload::kPreviewHeight);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        box.transpose();
    }
    if (size.width() > box.width() || size.height() > box.height()) {
        size.scale(box, Qt::KeepAspectRatio);
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

} // namespace

struct CloudAlbumDownload::Private {
    // What the worker found for one photo, in list order.
    struct Outcome {
        int index = -1;
        QString path;
        QString name;
        QImage preview;
        QString error;
        QString skipReason; // the service did not send it
        bool notPicture = false;
        bool video = false;
        bool dropped = false; // the run had stopped before the worker came to it
    };

    CloudAlbumDownload* q;
    CloudClient* client;
    AlbumStore& albums;
    Session& session;
    // One worker: photos are named and written in list order, so names and album entries follow it.
    QThreadPool pool;

    QList<Photo> photos;
    AlbumDownloadSetup setup;
    QString title; // the local album's name
    std::shared_ptr<CloudDownloadPlaces> places;
    // Set once the run stops, so that a photo already fetched ahead is not written after a full disk,
    // a refused sign-in or Cancel; the one being written then is finished.
    std::shared_ptr<std::atomic<bool>> halted = std::make_shared<std::atomic<bool>>(false);
    bool running = false;
    bool stopping = false;
    int nextFetch = 0;
    int fetchingIndex = -1;
    Request fetchingRequest = 0;
    int inWorker = 0; // fetched, and not yet back from the worker
    AlbumDownloadResult result;
    QStringList descriptions; // of the saved photos, beside result.savedPaths

    Private(CloudAlbumDownload* owner, CloudClient* c, AlbumStore& a, Session& s)
        : q(owner)
        , client(c)
        , albums(a)
        , session(s) {
        pool.setMaxThreadCount(1);
    }

    QString serviceName() const { return serviceTitle(client->service()); }

    QString notAPicture(const Photo& photo) const {
        return QStringLiteral("%1 did not return a picture for %2.").arg(serviceName(), shownName(photo));
    }

    void stop(const Failure& failure) {
        if (!stopping) {
            stopping = true;
            result.failure = failure;
        }
        *halted = true;
        dropFetch();
    }

    void dropFetch() {
        if (fetchingIndex < 0) {
            return;
        }
        const Request request = fetchingRequest;
        CloudClient* target = client;
        CloudThread::call(target, [target, request] { target->cancel(request); });
        fetchingIndex = -1;
        fetchingRequest = 0;
    }

    // Asks for the next picture while at most one fetched photo waits for the worker, and ends the run
    // once nothing is left in flight.
    void pump() {
        while (fetchingIndex < 0 && !stopping && nextFetch < photos.size() && inWorker < 2) {
            const int index = nextFetch++;
            const Photo photo = photos[index];
            if (isVideo(photo)) {
                Outcome outcome;
                outcome.index = index;
                outcome.video = true;
                passOn(outcome);
                continue;
            }
            fetchingIndex = index;
            fetchingRequest = nextRequest();
            const Request request = fetchingRequest;
            CloudClient* target = client;
            CloudThread::call(target, [target, request, photo] { target->fetchPicture(request, photo); });
        }
        if (running && fetchingIndex < 0 && inWorker == 0 && (stopping || nextFetch >= photos.size())) {
            finish();
        }
    }

    void fetched(Request request, const QByteArray& bytes) {
        if (request != fetchingRequest || fetchingIndex < 0) {
            return;
        }
        const int index = fetchingIndex;
        fetchingIndex = -1;
        fetchingRequest = 0;
        ++inWorker;
        const Photo& photo = photos[index];
        // The owner waits for the worker before it goes, so it is there to be posted to.
        CloudAlbumDownload* owner = q;
        pool.start([owner, places = places, halted = halted, folder = setup.folder, name = photo.name,
                    id = photo.id, bytes, index] {
            Outcome outcome;
            outcome.index = index;
            if (*halted) {
                outcome.dropped = true;
            } else if (pictureFormatOf(bytes) == PictureFormat::Unknown) {
                outcome.notPicture = true;
            } else {
                try {
                    // The preview is decoded while the file goes to the disk: one mostly waits
                    // on the CPU, the other on the disk.
                    std::future<QImage> preview = std::async(std::launch::async, previewOf, bytes);
                    QDir().mkpath(folder);
                    const CloudDownloadPlaces::Place place = places->save(name, id, bytes);
                    outcome.path = place.path;
                    outcome.name = place.name;
                    outcome.preview = preview.get();
                } catch (const IoError& error) {
                    outcome.error = error.message();
                    *halted = true;
                }
            }
            QMetaObject::invokeMethod(
                owner, [owner, outcome] { owner->d->written(outcome); }, Qt::QueuedConnection);
        });
        pump();
    }

    // An outcome known without the worker (a video, a photo the service would not send) goes through
    // its queue all the same, so that every photo is reported in list order.
    void passOn(const Outcome& outcome) {
        ++inWorker;
        CloudAlbumDownload* owner = q;
        pool.start([owner, outcome, halted = halted] {
            Outcome passed = outcome;
            passed.dropped = *halted;
            QMetaObject::invokeMethod(
                owner, [owner, passed] { owner->d->written(passed); }, Qt::QueuedConnection);
        });
    }

    void failed(Request request, const Failure& failure) {
        if (request != fetchingRequest || fetchingIndex < 0) {
            return;
        }
        const int index = fetchingIndex;
        fetchingIndex = -1;
        fetchingRequest = 0;
        if (stopsTheDownload(failure)) {
            stop(failure);
        } else {
            // An answer that came but held no picture (a client that checks the type says so itself)
            // reads like the one found by looking at the bytes.
            const bool answered = failure.httpStatus >= 200 && failure.httpStatus <= 299 && !failure.tooLarge;
            Outcome outcome;
            outcome.index = index;
            outcome.skipReason = answered
                                     ? notAPicture(photos[index])
                                     : QStringLiteral("%1 did not return a picture for %2: %3")
                                           .arg(serviceName(), shownName(photos[index]), failure.message);
            passOn(outcome);
        }
        pump();
    }

    void written(const Outcome& outcome) {
        --inWorker;
        const Photo& photo = photos[outcome.index];
        if (outcome.dropped) {
            // Not tried: the run had stopped.
        } else if (outcome.video) {
            ++result.skippedVideos;
            Q_EMIT q->photoSkipped(outcome.index, photos.size());
        } else if (outcome.notPicture || !outcome.skipReason.isEmpty()) {
            result.skipped.append(
                {outcome.index, photo.name, outcome.notPicture ? notAPicture(photo) : outcome.skipReason});
            Q_EMIT q->photoSkipped(outcome.index, photos.size());
        } else if (!outcome.error.isEmpty()) {
            stop(Failure{outcome.error});
        } else {
            ++result.saved;
            result.savedPaths.append(outcome.path);
            descriptions.append(photo.description);
            Q_EMIT q->photoSaved(outcome.index, photos.size(), outcome.path, outcome.name, photo.description,
                                 outcome.preview);
        }
        pump();
    }

    // The saved photos' entries and the album's header record, in one commit: the album table is
    // changed on this thread, and one flush to the disk holds the window up once, not once a photo.
    // The header is written when the album has something in it or every photo was tried.
    void writeAlbum() {
        Table::Batch batch(albums.table());
        for (int i = 0; i < result.savedPaths.size(); ++i) {
            session.CURR_PHOTOALBUM = title;
            session.CURRENT_PATH = result.savedPaths[i];
            session.CURR_TYPE = QStringLiteral("DA");
            albums.AddToAlbum(QStringLiteral("DA"), descriptions[i], fitted(setup.priority, kPrioritySize),
                              fitted(setup.group, kTypeSize));
        }
        if (result.saved > 0 || !result.failure) {
            session.CURR_PHOTOALBUM = title;
            session.CURR_TYPE = QStringLiteral(" A");
            albums.SaveAlbumRecord(title, fitted(setup.headerText, kDescriptionSize), QString(),
                                   fitted(setup.priority, kPrioritySize), fitted(setup.group, kTypeSize),
                                   fitted(setup.albumTitle, kSearchWordSize), setup.headerText);
        }
        batch.commit();
    }

    void finish() {
        running = false;
        try {
            writeAlbum();
        } catch (const TableError& error) {
            if (!result.failure) {
                result.failure = Failure{error.message()};
            }
        }
        const AlbumDownloadResult done = result;
        Q_EMIT q->finished(done);
    }
};

CloudAlbumDownload::CloudAlbumDownload(CloudClient* client, AlbumStore& albums, Session& session,
                                       QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, client, albums, session)) {
    registerCloudTypes();
    qRegisterMetaType<AlbumDownloadResult>();
    connect(client, &CloudClient::pictureFetched, this,
            [this](Request request, const QByteArray& bytes, const QString&) { d->fetched(request, bytes); });
    connect(client, &CloudClient::failed, this,
            [this](Request request, const Failure& failure) { d->failed(request, failure); });
}

CloudAlbumDownload::~CloudAlbumDownload() {
    d->dropFetch();
    d->pool.clear();
    d->pool.waitForDone();
}

void CloudAlbumDownload::start(const QList<Photo>& photos, const AlbumDownloadSetup& setup) {
    if (d->running) {
        return;
    }
    d->photos = photos;
    d->setup = setup;
    d->title = fitted(setup.albumTitle, kNameSize);
    d->places = std::make_shared<CloudDownloadPlaces>(setup.folder, kPathSize);
    d->halted = std::make_shared<std::atomic<bool>>(false);
    d->result = {};
    d->descriptions.clear();
    d->stopping = false;
    d->nextFetch = 0;
    d->fetchingIndex = -1;
    d->fetchingRequest = 0;
    d->inWorker = 0;
    d->running = true;
    if (d->places->roomForName() < 12) {
        d->stop(
            Failure{tr("The download folder's path is too long to hold the photos: %1").arg(setup.folder)});
    }
    // Answers come as queued signals; a list without photos still ends with finished(), after start().
    QMetaObject::invokeMethod(
        this, [this] { d->pump(); }, Qt::QueuedConnection);
}

void CloudAlbumDownload::cancel() {
    if (!d->running) {
        return;
    }
    d->stop(Failure{tr("The download was cancelled."), 0, true});
    d->pump();
}

bool CloudAlbumDownload::running() const {
    return d->running;
}

QString CloudAlbumDownload::serviceTitle(Service service) {
    switch (service) {
    case Service::Google:
        return QStringLiteral("Google Photos");
    case Service::Flickr:
        return QStringLiteral("flickr");
    case Service::Facebook:
        return QStringLiteral("Facebook");
    case Service::Dropbox:
        return QStringLiteral("Dropbox");
    }
    return {};
}

} // namespace lumetra::cloud
