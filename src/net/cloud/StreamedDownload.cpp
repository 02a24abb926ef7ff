/*
 * Sends one request and writes its answer to a file under two time limits. received() takes the
 * bytes as they come, and finished() fetches the rest, judges the status and commits the file.
 * Timeouts, cancel(), write errors and normal completion all meet in end(), which lets go of file
 * and reply, reports through done_ and schedules deletion. An object therefore serves a single
 * transfer.
 */
#include "cloud/StreamedDownload.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace lumetra::cloud {

namespace {

constexpr qint64 kErrorBodyCap = 1024 * 1024;

// Rounds down to whole minutes: 120 s gives "2 minutes", 90 s "1 minute" and 45 s "45 seconds".
QString minutesText(std::chrono::milliseconds span) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(span).count();
    if (minutes >= 1) {
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    return QStringLiteral("%1 seconds").arg(seconds);
}

bool success(int status) {
    return status >= 200 && status < 300;
}

} // namespace

StreamedDownload::StreamedDownload(QNetworkAccessManager& network, QString serviceName, QObject* parent)
    : QObject(parent)
    , network_(network)
    , serviceName_(std::move(serviceName))
    , deadline_(new QTimer(this))
    , stall_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    stall_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        endWith({QStringLiteral("%1 did not finish sending the file within %2.")
                     .arg(serviceName_, minutesText(bounds_.deadline))});
    });
    connect(stall_, &QTimer::timeout, this, [this] {
        endWith({QStringLiteral("%1 stopped sending the file for %2.")
                     .arg(serviceName_, minutesText(bounds_.stall))});
    });
}

StreamedDownload::~StreamedDownload() {
    if (reply_) {
        // abort() emits finished() at once, so the reply is disconnected first; otherwise
        // finished() would run on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void StreamedDownload::start(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                             const QString& target, const Bounds& bounds, Progress progress, Done done) {
    bounds_ = bounds;
    progress_ = std::move(progress);
    done_ = std::move(done);
    target_ = target;
    const QString scheme = request.url().scheme();
    if (scheme != u"http" && scheme != u"https") {
        // Queued so that done() does not run inside start(), before the caller has control back.
        QMetaObject::invokeMethod(
            this,
            [this] {
                endWith({QStringLiteral("%1 gave an address this program does not open.").arg(serviceName_)});
            },
            Qt::QueuedConnection);
        return;
    }
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(bounds.maxRedirects);
    reply_ = network_.sendCustomRequest(request, verb, body);
    connect(reply_, &QNetworkReply::readyRead, this, &StreamedDownload::received);
    connect(reply_, &QNetworkReply::finished, this, &StreamedDownload::finished);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
        // The size of an error page would otherwise be reported as progress of the file.
        if (progress_ && success(reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
            progress_(got, total);
        }
    });
    deadline_->start(bounds.deadline);
    // Runs from the start, so it also limits the wait for the first byte. received() restarts it,
    // while deadline_ runs on.
    stall_->start(bounds.stall);
}

void StreamedDownload::cancel() {
    Failure failure;
    failure.message = QStringLiteral("The download was cancelled.");
    failure.cancelled = true;
    endWith(failure);
}

void StreamedDownload::received() {
    if (ended_) {
        return;
    }
    stall_->start(bounds_.stall);
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply_->readAll();
    if (!success(status)) {
        // With 1,000,000 bytes held, 48,576 more fit; once full, left(0) adds nothing. The rest is
        // still read from the reply and dropped.
        errorBody_ += bytes.left(kErrorBodyCap - errorBody_.size());
        return;
    }
    try {
        // Opened only once a 2xx answer is there, so an error answer does not touch the target.
        if (!file_) {
            file_ = std::make_unique<SafeFile>(target_);
        }
        file_->write(bytes);
    } catch (const IoError& error) {
        endWith({error.message()});
    }
}

void StreamedDownload::finished() {
    if (ended_) {
        return;
    }
    // Takes bytes still in the reply before the file is committed. A failed write in there ends
    // the transfer and sets reply_ to null, hence the second look at ended_.
    received();
    if (ended_) {
        return;
    }
    HttpReply reply;
    reply.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply.contentType = reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    for (const auto& [name, value] : reply_->rawHeaderPairs()) {
        reply.headers.insert(name.toLower(), value);
    }
    // Status 0 means no HTTP answer came. An error alongside a 2xx status means the transfer broke
    // off, so the partial file must not be committed. Qt reports a 404 as an error too, but that
    // goes to the next branch with its text.
    if (reply.status == 0 || (reply_->error() != QNetworkReply::NoError && success(reply.status))) {
        endWith({QStringLiteral("%1 could not be reached: %2").arg(serviceName_, reply_->errorString())});
        return;
    }
    if (!success(reply.status)) {
        reply.body = errorBody_;
        Failure failure;
        failure.httpStatus = reply.status;
        failure.message = CloudHttp::errorText(reply.status, errorBody_);
        reply.failure = failure;
        end(std::move(reply));
        return;
    }
    try {
        if (!file_) {
            file_ = std::make_unique<SafeFile>(target_); // an empty file is a file too
        }
        file_->commit();
    } catch (const IoError& error) {
        endWith({error.message()});
        return;
    }
    // end() discards a file it still finds, so the committed one is released first.
    file_.reset();
    end(std::move(reply));
}

void StreamedDownload::endWith(Failure failure) {
    HttpReply reply;
    if (reply_) {
        reply.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    reply.failure = std::move(failure);
    end(std::move(reply));
}

void StreamedDownload::end(HttpReply reply) {
    if (ended_) {
        return;
    }
    // Set before the cleanup, so that a nested call returns at the check above and done() is not
    // run twice.
    ended_ = true;
    deadline_->stop();
    stall_->stop();
    if (file_) {
        file_->discard();
        file_.reset();
    }
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    // Moved to a local, and deletion is only scheduled, so the callback runs while the object
    // still exists. No member is used after it.
    Done done = std::move(done_);
    deleteLater();
    if (done) {
        done(reply);
    }
}

} // namespace lumetra::cloud
