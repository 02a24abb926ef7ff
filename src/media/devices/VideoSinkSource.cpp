/*
 * Passes frames through two one-place slots: takeFrame() parks the newest frame, the worker in
 * convertLoop() turns it into a picture, and deliver() hands that over on the owner's thread. One
 * mutex guards both slots, the run counter and the quit flag, while the active flag and the frame
 * counts are atomic.
 */
#include "devices/VideoSinkSource.h"

#include "devices/VideoFrameConverter.h"

#include <QVideoSink>

namespace lumetra {

VideoSinkSource::VideoSinkSource(QVideoSink* sink, QObject* parent)
    : FrameSource(parent) {
    if (!sink) {
        ownSink_ = new QVideoSink(this);
        sink = ownSink_;
    }
    sink_ = sink;
    // Direct: the feeder's thread only parks the frame; converting is the worker's job.
    connect(
        sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) { takeFrame(frame); },
        Qt::DirectConnection);
    converter_ = std::thread([this] { convertLoop(); });
}

// The sink is disconnected first so that no new frame comes in, then the worker is woken and
// joined before the members it uses are destroyed.
VideoSinkSource::~VideoSinkSource() {
    if (sink_) {
        disconnect(sink_, nullptr, this, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    converter_.join();
}

void VideoSinkSource::chooseFormat(int index) {
    if (index >= 0 && index < formats_.size()) {
        chosen_ = index;
    }
}

bool VideoSinkSource::start() {
    {
        std::lock_guard lock(mutex_);
        // A conversion still going on from before now carries an old number, and its picture is
        // dropped.
        ++generation_;
    }
    setErrorString({});
    active_ = true;
    return true;
}

void VideoSinkSource::stop() {
    active_ = false;
    std::lock_guard lock(mutex_);
    ++generation_;
    hasWaiting_ = false;
    waiting_ = QVideoFrame();
    converted_ = QImage();
}

void VideoSinkSource::fail(const QString& message) {
    stop();
    setErrorString(message);
    Q_EMIT errorOccurred(message);
}

void VideoSinkSource::takeFrame(const QVideoFrame& frame) {
    if (!active_ || !frame.isValid()) {
        return;
    }
    ++received_;
    {
        std::lock_guard lock(mutex_);
        if (hasWaiting_) {
            ++skipped_;
        }
        waiting_ = frame;
        hasWaiting_ = true;
    }
    wake_.notify_one();
}

void VideoSinkSource::convertLoop() {
    VideoFrameConverter converter;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || hasWaiting_; });
        if (quit_) {
            return;
        }
        QVideoFrame frame = std::move(waiting_);
        waiting_ = QVideoFrame();
        hasWaiting_ = false;
        const quint64 generation = generation_;
        // Converting without the lock lets takeFrame() park newer frames meanwhile.
        lock.unlock();
        QImage image = converter.convert(frame);
        frame = QVideoFrame(); // the camera's buffer goes back before the picture is shown
        lock.lock();
        if (image.isNull() || generation != generation_) {
            continue;
        }
        converted_ = std::move(image);
        // A queued hand-over takes whatever picture is newest when it runs, so a second one is not
        // posted.
        if (!delivery_) {
            delivery_ = true;
            QMetaObject::invokeMethod(this, &VideoSinkSource::deliver, Qt::QueuedConnection);
        }
    }
}

void VideoSinkSource::deliver() {
    QImage image;
    {
        std::lock_guard lock(mutex_);
        delivery_ = false;
        image = std::move(converted_);
        converted_ = QImage();
    }
    if (!image.isNull() && active_) {
        handOver(image);
    }
}

} // namespace lumetra
