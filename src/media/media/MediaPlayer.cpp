#include "media/MediaPlayer.h"

#include "media/FilterGraph.h"
#include "media/PlayerCore.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumetra {

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent) {}

MediaPlayer::~MediaPlayer() {
    cancelPending();
    core_.reset(); // joins the threads before anything they call back into goes away
}

std::unique_ptr<PlayerCore> MediaPlayer::makeCore(quint64 serial) {
    PlayerCore::Callbacks callbacks;
    callbacks.frameAvailable = [this] {
        QMetaObject::invokeMethod(
            this, [this] { deliverFrame(); }, Qt::QueuedConnection);
    };
    callbacks.ended = [this] {
        QMetaObject::invokeMethod(
            this, [this] { deliverEnd(); }, Qt::QueuedConnection);
    };
    callbacks.failed = [this](const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit errorOccurred(message); }, Qt::QueuedConnection);
    };
    callbacks.unplayable = [this, serial](const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, serial, message] { deliverUnplayable(serial, message); }, Qt::QueuedConnection);
    };
    auto core = std::make_unique<PlayerCore>(std::move(callbacks));
    core->setStartTimeout(std::chrono::milliseconds(startTimeoutMs_));
    if (tap_) {
        core->feed().setTap(tap_);
    }
    return core;
}

bool MediaPlayer::OpenMovie(const QString& path, double startSeconds, bool inCallingThread) {
    Q_UNUSED(inCallingThread);
    CloseMovie();
    error_.clear();
    // A new file plays at normal speed.
    videoFilters_.clear();
    audioFilters_.clear();
    const quint64 serial = ++serial_;
    auto core = makeCore(serial);
    if (!core->open(path, options_, videoFilters_, audioFilters_, volume_, &error_)) {
        return false;
    }
    core_ = std::move(core);
    fileName_ = path;
    if (startSeconds > 0) {
        core_->seek(startSeconds);
    }
    emit stateChanged();
    return true;
}

struct MediaPlayer::PendingOpen {
    quint64 serial = 0;
    QString address;
    std::unique_ptr<PlayerCore> core;
    std::function<void(bool)> opened;
    std::thread thread;
    bool ok = false; // written by the thread before it posts its end
    QString error;
};

QString MediaPlayer::addressOptions(int timeoutMs) {
    // Only the web's own protocols (an address must not read local files or run other protocols
    // through a playlist), certificates checked, a stalled server given up; "icy" asks a radio stream
    // for its titles.
    return QStringLiteral("protocol_whitelist=http,https,tcp,tls:tls_verify=1:rw_timeout=%1:icy=1")
        .arg(qint64(timeoutMs) * 1000);
}

void MediaPlayer::OpenAddress(const QString& address, std::function<void(bool ok)> opened) {
    CloseMovie();
    error_.clear();
    videoFilters_.clear();
    audioFilters_.clear();
    const QString scheme = address.section(u':', 0, 0).trimmed().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        error_ = QStringLiteral("only http and https addresses are played");
        QMetaObject::invokeMethod(
            this, [opened = std::move(opened)] { opened(false); }, Qt::QueuedConnection);
        return;
    }
    const quint64 serial = ++serial_;
    pending_ = std::make_unique<PendingOpen>();
    PendingOpen* pending = pending_.get();
    pending->serial = serial;
    pending->address = address;
    pending->core = makeCore(serial);
    pending->opened = std::move(opened);
    const QString options = addressOptions(addressTimeoutMs_);
    pending->thread = std::thread([this, pending, options] {
        pending->ok = pending->core->openInput(pending->address, options, &pending->error);
        const quint64 serial = pending->serial;
        // This object outlives the thread (cancelPending joins it), so the call is safe; the event
        // itself is dropped if the object goes first.
        QMetaObject::invokeMethod(
            this, [this, serial] { finishOpen(serial); }, Qt::QueuedConnection);
    });
}

void MediaPlayer::finishOpen(quint64 serial) {
    if (!pending_ || pending_->serial != serial) {
        return;
    }
    std::unique_ptr<PendingOpen> pending = std::move(pending_);
    pending->thread.join();
    bool ok = pending->ok;
    if (ok) {
        ok = pending->core->start(videoFilters_, audioFilters_, volume_, &pending->error);
    }
    if (ok) {
        core_ = std::move(pending->core);
        fileName_ = pending->address;
        emit stateChanged();
    } else {
        error_ = pending->error;
    }
    pending->opened(ok);
}

void MediaPlayer::cancelPending() {
    if (!pending_) {
        return;
    }
    pending_->core->abortInput();
    pending_->thread.join();
    pending_.reset();
}

void MediaPlayer::CloseMovie() {
    cancelPending();
    if (!core_) {
        return;
    }
    core_.reset();
    fileName_.clear();
    frame_ = QImage();
    emit stateChanged();
}

void MediaPlayer::Play() {
    if (core_) {
        core_->play();
        emit stateChanged();
    }
}

void MediaPlayer::Pause() {
    if (core_) {
        core_->pause();
        emit stateChanged();
    }
}

void MediaPlayer::StepForward() {
    if (core_) {
        core_->step();
        emit stateChanged();
    }
}

bool MediaPlayer::Playing() const {
    return core_ && core_->playing();
}

bool MediaPlayer::Paused() const {
    return core_ && core_->paused();
}

bool MediaPlayer::isOpen() const {
    return core_ != nullptr;
}

bool MediaPlayer::hasVideo() const {
    return core_ && core_->hasVideo();
}

bool MediaPlayer::hasAudio() const {
    return core_ && core_->hasAudio();
}

QString MediaPlayer::fileName() const {
    return fileName_;
}

double MediaPlayer::Position() const {
    return core_ ? core_->position() : 0.0;
}

void MediaPlayer::setPosition(double seconds) {
    if (core_) {
        core_->seek(seconds);
    }
}

double MediaPlayer::Duration() const {
    return core_ ? core_->duration() : 0.0;
}

double MediaPlayer::Volume() const {
    return volume_;
}

void MediaPlayer::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (core_) {
        core_->feed().setVolume(volume_);
    }
}

QString MediaPlayer::VideoFilters() const {
    return videoFilters_;
}

void MediaPlayer::setVideoFilters(const QString& description) {
    if (description == videoFilters_) {
        return;
    }
    videoFilters_ = description;
    if (core_) {
        core_->setFilters(videoFilters_, audioFilters_);
    }
}

QString MediaPlayer::AudioFilters() const {
    return audioFilters_;
}

void MediaPlayer::setAudioFilters(const QString& description) {
    if (description == audioFilters_) {
        return;
    }
    audioFilters_ = description;
    if (core_) {
        core_->setFilters(videoFilters_, audioFilters_);
    }
}

double MediaPlayer::speedFactor() const {
    const double video = setptsFactor(videoFilters_);
    return video != 1.0 ? video : atempoFactor(audioFilters_);
}

QString MediaPlayer::Options() const {
    return options_;
}

void MediaPlayer::setOptions(const QString& options) {
    options_ = options;
}

QString MediaPlayer::errorString() const {
    return error_;
}

QImage MediaPlayer::currentFrame() const {
    return frame_;
}

void MediaPlayer::setSampleTap(SampleTap tap) {
    tap_ = std::move(tap);
    if (core_) {
        core_->feed().setTap(tap_);
    }
}

bool MediaPlayer::audioDeviceActive() const {
    return core_ && core_->audioActive();
}

void MediaPlayer::deliverFrame() {
    if (!core_) {
        return;
    }
    QImage frame = core_->takeFrame();
    if (!frame.isNull()) {
        frame_ = std::move(frame);
        emit frameReady(frame_);
    }
}

void MediaPlayer::deliverUnplayable(quint64 serial, const QString& message) {
    if (serial != serial_ || !core_) {
        return; // another file has been opened since
    }
    CloseMovie();
    error_ = message;
    emit errorOccurred(message);
}

void MediaPlayer::setStartTimeout(int milliseconds) {
    startTimeoutMs_ = std::max(0, milliseconds);
}

void MediaPlayer::deliverEnd() {
    if (core_ && core_->ended()) {
        emit stateChanged();
        emit finished();
    }
}

} // namespace lumetra
